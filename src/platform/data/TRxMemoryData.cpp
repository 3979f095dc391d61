#include "platform/data/TRxMemoryData.h"

#include "platform/Error.h"

namespace tav::data {

TRxMemoryData::TRxMemoryData(std::vector<TextFieldDef> fields) : fields_(std::move(fields)) {}

void TRxMemoryData::RequireActive() const {
    if (!active_) throw Error("Cannot perform this operation on a closed dataset");
}

void TRxMemoryData::Open() {
    if (active_) return;
    rows_.clear();
    current_ = -1;
    eof_ = false;
    active_ = true;
}

void TRxMemoryData::Close() {
    active_ = false;
    rows_.clear();
    current_ = -1;
}

void TRxMemoryData::EmptyTable() {
    if (!active_) return;
    rows_.clear();
    current_ = -1;
    eof_ = false;
}

void TRxMemoryData::Append() {
    RequireActive();
    rows_.emplace_back(fields_.size());
    current_ = static_cast<int>(rows_.size()) - 1;
    eof_ = false;
}

void TRxMemoryData::SetFieldText(std::string_view name, std::string_view text) {
    RequireActive();
    int f = FieldIndex(name);
    if (current_ < 0) throw Error("Dataset is empty");
    const std::size_t size = fields_[static_cast<std::size_t>(f)].size;
    rows_[static_cast<std::size_t>(current_)][static_cast<std::size_t>(f)] =
        std::string(text.substr(0, text.size() < size ? text.size() : size));
}

void TRxMemoryData::Post() {
    RequireActive();
}

void TRxMemoryData::MoveTo(int row) {
    if (rows_.empty()) return;
    if (row < 0) row = 0;
    if (row >= RecordCount()) row = RecordCount() - 1;
    current_ = row;
    eof_ = false;
}

std::string TRxMemoryData::CellText(int row, int field) const {
    return rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(field));
}

std::string TRxMemoryData::FieldName(int index) const { return fields_.at(static_cast<std::size_t>(index)).name; }

std::string TRxMemoryData::FieldText(int index) const {
    if (current_ < 0 || rows_.empty()) return {};
    return CellText(current_, index);
}

void TRxMemoryData::First() {
    current_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
}

void TRxMemoryData::Next() {
    if (rows_.empty()) return;
    if (current_ + 1 >= RecordCount())
        eof_ = true;
    else
        ++current_;
}

}  // namespace tav::data
