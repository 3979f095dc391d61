#pragma once
// The in-memory result table: fixed text columns, rows in the order they were appended.
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/TDataSet.h"

namespace tav::data {

struct TextFieldDef {
    std::string name;
    std::size_t size;
};

class TRxMemoryData final : public TDataSet {
public:
    explicit TRxMemoryData(std::vector<TextFieldDef> fields);

    // Opening a closed table gives an empty table; opening an open one keeps its rows.
    void Open();
    void Close();
    // Removes every row of an open table; does nothing to a closed one.
    void EmptyTable();

    // Appends a new, empty row and makes it current; its texts are set until Post.
    void Append();
    // Sets a column of the row being appended (or the current row), cut to the column's size.
    void SetFieldText(std::string_view name, std::string_view text);
    void Post();

    int RecordCount() const { return static_cast<int>(rows_.size()); }
    // Current row, counted from 0; -1 when the table has no row.
    int RecNo() const { return current_; }
    void MoveTo(int row);
    const std::vector<TextFieldDef>& FieldDefs() const { return fields_; }
    std::string CellText(int row, int field) const;

    bool Active() const override { return active_; }
    int FieldCount() const override { return static_cast<int>(fields_.size()); }
    std::string FieldName(int index) const override;
    std::string FieldText(int index) const override;
    bool IsEmpty() const override { return rows_.empty(); }
    bool Eof() const override { return rows_.empty() || eof_; }
    void First() override;
    void Next() override;

private:
    void RequireActive() const;

    std::vector<TextFieldDef> fields_;
    std::vector<std::vector<std::string>> rows_;
    bool active_ = false;
    bool eof_ = false;
    int current_ = -1;
};

}  // namespace tav::data
