#pragma once
// A path as the library's text spells it (Windows-1251), from the path the tests make natively.
#include <filesystem>
#include <string>

#include "platform/os/CodePages.h"

namespace tavtest {

inline std::string Cp1251Path(const std::filesystem::path& p) { return tav::os::Utf16ToCp1251(p.u16string()); }

// With the final separator, as the configuration names folders.
inline std::string Cp1251Folder(const std::filesystem::path& p) {
    return Cp1251Path(p) + static_cast<char>(std::filesystem::path::preferred_separator);
}

}  // namespace tavtest
