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
    if (!Rememberable(state.stamp, records, now)) {
        table_.reset();
        return nullptr;
    }
    if (table_ && table_->state == state) return &table_->index;
    // A changed register begins anew in the memory of the old one, where it is large enough.
    if (table_) {
        table_->state = state;
        table_->index.Reset(state.keys, records);
    } else {
        table_ = std::make_unique<Remembered>(Remembered{state, KeyIndex(state.keys, records)});
    }
    return &table_->index;
}

std::size_t TableMemory::Bytes() {
    auto lock = Lock();
    if (!table_) return 0;
    return table_->index.Bytes() + table_->state.header.size() + table_->state.path.size();
}

}  // namespace tav::localsql
