#include "platform/data/TDataSet.h"

#include "platform/Error.h"

namespace tav::data {

bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

int TDataSet::FindField(std::string_view name) const {
    int n = FieldCount();
    for (int i = 0; i < n; ++i)
        if (SameTextAscii(FieldName(i), name)) return i;
    return -1;
}

int TDataSet::FieldIndex(std::string_view name) const {
    int i = FindField(name);
    if (i < 0) throw Error("Field '" + std::string(name) + "' not found");
    return i;
}

}  // namespace tav::data
