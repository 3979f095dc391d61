#pragma once
// What the library needs of the operating system. One header; posix/ and win32/ implement it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tav::os {

#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

// Directory of the library's own module file (not the host's executable), with its final separator.
std::string ModuleDirectory();

// Hands a finished line to the debugger output; nothing is added to it.
void DebuggerOutput(const std::string& line);

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};
LocalTime Now();

std::optional<std::string> GetEnv(const char* name);

bool FileExists(const std::string& path);

// Opens the file for writing (created when missing, others may read but not write it), appends
// the bytes and CR LF, closes it. False when it could not be opened; write results are not examined.
bool AppendLine(const std::string& path, std::string_view bytes);

// Code page conversion: always Windows-1251, never the process's code page.
std::u16string Cp1251ToUtf16(std::string_view text);
std::string Utf16ToCp1251(std::u16string_view text);
std::string Cp1251ToUtf8(std::string_view text);
std::string Utf8ToCp1251(std::string_view text);

}  // namespace tav::os

namespace tav::os {
// Full path of the running program's executable file.
std::string ExecutablePath();
// The system drive's root, with its separator: "c:\" on Windows, "/" elsewhere.
std::string SystemRoot();
}  // namespace tav::os
