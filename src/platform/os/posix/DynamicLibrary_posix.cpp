#include <dlfcn.h>

#include "platform/Error.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/os/NativePath.h"

namespace tav::os {

void LibraryTraits::Close(pointer handle) noexcept { dlclose(handle); }

void* ReferenceOwnModule() noexcept {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ReferenceOwnModule), &info) == 0 || info.dli_fname == nullptr) return nullptr;
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

DynamicLibrary::DynamicLibrary(const std::string& name) : handle_(dlopen(ToNativePath(name).c_str(), RTLD_NOW | RTLD_LOCAL)), name_(name) {
    if (!handle_) {
        const char* why = dlerror();
        throw ClientLibraryError("Cannot load " + name + (why ? std::string(": ") + why : std::string()));
    }
}

void* DynamicLibrary::Symbol(const char* name) const { return handle_ ? dlsym(handle_.get(), name) : nullptr; }

}  // namespace tav::os
