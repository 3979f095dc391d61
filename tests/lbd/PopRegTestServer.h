#pragma once
// The real population register server (tools/popreg-server) registered for a test, with a data
// file of the test's own. On Linux each fixture has its own class registry file (registered by
// the popreg-register command); on Windows the server is registered with regsvr32 in the
// system's registry, once per program, and unregistered when the program ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/com/Com.h"
#include "platform/os/DynamicLibrary.h"
#include "support/TestSupport.h"

namespace tavtest {

#if defined(_WIN32)
inline void SetEnv(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }
inline void UnsetEnv(const char* name) { _putenv_s(name, ""); }
// The build's paths are Unix paths; wine shows the Unix root as drive Z:.
inline std::string PopRegServerPath() {
    std::string p = std::string("Z:") + TAV_POPREG_SERVER_PATH;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}
inline int RunRegsvr32(bool unregister) {
    std::string cmd = std::string("regsvr32 /s ") + (unregister ? "/u " : "") + "\"" + PopRegServerPath() + "\"";
    return std::system(cmd.c_str());
}
struct PopRegRegistration {
    bool registered = false;
    ~PopRegRegistration() {
        if (registered) RunRegsvr32(true);
    }
};
inline PopRegRegistration& Registration() {
    static PopRegRegistration r;
    return r;
}
inline void RegisterPopReg(const TempDir&) {
    if (!Registration().registered) {
        ASSERT_EQ(RunRegsvr32(false), 0) << "regsvr32 " << PopRegServerPath();
        Registration().registered = true;
    }
}
inline void UnregisterPopReg() {
    ASSERT_EQ(RunRegsvr32(true), 0);
    Registration().registered = false;
}
inline void EndRegistration() {}
#else
inline void SetEnv(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
inline void UnsetEnv(const char* name) { ::unsetenv(name); }
inline std::string PopRegServerPath() { return TAV_POPREG_SERVER_PATH; }
inline std::string PopRegRegisterCommand() {
    return (std::filesystem::path(TAV_POPREG_SERVER_PATH).parent_path() / "popreg-register").string();
}
inline void RegisterPopReg(const TempDir& dir) {
    SetEnv("TAV_COM_REGISTRY", (dir.path() / "com-registry.ini").string());
    std::string cmd = "\"" + PopRegRegisterCommand() + "\" \"" + PopRegServerPath() + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}
inline void UnregisterPopReg() {
    std::string cmd = "\"" + PopRegRegisterCommand() + "\" -u \"" + PopRegServerPath() + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}
// Never the user's own registry file: the next test finds no class at all.
inline void EndRegistration() { SetEnv("TAV_COM_REGISTRY", "/nonexistent/com-registry.ini"); }
#endif

class PopRegServer {
public:
    PopRegServer() {
        UnsetEnv("POPREG_REFUSE_OBJECT");
        UnsetEnv("POPREG_NO_PERSONINFO");
        SetEnv("POPREG_DATA", (dir_.path() / "people.txt").string());
        WriteData("");
        RegisterPopReg(dir_);
    }
    ~PopRegServer() {
        UnsetEnv("POPREG_REFUSE_OBJECT");
        UnsetEnv("POPREG_NO_PERSONINFO");
        UnsetEnv("POPREG_DATA");
        EndRegistration();
    }
    PopRegServer(const PopRegServer&) = delete;
    PopRegServer& operator=(const PopRegServer&) = delete;

    void WriteData(std::string_view utf8) { dir_.Write("people.txt", utf8); }
    void Unregister() { UnregisterPopReg(); }
    void RefuseObjects() { SetEnv("POPREG_REFUSE_OBJECT", "1"); }
    void WithoutPersonInfo() { SetEnv("POPREG_NO_PERSONINFO", "1"); }

    // Live objects of the server, asked through the server module itself.
    static long ObjectCount() {
        tav::os::DynamicLibrary server(PopRegServerPath());
        using CountFn = long(TAV_COM_CALL*)();
        auto count = reinterpret_cast<CountFn>(server.Symbol("PopRegObjectCount"));
        return count ? count() : -1;
    }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    tav::com::ComApartment apartment_;
};

}  // namespace tavtest
