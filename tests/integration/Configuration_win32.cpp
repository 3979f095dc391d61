// TavCfg.ini that another program holds locked (Configuration.h); and tavsearch.exe with an
// unreadable configuration, and given a Cyrillic key on a Windows whose ANSI code page is not 1251.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/pwdconsts.h"
#include "integration/Configuration.h"
#include "integration/Program_win32.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/os/FileContent.h"
#include "platform/os/NativePath.h"
#include "support/TestSupport.h"

using namespace tav::literals;

namespace tavtest {
namespace {

TEST_F(Configuration, AFileAnotherProgramHoldsLockedLeavesThePopulationRegisterAnswering) {
    dir_.Write("TavCfg.ini", Settings());
    // Held as an editor that shares nothing holds it.
    win32::KernelHandle lock(
        CreateFileA(ConfigPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(lock.get(), INVALID_HANDLE_VALUE);
    // The system's own words for a sharing violation, as the library reads them.
    const tav::os::FileContent held = tav::os::ReadWholeFile(ConfigPath());
    ASSERT_FALSE(held.bytes);
    ExpectUnreadable(held.reason);
}

TEST(TavsearchOnWindows, DoctorNamesWhyTheConfigurationCannotBeRead) {
    TempDir dir;
    std::filesystem::copy_file(TAV_LIBRARY_PATH, dir.path() / "TavSearchCorresp.dll");
    std::filesystem::copy_file(TAV_TAVSEARCH_PATH, dir.path() / "tavsearch.exe");
    std::filesystem::create_directory(dir.path() / "TavCfg.ini");
    const auto run = win32::RunProgram(L"\"" + (dir.path() / "tavsearch.exe").wstring() + L"\" doctor --sources 4",
                                       dir.path().wstring());
    EXPECT_EQ(run.status, 1u) << run.output;
    EXPECT_NE(run.output.find("PROBLEM configuration " + dir.dirWithSeparator() + "TavCfg.ini cannot be read: is a directory"),
              std::string::npos)
        << run.output;
}

// The value the Linux tool and the library's own encoder give, whatever the ANSI code page.
TEST(TavsearchOnWindows, EncodeCredentialTakesACyrillicKeyFromTheWideCommandLine) {
    // The narrow command line of this process goes through a code page without Cyrillic.
    if (GetACP() == 1251) GTEST_SKIP() << "the ANSI code page is 1251 here";
    TempDir dir;
    std::filesystem::copy_file(TAV_TAVSEARCH_PATH, dir.path() / "tavsearch.exe");
    const std::wstring exe = L"\"" + (dir.path() / "tavsearch.exe").wstring() + L"\"";
    const auto run = win32::RunProgram(exe + L" encode-credential --key " + tav::os::ToNativePath(u8"Община-2026"_cp) + L" --text SYSDBA",
                                       dir.path().wstring());
    EXPECT_EQ(run.status, 0u) << run.output;
    std::string out = run.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    EXPECT_EQ(out, tav::db::EncodeCredential(u8"Община-2026"_cp, "SYSDBA")) << "ANSI code page " << GetACP();
    EXPECT_EQ(tav::db::DecodeCredential(u8"Община-2026"_cp, out), "SYSDBA");

    const auto refused = win32::RunProgram(exe + L" encode-credential --key \x4E2D --text SYSDBA", dir.path().wstring());
    EXPECT_EQ(refused.status, 2u) << refused.output;
    EXPECT_NE(refused.output.find("holds a character that Windows-1251 cannot hold"), std::string::npos)
        << refused.output;
}

}  // namespace
}  // namespace tavtest
