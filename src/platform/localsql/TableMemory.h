#pragma once
// The one table the process remembers between queries, and what a search's first statement saw
// for its second. A query asks FindFirst for the first record whose key column holds a value:
// a state of the table not seen before is scanned, the other key column noted on the way; a
// state seen before is indexed whole in one pass; an indexed state reads only the records the
// index names, each checked on its bytes. A state is kept only while the file and its header are
// as they were. Hosts may search from several threads: the memory locks itself.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/localsql/DbfReader.h"
#include "platform/localsql/KeyIndex.h"
#include "platform/localsql/TableFile.h"

namespace tav::localsql {

struct TableState {
    std::string path;
    FileStamp stamp;
    std::string header;  // every byte before the first record
    std::vector<KeyIndex::Key> keys;
    bool operator==(const TableState&) const = default;
};

// What a statement that read the whole table and found no match saw of the other key column: the
// answer of the search's other statement for the same value, in the same call.
struct TableNote {
    static constexpr std::uint32_t NoRecord = UINT32_MAX;
    TableState state;
    std::size_t key = 0;             // the key column noted
    std::string value;               // as compared: without padding
    std::uint32_t first = NoRecord;  // the first live record whose key holds value
};

// A statement comparing a character column with a value; the memory serves it when the column
// is one of two character key columns of the table, and scans for it otherwise.
struct KeyLookup {
    const std::vector<std::string>& keyColumns;
    int field;
    std::string_view value;  // without padding
};

// Larger tables are scanned by every statement. The index takes 12 bytes per record for the two
// key columns of the taxes register, and 32 KiB.
inline constexpr std::uint32_t MaxRememberedRecords = KeyIndex::MaxRecords;
// A file written this shortly before it is read may be written again within the same tick of its
// times (2 s on FAT, 1 s on older Unix file systems), unseen: it is not remembered.
inline constexpr std::int64_t RacyWindowNs = 3'000'000'000;

// Whether a table in this state may be remembered at time now (ns since 1970, UTC): not too
// large, and both its modification time, which a writer may set back, and its status-change
// time, which no writer can, long enough ago, also by a file server whose clock runs ahead.
bool Rememberable(const FileStamp& stamp, std::uint32_t records, std::int64_t now);
std::int64_t NowNs();

class TableMemory {
public:
    using Clock = std::int64_t (*)();

    static TableMemory& Instance();

    // The first live record matching the lookup, the reader left on it; false when there is
    // none. note brings the note of the same call's earlier statement, and takes this one's.
    bool FindFirst(DbfReader& reader, const KeyLookup& lookup, std::optional<TableNote>& note);
    // Drops what is remembered (when the host lets the library go).
    void Forget();
    // What is remembered, in bytes.
    std::size_t Bytes();
    // The clock the racy rule reads, nullptr for the system's; gives the one before. A status
    // change cannot be set back, so tests and benchmarks move the clock on instead of waiting.
    Clock SetClock(Clock clock) { return clock_.exchange(clock); }

private:
    struct Remembered {
        TableState state;
        std::unique_ptr<KeyIndex> index;  // from the second search of the state on
    };

    std::int64_t Now() const;

    std::mutex mutex_;
    std::unique_ptr<Remembered> table_;
    std::atomic<Clock> clock_{nullptr};
};

}  // namespace tav::localsql
