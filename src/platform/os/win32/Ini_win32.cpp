#include <windows.h>

#include <vector>

#include "platform/os/Ini.h"

namespace tav::os {

std::string ReadProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& defaultValue) {
    char buffer[ProfileValueLimit + 1];
    const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer,
                                             static_cast<DWORD>(sizeof buffer), file.c_str());
    return std::string(buffer, n < sizeof buffer ? n : ProfileValueLimit);
}

std::vector<std::string> ReadProfileKeys(const std::string& file, const std::string& section) {
    // With no key name the function lists the section's keys, each ended by a zero; a result
    // two short of the buffer means the list was cut, so the buffer grows.
    std::vector<char> buffer(4096);
    for (;;) {
        const DWORD n = GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(),
                                                 static_cast<DWORD>(buffer.size()), file.c_str());
        if (n + 2 < buffer.size() || buffer.size() >= (1u << 24)) {
            std::vector<std::string> keys;
            for (DWORD i = 0; i < n;) {
                std::string key(buffer.data() + i);
                i += static_cast<DWORD>(key.size()) + 1;
                if (!key.empty()) keys.push_back(std::move(key));
            }
            return keys;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace tav::os
