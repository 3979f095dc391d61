// What a search leaves running when it returns, on Linux: the library unloaded with dlclose
// meanwhile does not crash (DatabaseDeployments.h).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "integration/DatabaseDeployments.h"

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
    ExpectAFreshLoadSearches();
}

}  // namespace
}  // namespace tavtest
