#include "platform/data/TDataSet.h"

#include "platform/Error.h"
#include "platform/data/Text.h"

namespace tav::data {

int TDataSet::FindField(std::string_view name) const {
    int n = FieldCount();
    for (int i = 0; i < n; ++i)
        if (text::SameTextAscii(FieldName(i), name)) return i;
    return -1;
}

int TDataSet::FieldIndex(std::string_view name) const {
    int i = FindField(name);
    if (i < 0) throw Error("Field '" + std::string(name) + "' not found");
    return i;
}

}  // namespace tav::data
