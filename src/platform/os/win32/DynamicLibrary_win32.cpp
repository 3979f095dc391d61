#include <windows.h>

#include "platform/Error.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/os/NativePath.h"
#include "platform/os/win32/SystemError.h"

namespace tav::os {
namespace {

HMODULE AsModule(void* handle) { return static_cast<HMODULE>(handle); }

}  // namespace

void LibraryTraits::Close(pointer handle) noexcept { FreeLibrary(AsModule(handle)); }

void* ReferenceOwnModule() noexcept {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ReferenceOwnModule), &module))
        return nullptr;
    return module;
}

DynamicLibrary::DynamicLibrary(const std::string& name) : name_(name) {
    // A missing library or dependency must not put up the system's error box inside the host.
    DWORD oldMode = 0;
    const bool modeSet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode) != 0;
    handle_.reset(LoadLibraryW(ToNativePath(name).c_str()));
    const DWORD error = GetLastError();
    if (modeSet) SetThreadErrorMode(oldMode, nullptr);
    if (!handle_) throw ClientLibraryError("Cannot load " + name + ": " + win32::SystemErrorText(error, name));
}

void* DynamicLibrary::Symbol(const char* name) const {
    return handle_ ? reinterpret_cast<void*>(GetProcAddress(AsModule(handle_.get()), name)) : nullptr;
}

}  // namespace tav::os
