#include <dlfcn.h>
#include <unistd.h>

#include "platform/os/NativePath.h"
#include "platform/os/Paths.h"

namespace tav::os {

std::string ModuleDirectory() {
    Dl_info info{};
    // Any address inside this library names its file, whichever executable loaded it.
    if (dladdr(reinterpret_cast<void*>(&ModuleDirectory), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string path = info.dli_fname;
    if (!path.empty() && path.front() != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr) path = std::string(cwd) + "/" + path;
    }
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : FromNativePath(path.substr(0, slash + 1));
}

std::string ExecutablePath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return FromNativePath(std::string(buf, static_cast<std::size_t>(n)));
}

std::string SystemRoot() { return "/"; }

}  // namespace tav::os
