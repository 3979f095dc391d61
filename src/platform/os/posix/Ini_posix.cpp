#include <fstream>
#include <iterator>

#include "platform/os/Ini.h"
#include "platform/os/IniParser.h"

namespace tav::os {

std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& defaultValue) {
    // Read afresh on every call, as the profile functions do: a change takes effect at once.
    std::ifstream in(file, std::ios::binary);
    if (!in) return defaultValue.substr(0, ProfileValueLimit);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto value = FindProfileValue(content, section, key);
    return value ? *value : defaultValue.substr(0, ProfileValueLimit);
}

}  // namespace tav::os
