#include "platform/localsql/TableMemory.h"

#include <chrono>

namespace tav::localsql {

bool Rememberable(const FileStamp& stamp, std::uint32_t records, std::int64_t now) {
    return records <= MaxRememberedRecords && stamp.modified <= now - RacyWindowNs;
}

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TableMemory& TableMemory::Instance() {
    static TableMemory memory;
    return memory;
}

KeyIndex* TableMemory::For(const TableState& state, std::uint32_t records, std::int64_t now) {
    // The old index goes before a new one is allocated, so that two are never held at once.
    if (table_ && !(table_->state == state)) table_.reset();
    if (!Rememberable(state.stamp, records, now)) {
        table_.reset();
        return nullptr;
    }
    if (!table_) table_ = std::make_unique<Remembered>(Remembered{state, KeyIndex(state.keys, records)});
    return &table_->index;
}

std::size_t TableMemory::Bytes() {
    auto lock = Lock();
    if (!table_) return 0;
    return table_->index.Bytes() + table_->state.header.size() + table_->state.path.size();
}

}  // namespace tav::localsql
