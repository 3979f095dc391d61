#pragma once
// Small text helpers shared by the platform pieces: names compared the way the system's
// components compare them (ASCII letters without regard to case), and blanks trimmed.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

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

// The number of letters to change, add or drop to turn a into b, ASCII letters without regard
// to case.
inline std::size_t EditDistanceAscii(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min(
                {row[j] + 1, row[j - 1] + 1, diagonal + (UpperAscii(a[i - 1]) == UpperAscii(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The name of `names` that `misspelt` most likely stands for: one or two letters away (one for a
// name of four letters or fewer), but not the same name; empty when none is.
inline std::string LikelyMeant(std::string_view misspelt, const std::vector<std::string>& names) {
    std::string best;
    std::size_t bestDistance = misspelt.size() <= 4 ? 2 : 3;
    for (const std::string& name : names) {
        const std::size_t d = EditDistanceAscii(misspelt, name);
        if (d > 0 && d < bestDistance) {
            best = name;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace tav::text
