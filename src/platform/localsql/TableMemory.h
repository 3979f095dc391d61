#pragma once
// The one table the process remembers between queries: its state when it was read, and what the
// statements on that state found. The first statement on a state only notes, while it scans as
// it always did, where each key column first holds its value; a statement for another value on
// the same state begins the key index, which later scans extend. A query asks for the memory on
// every open and gets it only while the file and its header are as they were; anything else
// (another file, another state, a key layout of another query) drops it first. Hosts may call
// from several threads, so the memory is used under its lock only.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/localsql/KeyIndex.h"
#include "platform/localsql/TableFile.h"

namespace tav::localsql {

struct TableState {
    std::string path;
    FileStamp stamp;
    std::string header;           // every byte before the first record
    std::vector<KeyIndex::Key> keys;
    bool operator==(const TableState&) const = default;
};

// What one scan for a value saw of the key columns: cheap to take, since it compares bytes that
// the scan passes anyway, and enough to answer the other statement of the same search.
struct TableNote {
    static constexpr std::uint32_t NoRecord = UINT32_MAX;
    std::string value;                 // as compared: without trailing blanks
    std::vector<std::uint32_t> first;  // per key column: the first live record holding value
    std::uint32_t covered = 0;         // records the scan passed

    // The first live record whose key k holds v, NoRecord when there is none; nothing when the
    // note cannot tell (another value, or a record beyond what the scan passed).
    std::optional<std::uint32_t> First(std::size_t k, std::string_view v, std::uint32_t records) const;
};

// Larger tables are scanned as they always were. The index takes 12 bytes per record for the two
// key columns of the taxes register, and 32 KiB.
inline constexpr std::uint32_t MaxRememberedRecords = KeyIndex::MaxRecords;
// A file written this shortly before it is read may be written again within the same tick of its
// modification time (2 s on FAT, 1 s on older Unix file systems), unseen: it is not remembered.
inline constexpr std::int64_t RacyWindowNs = 3'000'000'000;

// Whether a table in this state may be remembered at time now (ns since 1970, UTC): not too
// large, and last modified long enough ago, also by a file server whose clock runs ahead.
bool Rememberable(const FileStamp& stamp, std::uint32_t records, std::int64_t now);
std::int64_t NowNs();

class TableMemory {
public:
    // What is known of the table in its remembered state: a note, then an index.
    struct Remembered {
        TableState state;
        std::uint32_t records = 0;
        std::optional<TableNote> note;
        bool indexed = false;          // index belongs to this state
        std::unique_ptr<KeyIndex> index;  // kept across states, so that its pages stay faulted in
    };

    static TableMemory& Instance();

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }
    // With the lock held: what is known of the table in that state, nothing yet when what was
    // remembered differs; nullptr when the table is to be scanned without memory.
    Remembered* For(const TableState& state, std::uint32_t records, std::int64_t now);
    // With the lock held: the key index of the state For gave, begun empty.
    KeyIndex& BeginIndex();
    // With the lock held: drops what is remembered (after a scan that failed half-way, or when
    // the host lets the library go).
    void Forget() { table_.reset(); }
    // What is remembered, in bytes; takes the lock.
    std::size_t Bytes();

private:
    std::mutex mutex_;
    std::unique_ptr<Remembered> table_;
};

}  // namespace tav::localsql
