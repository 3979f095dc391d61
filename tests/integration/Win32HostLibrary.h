/*
 * The constructor copies the library, loads the copy and looks up its four exports by name; it
 * throws std::runtime_error when the load or a lookup fails, so a finished object has all four
 * function pointers set. Search and Choose pass through Call, which spreads one GuardedBuffers
 * over the eleven output parameters, while tests call init and deinit directly through the
 * pointers. The destructor unloads the module, so no pointer may be called after the object is
 * gone.
 */
#pragma once
// The built DLL copied into a deployment folder and loaded from there, as a Windows host loads it.
#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "TavSearchCorresp.h"
#include "support/TestSupport.h"

namespace tavtest {

class Win32HostLibrary {
public:
    explicit Win32HostLibrary(const std::filesystem::path& folder) : path_(folder / "TavSearchCorresp.dll") {
        // Overwriting lets a test deploy into the same folder again, but only once the earlier
        // copy is unloaded: Windows refuses to replace a DLL that is still mapped.
        std::filesystem::copy_file(TAV_LIBRARY_PATH, path_, std::filesystem::copy_options::overwrite_existing);
        module_ = LoadLibraryA(path_.string().c_str());
        if (module_ == nullptr) throw std::runtime_error("LoadLibrary failed: " + std::to_string(GetLastError()));
        init = Find<decltype(init)>("InitSearchDLL");
        deinit = Find<decltype(deinit)>("DeinitSearchDLL");
        search = Find<decltype(search)>("SearchCorespondent");
        choose = Find<decltype(choose)>("ChooseCorespondent");
    }
    ~Win32HostLibrary() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    Win32HostLibrary(const Win32HostLibrary&) = delete;
    Win32HostLibrary& operator=(const Win32HostLibrary&) = delete;

    HMODULE module() const { return module_; }
    const std::filesystem::path& path() const { return path_; }
    uint8_t Search(const char* sources, const char* id, GuardedBuffers& b) { return Call(search, sources, id, b); }
    uint8_t Choose(const char* sources, const char* id, GuardedBuffers& b) { return Call(choose, sources, id, b); }

    // The declarations of the public header, so a mismatch of calling convention shows here.
    decltype(&::InitSearchDLL) init = nullptr;
    decltype(&::DeinitSearchDLL) deinit = nullptr;
    decltype(&::SearchCorespondent) search = nullptr;
    decltype(&::ChooseCorespondent) choose = nullptr;

private:
    template <class F>
    F Find(const char* name) {
        auto* p = GetProcAddress(module_, name);
        if (p == nullptr) throw std::runtime_error(std::string("no export ") + name);
        return reinterpret_cast<F>(reinterpret_cast<void*>(p));
    }
    // Serves both exports because they have the same function type; if their declarations drifted
    // apart, passing choose here would no longer compile.
    static uint8_t Call(decltype(&::SearchCorespondent) fn, const char* sources, const char* id, GuardedBuffers& b) {
        auto p = b.pointers();
        return fn(sources, id, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
    }

    std::filesystem::path path_;
    HMODULE module_ = nullptr;
};

}  // namespace tavtest
