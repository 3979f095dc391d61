#include <windows.h>

#include "platform/os/Os.h"

namespace tav::os {

std::string ExecutablePath() {
    char buf[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, buf, static_cast<DWORD>(sizeof buf));
    if (n == 0 || n >= sizeof buf) return {};
    return std::string(buf, n);
}

std::string SystemRoot() { return "c:\\"; }

}  // namespace tav::os
