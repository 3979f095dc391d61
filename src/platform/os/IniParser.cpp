#include "platform/os/IniParser.h"

#include "platform/data/Text.h"
#include "platform/os/Ini.h"

namespace tav::os {
namespace {

std::string_view Trim(std::string_view s) { return text::Trim(s, " \t\r\v\f"); }

// The value as the profile functions hand it out: one pair of matching quotes removed, cut.
std::string ProfileValue(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (value.size() > ProfileValueLimit) value = value.substr(0, ProfileValueLimit);
    return std::string(value);
}

// Calls line(number, trimmed text) for each line that is not blank or a comment, until it
// answers true. A CR alone ends a line too, as old editors write them.
template <class Line>
void ForEachLine(std::string_view content, Line line) {
    int number = 0;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = content.size();
        std::string_view text = Trim(content.substr(pos, end - pos));
        pos = end + (content.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        ++number;
        if (text.empty() || text.front() == ';') continue;
        if (line(number, text)) return;
    }
}

std::string_view SectionName(std::string_view line) {
    std::size_t close = line.find(']');
    return Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
}

// A key line: its name, and its raw value (empty without an "=").
std::pair<std::string_view, std::string_view> KeyLine(std::string_view line) {
    std::size_t eq = line.find('=');
    std::string_view name = Trim(eq == std::string_view::npos ? line : line.substr(0, eq));
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : Trim(line.substr(eq + 1));
    return {name, value};
}

// Calls entry(name, raw value) for each key=value line of the first section of that name, in
// file order, until it answers true.
template <class Entry>
void ForEachEntry(std::string_view content, std::string_view section, Entry entry) {
    bool inSection = false;
    bool sectionSeen = false;
    ForEachLine(content, [&](int, std::string_view line) {
        if (line.front() == '[') {
            if (inSection) return true;  // only the first section of that name counts
            inSection = !sectionSeen && text::SameTextAscii(SectionName(line), section);
            sectionSeen = sectionSeen || inSection;
            return false;
        }
        if (!inSection) return false;
        const auto [name, value] = KeyLine(line);
        return entry(name, value);
    });
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view content, std::string_view section,
                                            std::string_view key) {
    std::optional<std::string> found;
    ForEachEntry(content, section, [&](std::string_view name, std::string_view value) {
        if (!text::SameTextAscii(name, key)) return false;
        found = ProfileValue(value);
        return true;
    });
    return found;
}

std::vector<std::string> FindProfileKeys(std::string_view content, std::string_view section) {
    std::vector<std::string> keys;
    ForEachEntry(content, section, [&](std::string_view name, std::string_view) {
        for (const auto& k : keys)
            if (text::SameTextAscii(k, name)) return false;
        keys.emplace_back(name);
        return false;
    });
    return keys;
}

std::vector<std::string> FindProfileSections(std::string_view content) {
    std::vector<std::string> sections;
    for (const ProfileLine& line : ProfileLines(content)) {
        if (!line.section) continue;
        bool seen = false;
        for (const auto& s : sections) seen = seen || text::SameTextAscii(s, line.name);
        if (!seen) sections.push_back(line.name);
    }
    return sections;
}

std::vector<ProfileLine> ProfileLines(std::string_view content) {
    std::vector<ProfileLine> lines;
    ForEachLine(content, [&](int number, std::string_view line) {
        if (line.front() == '[') {
            lines.push_back({number, true, std::string(SectionName(line)), {}});
        } else {
            const auto [name, value] = KeyLine(line);
            lines.push_back({number, false, std::string(name), ProfileValue(value)});
        }
        return false;
    });
    return lines;
}

}  // namespace tav::os
