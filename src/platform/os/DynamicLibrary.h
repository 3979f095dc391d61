#pragma once
// A library loaded at run time, released with its owner.
#include <memory>
#include <string>

namespace tav::os {

class DynamicLibrary {
public:
    // Raises tav::ClientLibraryError naming the library when it cannot be loaded.
    explicit DynamicLibrary(const std::string& name);
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // nullptr when the library lacks the symbol.
    void* Symbol(const char* name) const;
    const std::string& Name() const { return name_; }

private:
    void* handle_ = nullptr;
    std::string name_;
};

}  // namespace tav::os
