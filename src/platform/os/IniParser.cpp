#include "platform/os/IniParser.h"

#include "platform/data/Text.h"
#include "platform/os/Ini.h"

namespace tav::os {
namespace {

std::string_view Trim(std::string_view s) { return text::Trim(s, " \t\r\v\f"); }

// Calls entry(name, raw value) for each key=value line of the first section of that name, in
// file order, until it answers true.
template <class Entry>
void ForEachEntry(std::string_view content, std::string_view section, Entry entry) {
    bool inSection = false;
    bool sectionSeen = false;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = Trim(content.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            if (inSection) return;  // only the first section of that name counts
            std::size_t close = line.find(']');
            std::string_view name = Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
            inSection = !sectionSeen && text::SameTextAscii(name, section);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection) continue;
        std::size_t eq = line.find('=');
        std::string_view name = Trim(eq == std::string_view::npos ? line : line.substr(0, eq));
        std::string_view value = eq == std::string_view::npos ? std::string_view{} : Trim(line.substr(eq + 1));
        if (entry(name, value)) return;
    }
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view content, std::string_view section,
                                            std::string_view key) {
    std::optional<std::string> found;
    ForEachEntry(content, section, [&](std::string_view name, std::string_view value) {
        if (!text::SameTextAscii(name, key)) return false;
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (value.size() > ProfileValueLimit) value = value.substr(0, ProfileValueLimit);
        found = std::string(value);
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

}  // namespace tav::os
