#include "platform/localsql/TableMemory.h"

#include <chrono>

namespace tav::localsql {

std::optional<std::uint32_t> TableNote::First(std::size_t k, std::string_view v, std::uint32_t records) const {
    if (v != value || k >= first.size()) return std::nullopt;
    if (first[k] != NoRecord) return first[k];
    if (covered >= records) return NoRecord;
    return std::nullopt;
}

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

TableMemory::Remembered* TableMemory::For(const TableState& state, std::uint32_t records, std::int64_t now) {
    if (!Rememberable(state.stamp, records, now)) {
        table_.reset();
        return nullptr;
    }
    if (!table_) table_ = std::make_unique<Remembered>();
    if (table_->state == state && table_->records == records) return table_.get();
    table_->state = state;
    table_->records = records;
    table_->note.reset();
    table_->indexed = false;
    return table_.get();
}

KeyIndex& TableMemory::BeginIndex() {
    Remembered& t = *table_;
    // A changed register is indexed in the memory of the old one, where it is large enough.
    if (t.index)
        t.index->Reset(t.state.keys, t.records);
    else
        t.index = std::make_unique<KeyIndex>(t.state.keys, t.records);
    t.indexed = true;
    t.note.reset();
    return *t.index;
}

std::size_t TableMemory::Bytes() {
    auto lock = Lock();
    if (!table_) return 0;
    std::size_t n = table_->state.header.size() + table_->state.path.size();
    if (table_->index) n += table_->index->Bytes();
    if (table_->note) n += table_->note->value.size() + table_->note->first.size() * sizeof(std::uint32_t);
    return n;
}

}  // namespace tav::localsql
