// The deployments of several databases per source through the library loaded with dlopen, the
// user's message boxes and results window read on Qt's offscreen platform; and what a search
// leaves running when it returns: DeinitSearchDLL waits for it, an unload does not crash.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "integration/DatabaseDeployments.h"
#include "integration/HostLibrary.h"
#include "integration/SampleRegisters.h"
#include "integration/Screen.h"
#include "record/CorrespondentRecord.h"
#include "support/SilentServer.h"
#include "support/TestSupport.h"
#include "tools/common/DbfTables.h"

using namespace tav::literals;
using namespace tav::record;

namespace tavtest {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class DatabaseDeployments : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dbs_.Start(); }
    static void TearDownTestSuite() { dbs_.Stop(); }
    void SetUp() override {
        TAV_REQUIRE_SUITE_SERVER(dbs_.server);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        dir_.Write("RBR.DBF", dbf::Table(dbf::Register(), {{{Person, "", std::string(u8"Мария Петрова"_cp),
                                                              std::string(u8"София"_cp), "", "", "", "1000"}}}));
    }

    static inline DeploymentDatabases dbs_;
    TempDir dir_;
};

TEST_F(DatabaseDeployments, AskedAtOnceTheyAnswerAsOneAfterTheOther) {
    ExpectEveryDeploymentAsTheSerialWalk(dbs_, dir_.dirWithSeparator(), [&](const std::string& config, const DeploymentCase& c,
                                                                              SilentServer& silent) {
        dir_.Write("TavCfg.ini", config);
        HostLibrary lib(dir_.path());
        EXPECT_EQ(lib.init(0, 0), 1);
        GuardedBuffers b;
        Screen screen;
        Watch(screen, PressEnter);
        const auto start = Clock::now();
        Outcome o;
        o.result = c.choose ? lib.Choose(c.sources, Person, b) : lib.Search(c.sources, Person, b);
        o.seconds = SecondsSince(start);
        for (const QString& m : screen.messages) o.messages.push_back(m.toStdString());
        for (const QString& n : screen.names) o.rows.push_back(n.toStdString());
        o.name = b.text(COR_NAME);
        EXPECT_TRUE(b.guardsIntact());
        silent.Hangup();
        lib.deinit();
        return o;
    });
}

// A hit in the first database, a hung one after it: the call returns while that one still waits.
class LeftRunning : public DatabaseDeployments {
protected:
    void Deploy() { SearchLeavingWorkRunning(dbs_, dir_, silent_, lib_); }
    SilentServer silent_;
    std::unique_ptr<HostLibrary> lib_;
};

TEST_F(LeftRunning, DeinitWaitsUntilTheHungAttachmentIsGivenUp) {
    Deploy();
    ExpectDeinitWaitsForTheHungAttachment(*lib_, silent_);
    lib_.reset();
}

TEST_F(LeftRunning, UnloadWithoutDeinitLetsTheThreadEndInLoadedCode) {
#if defined(__SANITIZE_ADDRESS__)
    // This host leaves the library (and the toolkit its fonts) to the end of the process on
    // purpose; what that leaves is not a leak of the library's.
    __lsan_disable();
#endif
    Deploy();
    lib_.reset();  // dlclose while the thread still waits on the server
    ASSERT_TRUE(Eventually([&] { return silent_.Closed() == 1; }, std::chrono::seconds(15)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the thread's own exit
    // Still here, and a fresh load searches (from another folder: the file the thread ran in is
    // not written over while the loader may still map it).
    TempDir other;
    other.Write("TavCfg.ini", dbs_.Config({"", {Db::Miss}, "1", false, 3, 0, {}, true}, dir_.dirWithSeparator(),
                                          silent_, 16));
    HostLibrary again(other.path());
    ASSERT_EQ(again.init(0, 0), 1);
    GuardedBuffers b;
    EXPECT_EQ(again.Search("4", Person, b), 1);
    again.deinit();
}

}  // namespace
}  // namespace tavtest
