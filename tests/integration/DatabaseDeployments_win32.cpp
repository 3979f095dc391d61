// What a search leaves running when it returns, on Windows: FreeLibrary meanwhile does not crash,
// the thread's own reference keeps the DLL loaded until the thread has ended
// (DatabaseDeployments.h).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

TEST_F(LeftRunning, FreeLibraryWithoutDeinitLetsTheThreadEndInLoadedCode) {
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
