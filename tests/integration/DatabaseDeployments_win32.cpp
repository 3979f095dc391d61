// What a search leaves running when it returns, on Windows: FreeLibrary meanwhile does not crash,
// the thread's own reference keeps the DLL loaded until the thread has ended
// (DatabaseDeployments.h).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "integration/DatabaseDeployments.h"

namespace tavtest {
namespace {

TEST_F(LeftRunning, FreeLibraryWithoutDeinitLetsTheThreadEndInLoadedCode) {
    Deploy();
    const std::wstring path = lib_->path().wstring();
    lib_.reset();  // FreeLibrary while the thread still waits on the server
    // The thread's own reference keeps the DLL loaded until it has ended.
    EXPECT_NE(GetModuleHandleW(path.c_str()), nullptr);
    ASSERT_TRUE(Eventually([&] { return silent_.Closed() == 1; }, std::chrono::seconds(15)));
    EXPECT_TRUE(Eventually([&] { return GetModuleHandleW(path.c_str()) == nullptr; }, std::chrono::seconds(10)));
    // The row's kept attachment was closed before the DLL left.
    EXPECT_EQ(fbtest::Monitor{*dbs_.server}.Attachments(*dbs_.hit), 0);
    ExpectAFreshLoadSearches();
}

}  // namespace
}  // namespace tavtest
