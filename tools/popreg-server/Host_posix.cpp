#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "Host.h"

namespace popreg {

std::filesystem::path ModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) == 0 || info.dli_fname == nullptr) return {};
    std::error_code ec;
    auto p = std::filesystem::absolute(info.dli_fname, ec);
    return ec ? std::filesystem::path(info.dli_fname) : p;
}

std::optional<std::filesystem::path> EnvPath(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::filesystem::path(v);
}

bool EnvFlag(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' && std::string(v) != "0";
}

TavBSTR NewBstr(const char16_t* text, std::uint32_t length) { return TavSysAllocStringLen(text, length); }
std::uint32_t BstrLength(TavBSTR text) { return TavSysStringLen(text); }

}  // namespace popreg
