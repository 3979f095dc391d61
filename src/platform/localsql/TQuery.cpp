#include "platform/localsql/TQuery.h"

#include "platform/Error.h"
#include "platform/localsql/TableMemory.h"
#include "platform/os/Paths.h"

namespace tav::localsql {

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
            if (whereInPlace_) whereValue_ = std::string(TrimPadding(whereValue_));
        }
        tableWarning_ = UncountedRecordsWarning(*reader);
        reader_ = std::move(reader);
        eof_ = !FindFirstRow();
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

// The first row. A statement the table's memory serves asks it; the rest scan.
bool TQuery::FindFirstRow() {
    if (!whereInPlace_ || KeyColumns.empty()) return FindNext();
    const KeyLookup lookup{KeyColumns, whereField_, whereValue_};
    return TableMemory::Instance().FindFirst(*reader_, lookup, note_) && TakeRow();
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
