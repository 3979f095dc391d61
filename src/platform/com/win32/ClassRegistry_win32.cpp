#include "platform/com/Com.h"

#include <windows.h>

#include <optional>
#include <string>

// Classes go to HKLM\Software\Classes, the store that HKEY_CLASSES_ROOT reads on every
// system; wine does not read the per-user classes.
namespace tav::com {
namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

const wchar_t* const ClassesRoot = L"Software\\Classes\\";

struct KeyTraits {
    using pointer = HKEY;
    static constexpr pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer key) noexcept { ::RegCloseKey(key); }
};
using UniqueKey = UniqueHandle<KeyTraits>;

LONG SetValue(const std::wstring& subKey, const wchar_t* name, const std::wstring& value) {
    UniqueKey key;
    LONG rc = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (ClassesRoot + subKey).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                nullptr, key.put(), nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    return ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LONG DeleteTree(const std::wstring& subKey) {
    LONG rc = ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (ClassesRoot + subKey).c_str());
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

}  // namespace

HRESULT RegisterInprocServer(const std::string& progId, const CLSID& clsid, const std::string& modulePath) {
    if (progId.empty() || modulePath.empty()) return E_INVALIDARG;
    const std::wstring prog = Wide(progId);
    const std::wstring cls = L"CLSID\\" + Wide(GuidToString(clsid));
    const std::wstring id = Wide(GuidToString(clsid));
    LONG rc = SetValue(prog, nullptr, prog);
    if (rc == ERROR_SUCCESS) rc = SetValue(prog + L"\\CLSID", nullptr, id);
    if (rc == ERROR_SUCCESS) rc = SetValue(cls, nullptr, prog);
    if (rc == ERROR_SUCCESS) rc = SetValue(cls + L"\\ProgID", nullptr, prog);
    if (rc == ERROR_SUCCESS) rc = SetValue(cls + L"\\InprocServer32", nullptr, Wide(modulePath));
    if (rc == ERROR_SUCCESS) rc = SetValue(cls + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

HRESULT UnregisterInprocServer(const std::string& progId, const CLSID& clsid) {
    if (progId.empty()) return E_INVALIDARG;
    LONG rc = DeleteTree(Wide(progId));
    LONG rc2 = DeleteTree(L"CLSID\\" + Wide(GuidToString(clsid)));
    if (rc == ERROR_SUCCESS) rc = rc2;
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

// A 32-bit process reads the 32-bit view of the classes; a server registered by a 64-bit regsvr32
// lies in the other one.
std::string RegistrationPlaces(const std::string& progId) {
    auto read = [](const std::wstring& subKey, REGSAM view) -> std::optional<std::wstring> {
        UniqueKey key;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (ClassesRoot + subKey).c_str(), 0, KEY_QUERY_VALUE | view, key.put()) !=
            ERROR_SUCCESS)
            return std::nullopt;
        wchar_t value[1024] = {};
        DWORD size = sizeof value - sizeof(wchar_t), type = 0;
        if (::RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            return std::nullopt;
        return std::wstring(value);
    };
    const std::wstring prog = Wide(progId);
    if (read(prog + L"\\CLSID", KEY_WOW64_32KEY)) return {};
    const auto clsid = read(prog + L"\\CLSID", KEY_WOW64_64KEY);
    if (!clsid) return {};
    const auto server = read(L"CLSID\\" + *clsid + L"\\InprocServer32", KEY_WOW64_64KEY);
    auto narrow = [](const std::wstring& w) {
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
        std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
        if (n > 0)
            ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
        return out;
    };
    return progId + " is registered for 64-bit programs only" + (server ? " (module " + narrow(*server) + ")" : "") +
           ", which this 32-bit library does not read";
}

}  // namespace tav::com
