#pragma once
// Code page conversion: always Windows-1251, never the process's code page. A character the
// target lacks becomes '?'. posix/ (iconv) and win32/ (the system's converters) implement it.
#include <string>
#include <string_view>

namespace tav::os {

std::u16string Cp1251ToUtf16(std::string_view text);
std::string Utf16ToCp1251(std::u16string_view text);
std::string Cp1251ToUtf8(std::string_view text);
std::string Utf8ToCp1251(std::string_view text);

}  // namespace tav::os
