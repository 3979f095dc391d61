#pragma once
// The one table the process remembers between queries: its state when it was read and the key
// index that its scans built. A query asks for it on every open and gets it only while the file
// and its header are as they were; anything else (another file, another state, a key layout of
// another query) drops it before a new one is begun. Hosts may call from several threads, so the
// memory is used under its lock only.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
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
    static TableMemory& Instance();

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }
    // With the lock held: the index of the table in that state, begun empty when what was
    // remembered differs; nothing when the table is to be scanned without one.
    KeyIndex* For(const TableState& state, std::uint32_t records, std::int64_t now);
    // With the lock held: drops what is remembered (after a scan that failed half-way).
    void Forget() { table_.reset(); }
    // What is remembered, in bytes; takes the lock.
    std::size_t Bytes();

private:
    struct Remembered {
        TableState state;
        KeyIndex index;
    };
    std::mutex mutex_;
    std::unique_ptr<Remembered> table_;
};

}  // namespace tav::localsql
