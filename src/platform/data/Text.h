#pragma once
// Small text helpers shared by the platform pieces: names compared the way the system's
// components compare them (ASCII letters without regard to case), and blanks trimmed.
#include <string_view>

namespace tav::text {

constexpr char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

constexpr bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Without the characters of `chars` at either end, or at the end only.
constexpr std::string_view Trim(std::string_view s, std::string_view chars = " \t\r\n\v\f") {
    while (!s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
    while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
    return s;
}
constexpr std::string_view TrimRight(std::string_view s, std::string_view chars = " ") {
    while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
    return s;
}

}  // namespace tav::text
