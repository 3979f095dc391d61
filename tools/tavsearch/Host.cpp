#include "tools/tavsearch/Host.h"

#include <filesystem>

#include "TavVersion.h"
#include "platform/Error.h"
#include "platform/os/FileContent.h"
#include "platform/os/Paths.h"

namespace tavsearch {

std::string DefaultLibraryPath() {
    std::string exe = tav::os::ExecutablePath();
    std::size_t slash = exe.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
#ifdef _WIN32
    return dir + "TavSearchCorresp.dll";
#else
    // Beside the program in a deployment or a build tree; else where the package installs it.
    const std::string beside = dir + "libTavSearchCorresp.so";
    const std::string installed =
        (std::filesystem::path(dir) / TAV_LIBRARY_FROM_PROGRAM / "libTavSearchCorresp.so." TAV_SOVERSION)
            .lexically_normal()
            .string();
    if (!tav::os::FileExists(beside) && tav::os::FileExists(installed)) return installed;
    return beside;
#endif
}

namespace {
template <class Fn>
Fn Resolve(const tav::os::DynamicLibrary& lib, const char* name) {
    void* p = lib.Symbol(name);
    if (p == nullptr) throw tav::Error(lib.Name() + " does not export " + name);
    return reinterpret_cast<Fn>(p);
}
}  // namespace

LibraryHost::LibraryHost(const std::string& path)
    : path_(path.empty() ? DefaultLibraryPath() : path), lib_(path_) {
    Init = Resolve<decltype(Init)>(lib_, "InitSearchDLL");
    Deinit = Resolve<decltype(Deinit)>(lib_, "DeinitSearchDLL");
    Search = Resolve<decltype(Search)>(lib_, "SearchCorespondent");
    Choose = Resolve<decltype(Choose)>(lib_, "ChooseCorespondent");
}

}  // namespace tavsearch
