// The deployments of several databases per source through the DLL loaded with LoadLibrary, the
// user's message boxes and results window read as a Windows user sees them; and what a search
// leaves running when it returns: DeinitSearchDLL waits for it, FreeLibrary does not crash.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "integration/DatabaseDeployments.h"
#include "integration/HostLibrary.h"
#include "integration/ResultsWindow_win32.h"
#include "integration/SampleRegisters.h"
#include "record/CorrespondentRecord.h"
#include "support/SilentServer.h"
#include "support/TestSupport.h"
#include "support/Win32Driver.h"

using namespace tav::literals;
using namespace tav::record;

namespace tavtest {
namespace {

using Clock = std::chrono::steady_clock;
using win32::Utf8;

class DatabaseDeploymentsOnWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dbs_.Start(); }
    static void TearDownTestSuite() { dbs_.Stop(); }
    void SetUp() override {
        TAV_REQUIRE_SUITE_SERVER(dbs_.server);
        dir_.Write("RBR.DBF", SampleTaxesRegister());
    }
    static inline DeploymentDatabases dbs_;
    TempDir dir_;
};

TEST_F(DatabaseDeploymentsOnWindows, AskedAtOnceTheyAnswerAsOneAfterTheOther) {
    ExpectEveryDeploymentAsTheSerialWalk(dbs_, dir_.dirWithSeparator(),
                                         [&](const std::string& config, const DeploymentCase& c, SilentServer& silent) {
        dir_.Write("TavCfg.ini", config);
        HostLibrary lib(dir_.path());
        EXPECT_EQ(lib.init(0, 0), 1);
        GuardedBuffers b;
        win32::MessageBoxWatcher boxes;
        searches::Shown window;
        searches::ResultsWindowReader reader(window, searches::Answer::Enter);
        const auto start = Clock::now();
        Outcome o;
        o.result = c.choose ? lib.Choose(c.sources, Person, b) : lib.Search(c.sources, Person, b);
        o.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        for (const auto& box : boxes.seen()) o.messages.push_back(Utf8(box.text));
        for (const auto& row : window.rows) o.rows.push_back(row.front());
        EXPECT_FALSE(reader.fellBack());
        o.name = b.text(COR_NAME);
        EXPECT_TRUE(b.guardsIntact());
        silent.Hangup();
        lib.deinit();
        return o;
    });
}

class LeftRunningOnWindows : public DatabaseDeploymentsOnWindows {
protected:
    void Deploy() { SearchLeavingWorkRunning(dbs_, dir_, silent_, lib_); }
    SilentServer silent_;
    std::unique_ptr<HostLibrary> lib_;
};

TEST_F(LeftRunningOnWindows, DeinitWaitsUntilTheHungAttachmentIsGivenUp) {
    Deploy();
    ExpectDeinitWaitsForTheHungAttachment(*lib_, silent_);
    lib_.reset();
}

TEST_F(LeftRunningOnWindows, FreeLibraryWithoutDeinitLetsTheThreadEndInLoadedCode) {
    Deploy();
    const std::wstring path = lib_->path().wstring();
    lib_.reset();  // FreeLibrary while the thread still waits on the server
    // The thread's own reference keeps the DLL loaded until it has ended.
    EXPECT_NE(GetModuleHandleW(path.c_str()), nullptr);
    ASSERT_TRUE(Eventually([&] { return silent_.Closed() == 1; }, std::chrono::seconds(15)));
    EXPECT_TRUE(Eventually([&] { return GetModuleHandleW(path.c_str()) == nullptr; }, std::chrono::seconds(10)));
    TempDir other;
    other.Write("RBR.DBF", SampleTaxesRegister());
    other.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + other.dirWithSeparator() + "\r\n");
    HostLibrary again(other.path());
    ASSERT_EQ(again.init(0, 0), 1);
    GuardedBuffers b;
    EXPECT_EQ(again.Search("4", Person, b), 1);
    again.deinit();
}

}  // namespace
}  // namespace tavtest
