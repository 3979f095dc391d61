#pragma once
// A one-row result set for tests of the delivery paths: named columns, nulls allowed.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/TDataSet.h"

namespace tavtest {

class RowSet final : public tav::data::TDataSet {
public:
    RowSet(std::vector<std::pair<std::string, std::optional<std::string>>> columns) : cols_(std::move(columns)) {}
    bool Active() const override { return true; }
    int FieldCount() const override { return static_cast<int>(cols_.size()); }
    std::string FieldName(int i) const override { return cols_.at(static_cast<std::size_t>(i)).first; }
    std::string FieldText(int i) const override { return cols_.at(static_cast<std::size_t>(i)).second.value_or(""); }
    bool FieldIsNull(int i) const override { return !cols_.at(static_cast<std::size_t>(i)).second.has_value(); }
    bool IsEmpty() const override { return false; }
    bool Eof() const override { return false; }
    void First() override {}
    void Next() override {}

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> cols_;
};

}  // namespace tavtest
