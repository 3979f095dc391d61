#include <windows.h>

#include <vector>

#include "platform/os/NativePath.h"
#include "platform/os/Paths.h"

namespace tav::os {
namespace {

// The module's file as the library's text. A name that Windows-1251 cannot spell is given in its
// short (8.3) form where the volume keeps one, so that the files beside it are still found.
std::string ModuleFilePath(HMODULE module) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) break;
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);  // the path was cut
    }
    const NativePath wide(buffer.data());
    std::string path = FromNativePath(wide);
    if (ToNativePath(path) == wide) return path;
    const DWORD shortSize = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (shortSize == 0) return path;
    std::vector<wchar_t> shortName(shortSize);
    const DWORD n = GetShortPathNameW(wide.c_str(), shortName.data(), shortSize);
    if (n == 0 || n >= shortSize) return path;
    const std::string shortPath = FromNativePath(NativePath(shortName.data(), n));
    return ToNativePath(shortPath) == NativePath(shortName.data(), n) ? shortPath : path;
}

}  // namespace

std::string ModuleDirectory() {
    // The module that holds this code: the DLL inside a host, whichever executable loaded it.
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ModuleDirectory), &self))
        return {};
    const std::string path = ModuleFilePath(self);
    const std::size_t sep = path.find_last_of("\\/");
    return sep == std::string::npos ? std::string{} : path.substr(0, sep + 1);
}

std::string ExecutablePath() { return ModuleFilePath(nullptr); }

std::string SystemRoot() { return "c:\\"; }

}  // namespace tav::os
