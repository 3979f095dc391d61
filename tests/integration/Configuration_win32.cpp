// TavCfg.ini as administrators leave it, on Windows: written in UTF-8 by an editor, or there but
// unreadable (a folder of that name, a file another program holds locked); and tavsearch.exe
// given a Cyrillic key on a Windows whose ANSI code page is not 1251.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/pwdconsts.h"
#include "integration/Deployment.h"
#include "integration/HostLibrary.h"
#include "integration/Program_win32.h"
#include "integration/SampleRegisters.h"
#include "lbd/PopRegTestServer.h"
#include "platform/os/CodePages.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/os/NativePath.h"
#include "record/CorrespondentRecord.h"
#include "support/TestSupport.h"
#include "support/Win32Driver.h"

using namespace tav::literals;
using namespace tav::record;
using tavtest::win32::DebugOutputCapture;
using tavtest::win32::MessageBoxWatcher;

namespace tavtest {
namespace {

TEST(ConfigurationOnWindows, AFileThatCannotBeReadIsLoggedWithTheReasonAndThePopulationRegisterStillAnswers) {
    TempDir dir;
    dir.Write("RBR.DBF", SampleTaxesRegister());
    PopRegServer popreg;
    popreg.WriteData(PeopleUtf8);
    HostLibrary lib(dir.path());
    ASSERT_EQ(lib.init(0, 0), 1);
    const std::string config = dir.dirWithSeparator() + "TavCfg.ini";
    for (const bool folder : {true, false}) {
        win32::KernelHandle lock;
        if (folder) {
            std::filesystem::create_directory(config);
        } else {
            std::filesystem::remove(config);
            dir.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + dir.dirWithSeparator() + "\r\n");
            // Held as an editor that shares nothing holds it.
            lock.reset(CreateFileA(config.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_NE(lock.get(), INVALID_HANDLE_VALUE);
        }
        MessageBoxWatcher boxes;
        DebugOutputCapture output;
        GuardedBuffers taxes, people, docs;
        EXPECT_EQ(lib.Search("4", Person, taxes), 0) << folder;
        ASSERT_EQ(lib.Search("2", Person, people), 1) << folder;
        EXPECT_EQ(people.text(COR_NAME), std::string(u8"Мария Георгиева Петрова"_cp));
        EXPECT_EQ(lib.Search("1", Person, docs), 0) << folder;
        ASSERT_EQ(boxes.seen().size(), 1u) << folder;
        EXPECT_EQ(boxes.seen()[0].text, tav::os::ToNativePath(config + std::string(u8" - Не е намерен !"_cp))) << folder;
        const std::string reason = folder ? "is a directory" : "";
        EXPECT_TRUE(output.Contains(" - : " + config + " : " + reason)) << folder;
        EXPECT_TRUE(output.Contains("SearchOldMDT exception : " + config + std::string(u8" - Не е намерен !"_cp)));
        lock.reset();
        std::filesystem::remove(config);
    }
    lib.deinit();
}

class Utf8ConfigurationOnWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto env = fbtest::FromEnv();
        if (!env) return;
        server_ = std::make_unique<fbtest::Server>(*env);
        docs_ = std::make_unique<fbtest::TestDatabase>(
            *server_, "winutf8docs",
            std::vector<std::string>{CorespTable, std::string(u8"insert into CORESP values ('8001015555', "
                                                              "'Деловодство Петрова', 'София', '', '', '', null, '', "
                                                              "'', '1000')"_cp)});
    }
    static void TearDownTestSuite() {
        docs_.reset();
        server_.reset();
    }
    void SetUp() override { TAV_REQUIRE_SUITE_SERVER(server_); }

    static inline std::unique_ptr<fbtest::Server> server_;
    static inline std::unique_ptr<fbtest::TestDatabase> docs_;
    TempDir dir_;
};

TEST_F(Utf8ConfigurationOnWindows, AUtf8FileWithACyrillicKeyFindsTheDatabaseRow) {
    const std::string key(u8"Община-2026"_cp);
    const std::string settings = "[Common]\r\nCredentialKey=" + key +
                                 "\r\nEncodedUserName=" + tav::db::EncodeCredential(key, server_->user) +
                                 "\r\nEncodedPassword=" + tav::db::EncodeCredential(key, server_->password) + "\r\n" +
                                 DocumentsSection({docs_->Location()});
    const std::string utf8 = tav::os::Cp1251ToUtf8(settings);
    HostLibrary lib(dir_.path());
    ASSERT_EQ(lib.init(0, 0), 1);
    for (const std::string& bytes : {utf8, "\xEF\xBB\xBF" + utf8, settings}) {
        dir_.Write("TavCfg.ini", bytes);
        MessageBoxWatcher boxes;
        GuardedBuffers b;
        EXPECT_EQ(lib.Search("1", Person, b), 1) << bytes.size();
        EXPECT_TRUE(boxes.seen().empty()) << bytes.size();
        EXPECT_EQ(b.text(COR_NAME), std::string(u8"Деловодство Петрова"_cp));
    }
    lib.deinit();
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
