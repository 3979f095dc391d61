#pragma once
// The built library copied into a deployment folder and loaded from there, as a host loads it.
#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "TavSearchCorresp.h"
#include "support/TestSupport.h"

namespace tavtest {

class HostLibrary {
public:
    explicit HostLibrary(const std::filesystem::path& folder) {
        path_ = folder / "libTavSearchCorresp.so";
        std::filesystem::copy_file(TAV_LIBRARY_PATH, path_, std::filesystem::copy_options::overwrite_existing);
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) throw std::runtime_error(dlerror());
        init = reinterpret_cast<decltype(init)>(dlsym(handle_, "InitSearchDLL"));
        deinit = reinterpret_cast<decltype(deinit)>(dlsym(handle_, "DeinitSearchDLL"));
        search = reinterpret_cast<decltype(search)>(dlsym(handle_, "SearchCorespondent"));
        choose = reinterpret_cast<decltype(choose)>(dlsym(handle_, "ChooseCorespondent"));
    }
    ~HostLibrary() {
        if (handle_) dlclose(handle_);
    }
    HostLibrary(const HostLibrary&) = delete;
    HostLibrary& operator=(const HostLibrary&) = delete;

    void* handle() const { return handle_; }
    uint8_t Search(const char* sources, const char* id, GuardedBuffers& b) { return Call(search, sources, id, b); }
    uint8_t Choose(const char* sources, const char* id, GuardedBuffers& b) { return Call(choose, sources, id, b); }

    decltype(&::InitSearchDLL) init = nullptr;
    decltype(&::DeinitSearchDLL) deinit = nullptr;
    decltype(&::SearchCorespondent) search = nullptr;
    decltype(&::ChooseCorespondent) choose = nullptr;

private:
    static uint8_t Call(decltype(&::SearchCorespondent) fn, const char* sources, const char* id, GuardedBuffers& b) {
        auto p = b.pointers();
        return fn(sources, id, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
    }
    std::filesystem::path path_;
    void* handle_ = nullptr;
};

}  // namespace tavtest
