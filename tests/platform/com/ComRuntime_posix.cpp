#include <dlfcn.h>

#include <gtest/gtest.h>

#include "lbd/PersInfoLib_TLB.h"
#include "lbd/PopRegTestServer.h"
#include "platform/com/Com.h"
#include "support/TestSupport.h"

using namespace tav::com;
using tav::lbd::CLASS_PersonInfo;
using tav::lbd::IID_IPersonInfo;

namespace {

bool ServerLoaded() {
    void* h = dlopen(tavtest::PopRegServerPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) dlclose(h);
    return h != nullptr;
}

// Restores an environment variable when the test ends.
class EnvScope {
public:
    explicit EnvScope(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvScope() {
        if (old_.empty())
            ::unsetenv(name_);
        else
            ::setenv(name_, old_.c_str(), 1);
    }

private:
    const char* name_;
    std::string old_;
};

TEST(ComRuntime, ServerStaysLoadedWhileItsObjectLivesAndGoesWithTheLastReference) {
    tavtest::PopRegServer server;
    ASSERT_FALSE(ServerLoaded());
    ComPtr<IUnknown> object;
    ASSERT_EQ(CoCreateInstance(CLASS_PersonInfo, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()), S_OK);
    EXPECT_TRUE(ServerLoaded());
    HRESULT hr = E_FAIL;
    auto info = object.As<tav::lbd::IPersonInfo>(IID_IPersonInfo, &hr);
    ASSERT_EQ(hr, S_OK);
    object.reset();
    EXPECT_TRUE(ServerLoaded());
    EXPECT_EQ(tavtest::PopRegServer::ObjectCount(), 1);
    info.reset();
    EXPECT_FALSE(ServerLoaded());
}

TEST(ComRuntime, RefusedObjectLeavesNothingLoaded) {
    tavtest::PopRegServer server;
    server.RefuseObjects();
    void* object = nullptr;
    EXPECT_TRUE(Failed(CoCreateInstance(CLASS_PersonInfo, nullptr, 5, IID_IUnknown, &object)));
    EXPECT_EQ(object, nullptr);
    EXPECT_FALSE(ServerLoaded());
}

TEST(ComRuntime, MissingOrForeignServerModuleIsAFailingStatus) {
    EnvScope keep("TAV_COM_REGISTRY");
    tavtest::TempDir dir;
    ::setenv("TAV_COM_REGISTRY", (dir.path() / "reg.ini").c_str(), 1);
    const CLSID clsid = CLASS_PersonInfo;
    struct Case {
        std::string module;
        HRESULT status;
    };
    const Case cases[] = {
        {(dir.path() / "missing.so").string(), CO_E_DLLNOTFOUND},
        {dir.Write("garbage.so", "not an ELF file").string(), CO_E_DLLNOTFOUND},
        {TAV_LIBRARY_PATH, CO_E_ERRORINDLL},  // a real shared object without DllGetClassObject
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        ASSERT_EQ(RegisterInprocServer("Tav.Test", clsid, c.module), S_OK);
        CLSID found{};
        ASSERT_EQ(CLSIDFromProgID(u"Tav.Test", &found), S_OK);
        EXPECT_TRUE(found == clsid);
        void* object = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(CoCreateInstance(found, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), c.status);
        EXPECT_EQ(object, nullptr);
    }
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
}

TEST(ComRuntime, RegistryFileLocation) {
    EnvScope a("TAV_COM_REGISTRY"), b("XDG_CONFIG_HOME"), c("HOME");
    tavtest::TempDir dir;
    const std::string home = (dir.path() / "home").string();
    const std::string xdg = (dir.path() / "xdg").string();
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("TAV_COM_REGISTRY");
    ASSERT_EQ(RegisterInprocServer("Tav.Test", CLASS_PersonInfo, "/x.so"), S_OK);
    EXPECT_TRUE(std::filesystem::exists(home + "/.config/tavsearch/com-registry.ini"));
    ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    ASSERT_EQ(RegisterInprocServer("Tav.Test", CLASS_PersonInfo, "/x.so"), S_OK);
    EXPECT_TRUE(std::filesystem::exists(xdg + "/tavsearch/com-registry.ini"));
    const std::string file = (dir.path() / "own.ini").string();
    ::setenv("TAV_COM_REGISTRY", file.c_str(), 1);
    ASSERT_EQ(RegisterInprocServer("Tav.Test", CLASS_PersonInfo, "/x.so"), S_OK);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(ComRuntime, RegistrationReplacesItsOwnEntriesAndKeepsTheOthers) {
    EnvScope keep("TAV_COM_REGISTRY");
    tavtest::TempDir dir;
    const auto file = dir.path() / "reg.ini";
    ::setenv("TAV_COM_REGISTRY", file.c_str(), 1);
    const CLSID other = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_EQ(RegisterInprocServer("Other.Class", other, "/other.so"), S_OK);
    ASSERT_EQ(RegisterInprocServer("PopReg.PersonInfo", CLASS_PersonInfo, "/old.so"), S_OK);
    ASSERT_EQ(RegisterInprocServer("PopReg.PersonInfo", CLASS_PersonInfo, "/new.so"), S_OK);
    const std::string text = tavtest::ReadFile(file);
    EXPECT_EQ(text.find("/old.so"), std::string::npos);
    EXPECT_NE(text.find("InprocServer32=/new.so"), std::string::npos);
    ASSERT_EQ(UnregisterInprocServer("PopReg.PersonInfo", CLASS_PersonInfo), S_OK);
    CLSID found{};
    EXPECT_EQ(CLSIDFromProgID(u"PopReg.PersonInfo", &found), CO_E_CLASSSTRING);
    ASSERT_EQ(CLSIDFromProgID(u"Other.Class", &found), S_OK);
    EXPECT_TRUE(found == other);
    EXPECT_EQ(RegisterInprocServer("Bad]Name", other, "/x.so"), E_INVALIDARG);
    EXPECT_EQ(RegisterInprocServer("Bad", other, "/x.so\n[Injected]"), E_INVALIDARG);
}

TEST(ComRuntime, PopRegRegisterCommandRegistersAndUnregisters) {
    tavtest::PopRegServer server;  // registered through popreg-register
    CLSID found{};
    ASSERT_EQ(CLSIDFromProgID(u"PopReg.PersonInfo", &found), S_OK);
    EXPECT_TRUE(found == CLASS_PersonInfo);
    server.Unregister();
    EXPECT_EQ(CLSIDFromProgID(u"PopReg.PersonInfo", &found), CO_E_CLASSSTRING);
}

}  // namespace
