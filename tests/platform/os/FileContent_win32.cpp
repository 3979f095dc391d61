// The Win32 platform layer where Windows shows what it does with its handles.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Error.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/os/Environment.h"
#include "platform/os/FileContent.h"
#include "platform/os/Paths.h"
#include "support/TestSupport.h"

namespace {

TEST(Win32Os, AppendLineClosesTheFileAfterEveryLine) {
    tavtest::TempDir dir;
    const std::string path = (dir.path() / "ZQ.log").string();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(tav::os::AppendLine(path, "line"));
    // Nobody else holds the file: it opens without any sharing.
    HANDLE exclusive = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(exclusive, INVALID_HANDLE_VALUE);
    if (exclusive != INVALID_HANDLE_VALUE) CloseHandle(exclusive);
    EXPECT_EQ(tavtest::ReadFile(path), "line\r\nline\r\nline\r\n");
}

TEST(Win32Os, AppendLineFailsWhileAnotherWriterHoldsTheFile) {
    tavtest::TempDir dir;
    const std::string path = (dir.path() / "ZQ.log").string();
    ASSERT_TRUE(tav::os::AppendLine(path, "before"));
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(tav::os::AppendLine(path, "lost"));
    CloseHandle(writer);
    EXPECT_TRUE(tav::os::AppendLine(path, "after"));
    EXPECT_EQ(tavtest::ReadFile(path), "before\r\nafter\r\n");
}

TEST(Win32Os, ModuleDirectoryIsTheFolderOfTheModuleHoldingTheCode) {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // The core is linked into this program, so its module is the program here (the DLL in a host).
    EXPECT_EQ(tav::os::ModuleDirectory(), std::filesystem::path(exe).parent_path().string() + "\\");
}

TEST(Win32Os, EnvironmentVariablesAreTheProcesses) {
    SetEnvironmentVariableA("TAV_TEST_VALUE", "abc");
    EXPECT_EQ(tav::os::GetEnv("TAV_TEST_VALUE"), std::optional<std::string>("abc"));
    SetEnvironmentVariableA("TAV_TEST_VALUE", "");
    EXPECT_EQ(tav::os::GetEnv("TAV_TEST_VALUE"), std::optional<std::string>(""));
    SetEnvironmentVariableA("TAV_TEST_VALUE", nullptr);
    EXPECT_FALSE(tav::os::GetEnv("TAV_TEST_VALUE").has_value());
}

TEST(Win32DynamicLibrary, LoadsResolvesAndFreesTheLibrary) {
    // The product's own DLL: no one else in this program loads it.
    const std::string path = TAV_LIBRARY_PATH;
    const std::string name = std::filesystem::path(path).filename().string();
    ASSERT_EQ(GetModuleHandleA(name.c_str()), nullptr) << "loaded before the test";
    {
        tav::os::DynamicLibrary lib(path);
        EXPECT_NE(GetModuleHandleA(name.c_str()), nullptr);
        EXPECT_NE(lib.Symbol("InitSearchDLL"), nullptr);
        EXPECT_EQ(lib.Symbol("NoSuchFunction"), nullptr);
        tav::os::DynamicLibrary moved(std::move(lib));
        EXPECT_NE(moved.Symbol("InitSearchDLL"), nullptr);
        EXPECT_EQ(lib.Symbol("InitSearchDLL"), nullptr);
    }
    EXPECT_EQ(GetModuleHandleA(name.c_str()), nullptr);
}

TEST(Win32DynamicLibrary, MissingLibraryRaisesWithItsName) {
    try {
        tav::os::DynamicLibrary lib("tav-no-such-client.dll");
        FAIL() << "loaded";
    } catch (const tav::ClientLibraryError& e) {
        EXPECT_NE(std::string(e.what()).find("tav-no-such-client.dll"), std::string::npos) << e.what();
    }
}

}  // namespace
