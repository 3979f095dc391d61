#include <windows.h>
#include <oleauto.h>

#include <cstdio>

#include <string>

#include "Host.h"
#include "platform/com/Com.h"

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

namespace {
// The platform layer's registration code keeps the registry format in one place; the GUID
// crosses by its text form, so the server itself needs only the public header.
tav::com::CLSID Internal(const TavGUID& g) {
    tav::com::CLSID c{};
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    tav::com::GuidFromString(text, c);
    return c;
}
std::string Utf8(const std::filesystem::path& p) {
    auto s = p.u8string();
    return std::string(s.begin(), s.end());
}
}  // namespace

TavHRESULT Register(const char* progId, const TavGUID& clsid, const std::filesystem::path& module) {
    return tav::com::RegisterInprocServer(progId, Internal(clsid), Utf8(module));
}

TavHRESULT Unregister(const char* progId, const TavGUID& clsid) {
    return tav::com::UnregisterInprocServer(progId, Internal(clsid));
}

}  // namespace popreg
