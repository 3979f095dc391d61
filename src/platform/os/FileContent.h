#pragma once
// Files read whole and lines appended to them, by their paths in the library's text
// (Windows-1251). posix/ and win32/ implement it.
#include <optional>
#include <string>
#include <string_view>

namespace tav::os {

// Whether a regular file (not a folder) of that name is there.
bool FileExists(const std::string& path);

// Whether every local user may read the file (Linux: its mode bits, through links). Windows:
// false, its rights are the folder's and the domain's, which no mode tells.
bool ReadableByEveryUser(const std::string& path);

// Opens the file for writing (created when missing, others may read but not write it), appends
// the bytes and CR LF, closes it. False when it could not be opened; write results are not examined.
bool AppendLine(const std::string& path, std::string_view bytes);

// A file's whole content, read the way the system opens it for reading; when it cannot be read,
// whether it is missing and the system's reason.
struct FileContent {
    std::optional<std::string> bytes;
    bool missing = false;
    std::string reason;  // Windows-1251
};
FileContent ReadWholeFile(const std::string& path);

}  // namespace tav::os
