#pragma once
// An ordered list of text lines, each usually a name, an equals sign and a value.
#include <string>
#include <string_view>
#include <vector>

namespace tav::data {

class TStringList {
public:
    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& operator[](int i) const { return lines_.at(static_cast<std::size_t>(i)); }
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    void Clear() { lines_.clear(); }
    const std::vector<std::string>& Lines() const { return lines_; }

    std::string Name(int i) const;
    std::string ValueFromIndex(int i) const;
    // Position of the line with that name, compared without regard to ASCII case; -1 when missing.
    int IndexOfName(std::string_view name) const;
    // Empty when there is no such line.
    std::string Value(std::string_view name) const;
    // Replaces the value of an existing line in place, or appends a new line.
    void SetValue(std::string_view name, std::string_view value);

private:
    std::vector<std::string> lines_;
};

}  // namespace tav::data
