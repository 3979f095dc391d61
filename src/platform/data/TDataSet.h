#pragma once
// The base every result set of the library shares: fields in order, a field's text by name
// without regard to case (empty for null), a current row that moves forward.
#include <string>
#include <string_view>

#include "platform/data/Text.h"

namespace tav::data {

class TDataSet {
public:
    virtual ~TDataSet() = default;

    virtual bool Active() const = 0;
    virtual int FieldCount() const = 0;
    virtual std::string FieldName(int index) const = 0;
    // Text of the field in the current row; empty for null.
    virtual std::string FieldText(int index) const = 0;
    virtual bool FieldIsNull(int index) const { return FieldText(index).empty(); }

    virtual bool IsEmpty() const = 0;
    virtual bool Eof() const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;

    // Position of the field of that name, compared without regard to ASCII case; -1 when missing.
    int FindField(std::string_view name) const;
    // Raises an error naming the field when the set has no such field.
    int FieldIndex(std::string_view name) const;
    std::string FieldByName(std::string_view name) const { return FieldText(FieldIndex(name)); }
};

using text::SameTextAscii;

}  // namespace tav::data
