#pragma once
// Where the library and the program lie. posix/ and win32/ implement it.
#include <string>

namespace tav::os {

#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

// Directory of the library's own module file (not the host's executable), with its final separator.
std::string ModuleDirectory();

// Full path of the running program's executable file.
std::string ExecutablePath();

// The system drive's root, with its separator: "c:\" on Windows, "/" elsewhere.
std::string SystemRoot();

}  // namespace tav::os
