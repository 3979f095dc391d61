#include <windows.h>

#include <optional>
#include <vector>

#include "platform/data/Text.h"
#include "platform/os/Ini.h"
#include "platform/os/IniParser.h"
#include "platform/os/NativePath.h"
#include "platform/os/SettingsText.h"

namespace tav::os {
namespace {
// The profile functions would take a UTF-8 file through the process's code page, and read UTF-16
// and lines ended by a CR alone by rules of their own; such a file is read here as the
// Windows-1251 text it stands for, by the same rules as on every system.
std::optional<std::string> OwnReadingText(const std::string& file) {
    std::optional<SettingsText> content = ReadSettingsFile(file);
    if (!content || (content->encoding == TextEncoding::Windows1251 && !content->crLineEnds)) return std::nullopt;
    return std::move(content->text);
}

// The wide functions take the file's path whole. Names and values go through the ANSI code page
// exactly as the ANSI functions convert them, so what is read does not change with this.
std::wstring AnsiToWide(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string WideToAnsi(const wchar_t* text, DWORD length) {
    if (length == 0) return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

// The profile function itself, for a file that is not UTF-8.
std::string ApiProfileString(const std::string& file, const std::string& section, const std::string& key,
                             const std::string& defaultValue) {
    wchar_t buffer[ProfileValueLimit + 1];
    const DWORD n = GetPrivateProfileStringW(AnsiToWide(section).c_str(), AnsiToWide(key).c_str(),
                                             AnsiToWide(defaultValue).c_str(), buffer,
                                             static_cast<DWORD>(ProfileValueLimit + 1), ToNativePath(file).c_str());
    std::string value = WideToAnsi(buffer, n < ProfileValueLimit ? n : ProfileValueLimit);
    return value.size() > ProfileValueLimit ? value.substr(0, ProfileValueLimit) : value;
}

// The names a profile function lists, each ended by a zero; a result two short of the buffer
// means the list was cut, so the buffer grows.
template <class List>
std::vector<std::string> ZeroSeparatedNames(List list) {
    std::vector<wchar_t> buffer(4096);
    for (;;) {
        const DWORD n = list(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n + 2 < buffer.size() || buffer.size() >= (1u << 24)) {
            std::vector<std::string> names;
            for (DWORD i = 0; i < n;) {
                const std::wstring name(buffer.data() + i);
                i += static_cast<DWORD>(name.size()) + 1;
                if (!name.empty()) names.push_back(WideToAnsi(name.data(), static_cast<DWORD>(name.size())));
            }
            return names;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string ReadProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& defaultValue) {
    if (auto text = OwnReadingText(file)) {
        auto value = FindProfileValue(*text, section, key);
        return value ? *value : defaultValue.substr(0, ProfileValueLimit);
    }
    return ApiProfileString(file, section, key, defaultValue);
}

std::vector<std::string> ReadProfileStrings(const std::string& file, const std::string& section,
                                            const std::vector<std::string>& keys) {
    const std::optional<std::string> text = OwnReadingText(file);
    std::vector<std::string> values;
    for (const auto& key : keys)
        values.push_back(text ? FindProfileValue(*text, section, key).value_or("") : ApiProfileString(file, section, key, ""));
    return values;
}

std::vector<std::string> ReadProfileKeys(const std::string& file, const std::string& section) {
    if (auto text = OwnReadingText(file)) return FindProfileKeys(*text, section);
    // With no key name the function lists the section's keys.
    const std::wstring wideSection = AnsiToWide(section);
    const NativePath path = ToNativePath(file);
    return ZeroSeparatedNames([&](wchar_t* buffer, DWORD size) {
        return GetPrivateProfileStringW(wideSection.c_str(), nullptr, L"", buffer, size, path.c_str());
    });
}

std::vector<std::string> ReadProfileSections(const std::string& file) {
    if (auto text = OwnReadingText(file)) return FindProfileSections(*text);
    const NativePath path = ToNativePath(file);
    std::vector<std::string> sections;
    for (std::string& name : ZeroSeparatedNames(
             [&](wchar_t* buffer, DWORD size) { return GetPrivateProfileSectionNamesW(buffer, size, path.c_str()); })) {
        bool seen = false;
        for (const std::string& s : sections) seen = seen || text::SameTextAscii(s, name);
        if (!seen) sections.push_back(std::move(name));
    }
    return sections;
}

}  // namespace tav::os
