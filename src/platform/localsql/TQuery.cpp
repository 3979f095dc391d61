#include "platform/localsql/TQuery.h"

#include "platform/Error.h"
#include "platform/data/Text.h"
#include "platform/localsql/TableMemory.h"
#include "platform/os/Os.h"

namespace tav::localsql {

std::string TSQLLines::Text() const {
    std::string t;
    for (const auto& l : lines_) {
        t += l;
        t += "\r\n";
    }
    return t;
}

void TSQLLines::SetText(std::string_view text) {
    // Kept as given: a line break inside a quoted constant is part of the constant, and
    // splitting would give it back as CR LF.
    lines_.clear();
    if (!text.empty()) lines_.emplace_back(text);
}

std::string TablePath(const std::string& directory, const std::string& table) {
    std::string path = directory;
    // A drive alone ("D:") names that drive's current directory, as the directory does itself.
    if (!path.empty() && path.back() != '/' && path.back() != os::PathSeparator && path.back() != ':')
        path += os::PathSeparator;
    return path + table + ".DBF";
}

TQuery::TQuery() = default;
TQuery::~TQuery() = default;

void TQuery::Close() {
    reader_.reset();
    columns_.clear();
    row_.clear();
    seen_.clear();
    tableFile_.clear();
    tableWarning_.reset();
    conditionWarning_.reset();
    hasRow_ = false;
    eof_ = true;
    rowNo_ = -1;
    whereField_ = -1;
    whereInPlace_ = false;
    whereValue_.clear();
}

void TQuery::Open() {
    Close();
    try {
        select_ = ParseLocalSql(SQL.Text());
        const std::string path = TablePath(DatabaseName, select_.table);
        auto found = FindFileIgnoringCase(path);
        if (!found) throw Error("Table " + select_.table + " does not exist: " + path);
        tableFile_ = *found;
        auto reader = std::make_unique<DbfReader>(tableFile_);
        auto fieldOf = [&](const std::string& name) {
            const int f = reader->FindField(name);
            if (f < 0) throw Error("Invalid field name " + name + " in table " + select_.table);
            return f;
        };
        for (const auto& item : select_.items)
            columns_.push_back(item.constant ? Column{-1, item.alias, item.text} : Column{fieldOf(item.text), item.alias, {}});
        if (select_.where) {
            whereField_ = fieldOf(select_.where->column);
            const char type = reader->Fields()[static_cast<std::size_t>(whereField_)].type;
            whereInPlace_ = select_.where->op == SqlOperator::Equal && type == 'C';
            conditionWarning_ = UnreadableFieldWarning(*reader, whereField_);
            whereValue_ = select_.where->value;
            // dBASE pads character fields with blanks (some writers with zero bytes).
            if (whereInPlace_) whereValue_ = std::string(text::TrimRight(whereValue_, std::string_view(" \0", 2)));
        }
        tableWarning_ = UncountedRecordsWarning(*reader);
        reader_ = std::move(reader);
        const std::optional<bool> remembered = FindFirstRemembered();
        eof_ = remembered ? !(*remembered && TakeRow()) : !FindNext();
    } catch (...) {
        Close();
        throw;
    }
}

bool TQuery::Matches() const {
    if (whereField_ < 0) return true;
    const std::string_view bytes = reader_->FieldBytes(whereField_);
    const DbfField& f = reader_->Fields()[static_cast<std::size_t>(whereField_)];
    if (f.type == 'C') return SqlMatches(select_.where->op, bytes, whereValue_);
    return SqlMatches(select_.where->op, reader_->FieldText(whereField_), whereValue_);
}

bool TQuery::FindNext() {
    for (;;) {
        if (whereInPlace_ ? !reader_->NextEqual(whereField_, whereValue_) : !reader_->Next()) return false;
        if (!whereInPlace_ && !Matches()) continue;
        if (TakeRow()) return true;
    }
}

// The current record as the result's row; false for a row that a distinct query has given.
bool TQuery::TakeRow() {
    std::vector<std::string> row;
    row.reserve(columns_.size());
    for (const auto& c : columns_) row.push_back(c.field < 0 ? c.constant : reader_->FieldText(c.field));
    if (select_.distinct) {
        std::string key;
        for (const auto& v : row) {
            key += std::to_string(v.size());
            key += ':';
            key += v;
        }
        if (!seen_.insert(std::move(key)).second) return false;
    }
    row_ = std::move(row);
    hasRow_ = true;
    ++rowNo_;
    return true;
}

namespace {

// The first match through the key index, the reader left on it. The records the index names are
// read one by one and checked on their bytes; past what earlier scans covered, the table is
// scanned on to the first match, the index growing with it.
bool FindIndexed(DbfReader& reader, KeyIndex& index, std::size_t key, int field, std::string_view value) {
    for (std::uint32_t number : index.Candidates(key, value))
        if (reader.ReadRecord(number) && reader.CurrentEquals(field, value)) return true;
    reader.Seek(index.Covered());
    const bool found = reader.NextEqual(field, value, [&index](std::uint32_t number, const unsigned char* record) {
        index.Add(number, record);
    });
    index.CoverTo(reader.NextNumber());
    return found;
}

// The scan of a statement that nothing is remembered for, as without memory; it hashes nothing,
// but notes where the other key columns first hold the same value, a compare of bytes that the
// scan passes anyway (most differ at the first byte). One column is watched at a time, its place
// in locals, so that the scan's loop stays as short as it was.
bool ScanNoting(DbfReader& reader, const std::vector<KeyIndex::Key>& keys, std::size_t key, int field,
                std::string_view value, TableNote& note) {
    note.value = std::string(value);
    note.first.assign(keys.size(), TableNote::NoRecord);
    struct Watch {
        std::size_t k;
        std::size_t offset = 0, width = 0;
    };
    auto watchFrom = [&](std::size_t k) {
        while (k < keys.size() && (k == key || note.first[k] != TableNote::NoRecord)) ++k;
        return k < keys.size() ? Watch{k, keys[k].offset, keys[k].width} : Watch{k};
    };
    Watch w = watchFrom(0);
    const bool found = reader.NextEqual(field, value, [&, w](std::uint32_t number, const unsigned char* record) mutable {
        while (w.width != 0 && PaddedEqual(record + w.offset, w.width, value)) {
            note.first[w.k] = number;
            w = watchFrom(w.k + 1);
        }
    });
    note.covered = reader.NextNumber();
    if (found) note.first[key] = note.covered - 1;
    return found;
}

}  // namespace

// The first match through what is remembered of the table, the reader left on it: true when
// found, false when there is none, nothing when the table is scanned instead. The first
// statement on a state of the table scans and notes; a statement for the same value is answered
// from the note, one for another value begins the key index.
std::optional<bool> TQuery::FindFirstRemembered() {
    if (!whereInPlace_ || KeyColumns.empty()) return std::nullopt;
    const std::optional<FileStamp> stamp = reader_->Stamp();
    if (!stamp) return std::nullopt;
    TableState state{tableFile_, *stamp, std::string(reader_->HeaderBytes()), {}};
    std::size_t key = KeyColumns.size();
    for (const auto& name : KeyColumns) {
        const int f = reader_->FindField(name);
        if (f < 0 || reader_->Fields()[static_cast<std::size_t>(f)].type != 'C') return std::nullopt;
        if (f == whereField_) key = state.keys.size();
        const DbfField& field = reader_->Fields()[static_cast<std::size_t>(f)];
        state.keys.push_back({field.offset, field.length});
    }
    if (key == KeyColumns.size()) return std::nullopt;

    TableMemory& memory = TableMemory::Instance();
    const std::uint32_t records = reader_->RecordCount();
    {
        auto lock = memory.Lock();
        TableMemory::Remembered* table = memory.For(state, records, NowNs());
        if (table == nullptr) return std::nullopt;
        try {
            if (table->indexed) return FindIndexed(*reader_, *table->index, key, whereField_, whereValue_);
            if (table->note) {
                const std::optional<std::uint32_t> first = table->note->First(key, whereValue_, records);
                if (!first) return FindIndexed(*reader_, memory.BeginIndex(), key, whereField_, whereValue_);
                if (*first == TableNote::NoRecord) return false;
                if (reader_->ReadRecord(*first) && reader_->CurrentEquals(whereField_, whereValue_)) return true;
                // Not as noted: the file is not in the state it seems to be in. Scanned afresh.
                memory.Forget();
                reader_->Rewind();
                return std::nullopt;
            }
        } catch (...) {
            memory.Forget();
            throw;
        }
    }
    // Scanned without the lock, as without memory: other threads' queries need not wait for it.
    TableNote note;
    const bool found = ScanNoting(*reader_, state.keys, key, whereField_, whereValue_, note);
    auto lock = memory.Lock();
    TableMemory::Remembered* table = memory.For(state, records, NowNs());
    if (table != nullptr && !table->indexed && !table->note) table->note = std::move(note);
    return found;
}

void TQuery::RequireActive() const {
    if (!reader_) throw Error("Query is not open");
}

int TQuery::FieldCount() const { return static_cast<int>(columns_.size()); }

std::string TQuery::FieldName(int index) const { return columns_.at(static_cast<std::size_t>(index)).alias; }

std::string TQuery::FieldText(int index) const {
    RequireActive();
    if (!hasRow_) return {};
    return row_.at(static_cast<std::size_t>(index));
}

bool TQuery::IsEmpty() const {
    RequireActive();
    return !hasRow_;
}

bool TQuery::Eof() const { return !reader_ || eof_; }

void TQuery::First() {
    RequireActive();
    if (rowNo_ <= 0 && !eof_) return;
    reader_->Rewind();
    seen_.clear();
    hasRow_ = false;
    rowNo_ = -1;
    row_.clear();
    eof_ = !FindNext();
}

void TQuery::Next() {
    RequireActive();
    if (eof_) return;
    // The last row stays current when there is no further one.
    if (!FindNext()) eof_ = true;
}

}  // namespace tav::localsql
