// Registers the population register server in the class registry file, as regsvr32 does on
// Windows: loads the server and calls its DllRegisterServer (or DllUnregisterServer with -u).
//
//   popreg-register [-u] [path/to/popreg-server.so]
//
// Without a path it takes popreg-server.so beside itself, as the build tree and the demo hold
// them; the packages ship no server (it is the vendor's), so there it asks for the path. The
// registry file is the one that TAV_COM_REGISTRY names, else
// $XDG_CONFIG_HOME/tavsearch/com-registry.ini, else ~/.config/tavsearch/com-registry.ini.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/com/Com.h"

int main(int argc, char** argv) {
    bool unregister = false;
    std::string server;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0 || std::strcmp(argv[i], "--unregister") == 0)
            unregister = true;
        else if (server.empty() && argv[i][0] != '-')
            server = argv[i];
        else {
            std::fprintf(stderr, "usage: %s [-u] [server.so]\n", argv[0]);
            return 2;
        }
    }
    if (server.empty()) {
        std::error_code ec;
        auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        server = (ec ? std::filesystem::path(".") : self.parent_path()) / "popreg-server.so";
        if (!std::filesystem::exists(server, ec)) {
            std::fprintf(stderr,
                         "%s: no server named, and no %s beside this program: name the population register "
                         "server's module, as its vendor installed it (%s /path/to/server.so)\n",
                         argv[0], server.c_str(), argv[0]);
            return 2;
        }
    }
    server = std::filesystem::absolute(server).string();

    void* module = dlopen(server.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto call = reinterpret_cast<tav::com::DllRegisterServerFn>(dlsym(module, entry));
    int rc = 1;
    if (call == nullptr) {
        std::fprintf(stderr, "%s: no %s\n", server.c_str(), entry);
    } else {
        tav::com::HRESULT hr = call();
        if (tav::com::Succeeded(hr))
            rc = 0;
        else
            std::fprintf(stderr, "%s failed: 0x%08X\n", entry, static_cast<unsigned>(hr));
    }
    dlclose(module);
    return rc;
}
