#pragma once
// Small text helpers shared by the platform pieces: names compared the way the system's
// components compare them (ASCII letters without regard to case), and blanks trimmed.
#include <string>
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

// The text on one line: each line break (CR LF, LF or CR) becomes "; ", or a blank after a line
// that ends its sentence, and breaks at either end go.
inline std::string OneLine(std::string_view s) {
    s = Trim(s, "\r\n");
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\r' && s[i] != '\n') {
            out += s[i];
            continue;
        }
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        out += !out.empty() && (out.back() == '.' || out.back() == ':') ? " " : "; ";
    }
    return out;
}

}  // namespace tav::text
