// The built library loaded from disk and called the way a host calls it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "TavSearchCorresp.h"
#include "api/CorrespondentRecord.h"
#include "support/TestSupport.h"

namespace {

using InitFn = uint8_t (*)(uint32_t, uint32_t);
using DeinitFn = void (*)();
using SearchFn = uint8_t (*)(const char*, const char*, char*, char*, char*, char*, char*, char*, char*, char*,
                             char*, char*, char*);

// A copy of the library in a folder of its own, as a deployment holds it.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const std::filesystem::path& folder) {
        path_ = folder / "libTavSearchCorresp.so";
        std::filesystem::copy_file(TAV_LIBRARY_PATH, path_);
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) throw std::runtime_error(dlerror());
        init = reinterpret_cast<InitFn>(dlsym(handle_, "InitSearchDLL"));
        deinit = reinterpret_cast<DeinitFn>(dlsym(handle_, "DeinitSearchDLL"));
        search = reinterpret_cast<SearchFn>(dlsym(handle_, "SearchCorespondent"));
        choose = reinterpret_cast<SearchFn>(dlsym(handle_, "ChooseCorespondent"));
    }
    ~LoadedLibrary() {
        if (handle_) dlclose(handle_);
    }
    void* handle() const { return handle_; }
    InitFn init = nullptr;
    DeinitFn deinit = nullptr;
    SearchFn search = nullptr;
    SearchFn choose = nullptr;

private:
    std::filesystem::path path_;
    void* handle_ = nullptr;
};

uint8_t Call(SearchFn fn, const char* sources, const char* id, tavtest::GuardedBuffers& b) {
    auto p = b.pointers();
    return fn(sources, id, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
}

// Runs body in a child process and gives its exit status and what it wrote to standard error.
std::pair<int, std::string> InChild(const std::function<int()>& body) {
    int pipefd[2];
    if (pipe(pipefd) != 0) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        dup2(pipefd[1], STDERR_FILENO);
        _exit(body());
    }
    close(pipefd[1]);
    std::string err;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) err.append(buf, static_cast<std::size_t>(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), err};
}

TEST(Host, ExportsOnlyTheFourNames) {
    tavtest::TempDir dir;
    LoadedLibrary lib(dir.path());
    EXPECT_NE(lib.init, nullptr);
    EXPECT_NE(lib.deinit, nullptr);
    EXPECT_NE(lib.search, nullptr);
    EXPECT_NE(lib.choose, nullptr);
    for (const char* hidden : {"_ZN3tav3api10InitSearchEjj", "_ZN3tav3log10LogMessageESt17basic_string_viewIcSt11char_traitsIcEE"})
        EXPECT_EQ(dlsym(lib.handle(), hidden), nullptr) << hidden;
}

TEST(Host, LifecycleThroughTheExports) {
    tavtest::TempDir dir;
    dir.Write("TavCfg.ini", "[Common]\r\n");
    LoadedLibrary lib(dir.path());
    tavtest::GuardedBuffers b;
    // Loaded state: the searches answer false and touch nothing.
    EXPECT_EQ(Call(lib.search, "1245", "8001010000", b), 0);
    EXPECT_EQ(Call(lib.choose, "1245", "8001010000", b), 0);
    for (std::size_t f = 0; f < 11; ++f) EXPECT_TRUE(b.untouched(f));
    lib.deinit();
    lib.deinit();
    EXPECT_EQ(lib.init(0, 0), 1);
    EXPECT_EQ(lib.init(0, 0), 1);  // again, without Deinit: a fresh window
    EXPECT_EQ(Call(lib.search, "", "8001010000", b), 0);
    lib.deinit();
    EXPECT_EQ(Call(lib.search, "4", "8001010000", b), 0);
    for (std::size_t f = 0; f < 11; ++f) EXPECT_TRUE(b.untouched(f));
    EXPECT_TRUE(b.guardsIntact());
}

TEST(Host, WithoutADisplayInitSucceedsAndAChoiceLogsWhyItAnswersFalse) {
    tavtest::TempDir dir;
    dir.Write("TavCfg.ini", "[Common]\r\n");
    auto [status, err] = InChild([&] {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("TAV_DEBUG_OUTPUT", "stderr", 1);
        LoadedLibrary lib(dir.path());
        if (lib.init(0, 0) != 1) return 3;
        tavtest::GuardedBuffers b;
        if (Call(lib.choose, "", "1", b) != 0) return 4;
        lib.deinit();
        return 0;
    });
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
}

TEST(Host, ConfigurationIsReadBesideTheLibrary) {
    tavtest::TempDir dir;  // no TavCfg.ini here: the databases source lets the error out
    auto [status, err] = InChild([&] {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("DISPLAY");
        setenv("TAV_DEBUG_OUTPUT", "stderr", 1);
        LoadedLibrary lib(dir.path());
        if (lib.init(0, 0) != 1) return 3;
        tavtest::GuardedBuffers b;
        if (Call(lib.search, "1", "1", b) != 0) return 4;
        lib.deinit();
        return 0;
    });
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find((dir.path() / "TavCfg.ini").string() + " - \xcd\xe5 \xe5 \xed\xe0\xec\xe5\xf0\xe5\xed !"),
              std::string::npos)
        << err;
}

}  // namespace
