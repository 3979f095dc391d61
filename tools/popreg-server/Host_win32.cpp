#include <windows.h>
#include <oleauto.h>

#include <string>

#include "Host.h"

namespace {
HMODULE g_module = nullptr;

std::optional<std::wstring> Env(const char* name) {
    std::wstring wide(name, name + std::char_traits<char>::length(name));
    DWORD n = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring value(n, L'\0');
    n = ::GetEnvironmentVariableW(wide.c_str(), value.data(), n);
    value.resize(n);
    if (value.empty()) return std::nullopt;
    return value;
}
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        ::DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

namespace popreg {

std::filesystem::path ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(g_module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::optional<std::filesystem::path> EnvPath(const char* name) {
    auto v = Env(name);
    if (!v) return std::nullopt;
    return std::filesystem::path(*v);
}

bool EnvFlag(const char* name) {
    auto v = Env(name);
    return v && *v != L"0";
}

TavBSTR NewBstr(const char16_t* text, std::uint32_t length) {
    return reinterpret_cast<TavBSTR>(::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text), length));
}
std::uint32_t BstrLength(TavBSTR text) { return ::SysStringLen(reinterpret_cast<BSTR>(text)); }

}  // namespace popreg
