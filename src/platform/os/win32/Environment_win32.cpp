#include <windows.h>

#include "platform/os/Environment.h"

namespace tav::os {

std::optional<std::string> GetEnv(const char* name) {
    // The process environment itself, not the C runtime's copy of it.
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableA(name, nullptr, 0);
    if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::string value(n, '\0');
    n = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    value.resize(n < value.size() ? n : value.size() - 1);
    return value;
}

}  // namespace tav::os
