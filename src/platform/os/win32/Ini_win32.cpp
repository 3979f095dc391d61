#include <windows.h>

#include "platform/os/Ini.h"

namespace tav::os {

std::string ReadProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& defaultValue) {
    char buffer[ProfileValueLimit + 1];
    const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer,
                                             static_cast<DWORD>(sizeof buffer), file.c_str());
    return std::string(buffer, n < sizeof buffer ? n : ProfileValueLimit);
}

}  // namespace tav::os
