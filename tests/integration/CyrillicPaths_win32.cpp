// Deployments in Cyrillic folders on Windows, under a system code page that is not 1251 (wine's
// default is 1252): the file system takes the folders through the wide calls, TavCfg.ini writes
// them in Windows-1251.
#include <windows.h>

#include <gtest/gtest.h>

#include "integration/CyrillicPaths.h"
#include "integration/Program_win32.h"
#include "platform/os/NativePath.h"
#include "support/Win32Driver.h"

namespace tavtest {
namespace {

using namespace cyrillic;
using tavtest::win32::DebugOutputCapture;
using tavtest::win32::MessageBoxWatcher;

class CyrillicPathsOnWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db_.Start("wincyrdocs", {DocumentsRow()}); }
    static void TearDownTestSuite() { db_.Stop(); }

    static inline DocumentsOnServer db_;
    TempDir dir_;
};

TEST_F(CyrillicPathsOnWindows, TheSystemCodePageIsNot1251) {
    // Else the ANSI calls would find the folders by chance and the cases below would prove nothing.
    EXPECT_NE(GetACP(), 1251u);
}

TEST_F(CyrillicPathsOnWindows, TaxesRegisterIsFoundThroughACyrillicDefDBDir) {
    ExpectTheRegisterFoundThroughACyrillicDefDBDir(dir_.path());
}

TEST_F(CyrillicPathsOnWindows, DatabaseIsFoundThroughACyrillicBaseName) {
    TAV_REQUIRE_SUITE_SERVER(db_.server);
    // The server's folder is a Linux path; this process reaches it on wine's drive of the root.
    DatabaseInCyrillicFolder moved(*db_.docs, *db_.server, fs::path("Z:" + db_.server->dir));
    WriteFile(dir_.path() / "TavCfg.ini",
              Common(RegisterFolder(dir_.path()), db_.server.get()) + DocumentsSection({moved.Location()}));
    HostLibrary lib(dir_.path());
    ASSERT_EQ(lib.init(0, 0), 1);
    MessageBoxWatcher boxes;
    ExpectThePersonFoundInTheDatabase(lib);
    lib.deinit();
    for (const auto& box : boxes.seen()) ADD_FAILURE() << std::string(box.text.begin(), box.text.end());
}

TEST_F(CyrillicPathsOnWindows, LibraryInACyrillicFolderReadsItsConfigurationAndLogsTheFolder) {
    const fs::path folder = ProgramFolder(dir_.path());
    HostLibrary lib(folder);
    ASSERT_EQ(lib.init(0, 0), 1);
    ExpectTheCompanyFound(lib);

    fs::remove(folder / "TavCfg.ini");
    MessageBoxWatcher boxes;
    DebugOutputCapture output;
    GuardedBuffers b;
    EXPECT_EQ(lib.Search("4", Company, b), 0);  // the taxes register logs the error
    EXPECT_EQ(lib.Search("1", Company, b), 0);  // the databases source lets it out: shown
    lib.deinit();
    EXPECT_TRUE(output.Contains(MissingConfigurationMessage(folder))) << output.lines().size();
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, tav::os::ToNativePath(MissingConfigurationMessage(folder)));
}

// Loaded by its wide name, as a host in such a folder loads it.
TEST_F(CyrillicPathsOnWindows, LibraryInAFolderThat1251CannotSpellFindsItsConfigurationByTheShortName) {
    const fs::path folder = dir_.path() / u8"Δεδομένα";
    fs::create_directories(folder);
    WriteFile(folder / "TavCfg.ini", Common(RegisterFolder(dir_.path()), nullptr));
    fs::copy_file(TAV_LIBRARY_PATH, folder / "TavSearchCorresp.dll");
    struct Module {
        HMODULE h;
        ~Module() { FreeLibrary(h); }
    } lib{LoadLibraryW((folder / "TavSearchCorresp.dll").c_str())};
    ASSERT_NE(lib.h, nullptr);
    auto init = reinterpret_cast<decltype(&::InitSearchDLL)>(reinterpret_cast<void*>(GetProcAddress(lib.h, "InitSearchDLL")));
    auto deinit = reinterpret_cast<decltype(&::DeinitSearchDLL)>(reinterpret_cast<void*>(GetProcAddress(lib.h, "DeinitSearchDLL")));
    auto search = reinterpret_cast<decltype(&::SearchCorespondent)>(reinterpret_cast<void*>(GetProcAddress(lib.h, "SearchCorespondent")));
    ASSERT_TRUE(init && deinit && search);
    ASSERT_EQ(init(0, 0), 1);
    GuardedBuffers b;
    auto p = b.pointers();
    EXPECT_EQ(search("4", Company, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]), 1);
    deinit();
    using namespace tav::literals;
    EXPECT_EQ(b.text(tav::record::COR_NAME), std::string(u8"Тракия ООД"_cp));
}

TEST_F(CyrillicPathsOnWindows, TavsearchInACyrillicFolderLoadsTheLibraryAndDoctorShowsTheFolder) {
    const fs::path folder = ProgramFolder(dir_.path(), "TavSearchCorresp.dll", "tavsearch.exe");
    const std::wstring program = L"\"" + (folder / "tavsearch.exe").wstring() + L"\"";
    const auto doctor = win32::RunProgram(program + L" doctor", folder.wstring());
    ExpectDoctorNamesTheFolder(doctor.output, folder, "TavSearchCorresp.dll");
    const auto found = win32::RunProgram(program + L" search --sources 4 --id " + tav::os::ToNativePath(Company), folder.wstring());
    EXPECT_EQ(found.status, 0u) << found.output;
    EXPECT_NE(found.output.find(reinterpret_cast<const char*>(u8"Тракия ООД")), std::string::npos) << found.output;
}

}  // namespace
}  // namespace tavtest
