// A host that ends while the library is at work: it loads the client's stand-in (ClientEnd.c)
// first, as a fresh process, then the library, binds it, searches and ends.
//   ending-host CLIENT LIBRARY thread|unload NUMBER
// thread: the search runs on another thread and the process ends 0.3 s after it began; unload:
// the search returns, the library is unloaded without DeinitSearchDLL and the process ends.
#include <dlfcn.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "TavSearchCorresp.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    if (dlopen(argv[1], RTLD_NOW) == nullptr) return 3;
    void* lib = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return 4;
    auto init = reinterpret_cast<decltype(&InitSearchDLL)>(dlsym(lib, "InitSearchDLL"));
    auto search = reinterpret_cast<decltype(&SearchCorespondent)>(dlsym(lib, "SearchCorespondent"));
    if (init == nullptr || search == nullptr || init(0, 0) != 1) return 5;
    const std::string number = argv[4];
    auto ask = [search, number] {
        std::array<std::array<char, 256>, 11> b{};  // wider than every field
        return search("1", number.c_str(), b[0].data(), b[1].data(), b[2].data(), b[3].data(), b[4].data(),
                      b[5].data(), b[6].data(), b[7].data(), b[8].data(), b[9].data(), b[10].data());
    };
    if (std::string(argv[3]) == "unload") {
        if (ask() != 1) return 6;
        dlclose(lib);
    } else {
        std::thread([ask] { (void)ask(); }).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::exit(0);
}
