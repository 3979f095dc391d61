#include <windows.h>

#include <algorithm>

#include "platform/os/FileContent.h"
#include "platform/os/NativePath.h"
#include "platform/os/win32/SystemError.h"
#include "platform/os/win32/Win32Handles.h"

namespace tav::os {
namespace {

FileContent Failure(DWORD error) {
    return {std::nullopt, error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND, win32::SystemErrorText(error)};
}

}  // namespace

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(ToNativePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool ReadableByEveryUser(const std::string&) { return false; }

bool AppendLine(const std::string& path, std::string_view bytes) {
    win32::UniqueFile file(CreateFileW(ToNativePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    SetFilePointer(file.get(), 0, nullptr, FILE_END);
    DWORD written = 0;
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr) || written == 0) break;
        bytes.remove_prefix(written);
    }
    WriteFile(file.get(), "\r\n", 2, &written, nullptr);
    return true;
}

FileContent ReadWholeFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(ToNativePath(path).c_str());
    // Opening a folder fails only with "access denied", which would send the reader the wrong way.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {std::nullopt, false, "is a directory"};
    // The sharing the profile functions allow: a program that holds the file locked stops us too.
    win32::UniqueFile file(CreateFileW(ToNativePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return Failure(GetLastError());
    std::string bytes;
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) return Failure(GetLastError());
        if (got == 0) break;
        bytes.append(chunk, got);
    }
    return {std::move(bytes), false, {}};
}

}  // namespace tav::os
