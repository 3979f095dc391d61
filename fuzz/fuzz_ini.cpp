// The INI parser behind the POSIX profile reader. The first line names the section, the second
// the key, the rest is the file's content.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/os/Ini.h"
#include "platform/os/IniParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto line = [&in]() {
        const std::size_t nl = in.find('\n');
        std::string_view l = in.substr(0, nl);
        in.remove_prefix(nl == std::string_view::npos ? in.size() : nl + 1);
        return l;
    };
    const std::string_view section = line();
    const std::string_view key = line();
    for (const auto& [s, k] : {std::pair{section, key}, std::pair{std::string_view("Common"), std::string_view("DefDBDir")}}) {
        const auto value = tav::os::FindProfileValue(in, s, k);
        if (value && value->size() > tav::os::ProfileValueLimit) __builtin_trap();
    }
    return 0;
}
