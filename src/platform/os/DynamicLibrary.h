#pragma once
// A library loaded at run time, released with its owner.
#include <string>

#include "platform/UniqueHandle.h"

namespace tav::os {

struct LibraryTraits {
    using pointer = void*;
    static constexpr pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer handle) noexcept;  // dlclose or FreeLibrary
};

// A reference of the loader's own to the module this code is in, or nullptr (the program itself,
// which is never unloaded). Given back with LibraryTraits::Close; never given back, it keeps the
// module loaded to the end of the process.
void* ReferenceOwnModule() noexcept;

class DynamicLibrary {
public:
    // name is a file name or a path in the library's text (Windows-1251). Raises
    // tav::ClientLibraryError naming the library when it cannot be loaded.
    explicit DynamicLibrary(const std::string& name);

    // nullptr when the library lacks the symbol.
    void* Symbol(const char* name) const;
    const std::string& Name() const { return name_; }
    // The loader's own handle (dlopen's, or the HMODULE), for asking the loader about the module.
    void* Handle() const { return handle_.get(); }
    // The library stays loaded to the end of the process, whatever becomes of this object.
    void Keep() noexcept { (void)handle_.release(); }

private:
    UniqueHandle<LibraryTraits> handle_;
    std::string name_;
};

}  // namespace tav::os
