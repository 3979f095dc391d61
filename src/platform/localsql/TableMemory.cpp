#include "platform/localsql/TableMemory.h"

#include <chrono>
#include <utility>

namespace tav::localsql {
namespace {

// The table's state with its two key columns, and which of them the lookup compares; nothing
// when the lookup is not one the memory serves.
std::optional<std::pair<TableState, std::size_t>> StateOf(const DbfReader& reader, const KeyLookup& lookup) {
    const std::optional<FileStamp> stamp = reader.Stamp();
    if (!stamp || lookup.keyColumns.size() != 2) return std::nullopt;
    TableState state{reader.FileName(), *stamp, std::string(reader.HeaderBytes()), {}};
    std::size_t key = 2;
    for (const auto& name : lookup.keyColumns) {
        const int f = reader.FindField(name);
        if (f < 0 || reader.Fields()[static_cast<std::size_t>(f)].type != 'C') return std::nullopt;
        if (f == lookup.field) key = state.keys.size();
        const DbfField& field = reader.Fields()[static_cast<std::size_t>(f)];
        state.keys.push_back({field.offset, field.length});
    }
    if (key == 2) return std::nullopt;
    return std::pair(std::move(state), key);
}

// One pass over the whole table.
std::unique_ptr<KeyIndex> IndexWhole(DbfReader& reader, const std::vector<KeyIndex::Key>& keys) {
    auto index = std::make_unique<KeyIndex>(keys, reader.RecordCount());
    reader.Rewind();
    reader.NextWhere([](const unsigned char*) { return false; },
                     [&index](std::uint32_t number, const unsigned char* record) { index->Add(number, record); });
    return index;
}

bool FindIndexed(DbfReader& reader, const KeyIndex& index, std::size_t key, const KeyLookup& lookup) {
    for (std::uint32_t number : index.Candidates(key, lookup.value))
        if (reader.ReadRecord(number) && reader.CurrentEquals(lookup.field, lookup.value)) return true;
    return false;
}

// A fresh read's scan; on the way it notes the first record whose other key column holds the
// value, a compare of bytes that the scan passes anyway (most differ at the first byte).
bool ScanNoting(DbfReader& reader, const KeyIndex::Key& other, const KeyLookup& lookup, std::uint32_t& first) {
    const std::size_t offset = other.offset, width = other.width;
    const std::string_view value = lookup.value;
    first = TableNote::NoRecord;
    return reader.NextEqual(lookup.field, value, [&first, offset, width, value](std::uint32_t number,
                                                                               const unsigned char* record) {
        if (first == TableNote::NoRecord && PaddedEqual(record + offset, width, value)) first = number;
    });
}

}  // namespace

bool Rememberable(const FileStamp& stamp, std::uint32_t records, std::int64_t now) {
    const std::int64_t settled = now - RacyWindowNs;
    return records <= MaxRememberedRecords && stamp.modified <= settled && stamp.changed <= settled;
}

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TableMemory& TableMemory::Instance() {
    static TableMemory memory;
    return memory;
}

std::int64_t TableMemory::Now() const {
    const Clock clock = clock_.load();
    return clock != nullptr ? clock() : NowNs();
}

void TableMemory::Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    table_.reset();
}

std::size_t TableMemory::Bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!table_) return 0;
    std::size_t n = table_->state.header.size() + table_->state.path.size();
    if (table_->index) n += table_->index->Bytes();
    return n;
}

bool TableMemory::FindFirst(DbfReader& reader, const KeyLookup& lookup, std::optional<TableNote>& note) {
    const std::optional<TableNote> earlier = std::exchange(note, std::nullopt);
    auto found = StateOf(reader, lookup);
    if (!found) return reader.NextEqual(lookup.field, lookup.value);
    auto& [state, key] = *found;

    // Within one call the note is as fresh as a second read would be, whatever the file's times.
    if (earlier && earlier->key == key && earlier->value == lookup.value && earlier->state == state) {
        if (earlier->first == TableNote::NoRecord) return false;
        if (reader.ReadRecord(earlier->first) && reader.CurrentEquals(lookup.field, lookup.value)) return true;
        // Not as noted: the file changed under the same stamp. Nothing of it is trusted.
        Forget();
        reader.Rewind();
    }
    const bool remember = Rememberable(state.stamp, reader.RecordCount(), Now());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!remember) table_.reset();
        if (table_ && table_->state == state) {
            try {
                if (!table_->index) table_->index = IndexWhole(reader, state.keys);
                return FindIndexed(reader, *table_->index, key, lookup);
            } catch (...) {
                table_.reset();
                throw;
            }
        }
    }
    // Outside the lock, so that other threads' queries need not wait for the scan.
    std::uint32_t first = TableNote::NoRecord;
    const bool hit = ScanNoting(reader, state.keys[1 - key], lookup, first);
    if (!hit) note = TableNote{state, 1 - key, std::string(lookup.value), first};
    if (remember) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!table_ || !(table_->state == state)) table_ = std::make_unique<Remembered>(Remembered{std::move(state), nullptr});
    }
    return hit;
}

}  // namespace tav::localsql
