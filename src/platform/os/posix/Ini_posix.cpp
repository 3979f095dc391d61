#include <optional>

#include "platform/os/Ini.h"
#include "platform/os/IniParser.h"
#include "platform/os/SettingsText.h"

namespace tav::os {

namespace {
// Read afresh on every call, as the profile functions do: a change takes effect at once. A file
// written in UTF-8 or UTF-16 is read as the Windows-1251 text it stands for.
std::optional<std::string> ReadWhole(const std::string& file) {
    std::optional<SettingsText> content = ReadSettingsFile(file);
    if (!content) return std::nullopt;
    return std::move(content->text);
}
}  // namespace

std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& defaultValue) {
    auto content = ReadWhole(file);
    auto value = content ? FindProfileValue(*content, section, key) : std::nullopt;
    return value ? *value : defaultValue.substr(0, ProfileValueLimit);
}

std::vector<std::string> ReadProfileStrings(const std::string& file, const std::string& section,
                                            const std::vector<std::string>& keys) {
    auto content = ReadWhole(file);
    std::vector<std::string> values;
    for (const auto& key : keys)
        values.push_back(content ? FindProfileValue(*content, section, key).value_or("") : std::string());
    return values;
}

std::vector<std::string> ReadProfileKeys(const std::string& file, const std::string& section) {
    auto content = ReadWhole(file);
    return content ? FindProfileKeys(*content, section) : std::vector<std::string>{};
}

std::vector<std::string> ReadProfileSections(const std::string& file) {
    auto content = ReadWhole(file);
    return content ? FindProfileSections(*content) : std::vector<std::string>{};
}

}  // namespace tav::os
