#include "platform/data/TStringList.h"

#include "platform/data/TDataSet.h"

namespace tav::data {

std::string TStringList::Name(int i) const {
    const std::string& line = (*this)[i];
    std::size_t eq = line.find('=');
    return eq == std::string::npos ? std::string{} : line.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int i) const {
    const std::string& line = (*this)[i];
    std::size_t eq = line.find('=');
    return eq == std::string::npos ? std::string{} : line.substr(eq + 1);
}

int TStringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& line = lines_[static_cast<std::size_t>(i)];
        std::size_t eq = line.find('=');
        if (eq != std::string::npos && SameTextAscii(std::string_view(line).substr(0, eq), name)) return i;
    }
    return -1;
}

std::string TStringList::Value(std::string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string{} : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
    std::string line = std::string(name) + "=" + std::string(value);
    int i = IndexOfName(name);
    if (i < 0)
        lines_.push_back(std::move(line));
    else
        lines_[static_cast<std::size_t>(i)] = std::move(line);
}

}  // namespace tav::data
