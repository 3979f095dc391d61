// What a search leaves running when it returns, on Linux: the library unloaded with dlclose
// meanwhile does not crash (DatabaseDeployments.h).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "integration/DatabaseDeployments.h"
#include "integration/HostLibrary.h"
#include "integration/SampleRegisters.h"
#include "record/CorrespondentRecord.h"
#include "support/SilentServer.h"
#include "support/TestSupport.h"

using namespace tav::literals;
using namespace tav::record;

namespace tavtest {
namespace {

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
