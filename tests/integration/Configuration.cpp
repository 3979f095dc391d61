// TavCfg.ini as administrators leave it: written by an editor in UTF-8, kept in Windows-1251, or
// there but unreadable for the host's user; the built library loaded from the deployment folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "integration/Child.h"
#include "integration/Deployment.h"
#include "integration/HostLibrary.h"
#include "integration/SampleRegisters.h"
#include "integration/Screen.h"
#include "lbd/PopRegTestServer.h"
#include "platform/os/CodePages.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/os/Terminal.h"
#include "platform/sqlclient/FbTestEnv.h"
#include "record/CorrespondentRecord.h"
#include "support/TestSupport.h"

using namespace tav::literals;
using namespace tav::record;

namespace tavtest {
namespace {

constexpr uid_t Nobody = 65534;

class Configuration : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_.Start("cfgdocs", {std::string(u8"insert into CORESP values ('8001015555', 'Деловодство Петрова', 'София', "
                                           "'', '', '', null, '', '', '1000')"_cp)});
    }
    static void TearDownTestSuite() { db_.Stop(); }

    void SetUp() override {
        TAV_REQUIRE_SUITE_SERVER(db_.server);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        dir_.Write("RBR.DBF", SampleTaxesRegister());
        popreg_.WriteData(PeopleUtf8);
        lib_ = std::make_unique<HostLibrary>(dir_.path());
        ASSERT_EQ(lib_->init(0, 0), 1);
    }
    void TearDown() override {
        if (lib_) lib_->deinit();
        lib_.reset();
    }

    // The settings in Windows-1251, with a Cyrillic credential key.
    std::string Settings() const {
        const std::string key(u8"Община-2026"_cp);
        return "[Common]\r\nDefDBDir=" + dir_.dirWithSeparator() + "\r\nCredentialKey=" + key +
               "\r\nEncodedUserName=" + tav::db::EncodeCredential(key, db_.server->user) +
               "\r\nEncodedPassword=" + tav::db::EncodeCredential(key, db_.server->password) + "\r\n" +
               DocumentsSection({db_.docs->Location()});
    }
    std::string ConfigPath() const { return (dir_.path() / "TavCfg.ini").string(); }

    static inline DocumentsOnServer db_;
    TempDir dir_;
    PopRegServer popreg_;
    std::unique_ptr<HostLibrary> lib_;
};

TEST_F(Configuration, AUtf8FileWithACyrillicKeyFindsTheDatabaseRowAsAWindows1251OneDoes) {
    const std::string utf8 = tav::os::Cp1251ToUtf8(Settings());
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"UTF-8", utf8}, {"UTF-8 with its byte order mark", "\xEF\xBB\xBF" + utf8}, {"Windows-1251", Settings()}};
    for (const auto& c : cases) {
        dir_.Write("TavCfg.ini", c.bytes);
        GuardedBuffers b;
        Screen screen;
        Watch(screen, PressEnter);
        EXPECT_EQ(lib_->Search("1", Person, b), 1) << c.what;
        EXPECT_TRUE(screen.messages.empty()) << c.what;
        EXPECT_EQ(b.text(COR_NAME), std::string(u8"Деловодство Петрова"_cp)) << c.what;
    }
}

TEST_F(Configuration, ACharacterOutsideWindows1251IsShownWithItsLine) {
    const std::string utf8 = tav::os::Cp1251ToUtf8(Settings());
    const int line = 1 + static_cast<int>(std::count(utf8.begin(), utf8.end(), '\n'));
    dir_.Write("TavCfg.ini", utf8 + "Note=\xE4\xB8\xAD\r\n");
    GuardedBuffers b;
    Screen screen;
    Watch(screen, PressEnter);
    EXPECT_EQ(lib_->Search("1", Person, b), 0);
    ASSERT_EQ(screen.messages.size(), 1u);
    EXPECT_EQ(screen.messages[0], Q(ConfigPath() + std::string(u8" - ред "_cp) + std::to_string(line) +
                                    std::string(u8": знакът U+4E2D го няма в Windows-1251"_cp)));
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f));
}

TEST_F(Configuration, AFolderInThePlaceOfTheFileIsShownLikeAMissingFile) {
    std::filesystem::create_directory(dir_.path() / "TavCfg.ini");
    GuardedBuffers b;
    Screen screen;
    Watch(screen, PressEnter);
    EXPECT_EQ(lib_->Search("1", Person, b), 0);
    ASSERT_EQ(screen.messages.size(), 1u);
    EXPECT_EQ(screen.messages[0], Q(ConfigPath() + std::string(u8" - Не е намерен !"_cp)));
}

// The register that needs no file still answers; the taxes register logs the reason and fails.
TEST_F(Configuration, AFileThatCannotBeReadLeavesThePopulationRegisterAnswering) {
    const struct {
        const char* what;
        bool folder;
        const char* reason;
    } cases[] = {{"a folder of that name", true, "Is a directory"}, {"a file without read permission", false, "Permission denied"}};
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir_.path() / "TavCfg.ini");
        if (c.folder) {
            std::filesystem::create_directory(dir_.path() / "TavCfg.ini");
        } else {
            dir_.Write("TavCfg.ini", Settings());
            ASSERT_EQ(::chmod(ConfigPath().c_str(), 0), 0);
        }
        auto [status, err] = InChild([&] {
            setenv("TAV_DEBUG_OUTPUT", "stderr", 1);
            if (!c.folder && geteuid() == 0 && (setgid(Nobody) != 0 || setuid(Nobody) != 0)) return 3;
            if (!c.folder && access(ConfigPath().c_str(), R_OK) == 0) return 9;
            GuardedBuffers taxes, people;
            if (lib_->Search("4", Person, taxes) != 0) return 4;
            if (lib_->Search("2", Person, people) != 1) return 5;
            return people.text(COR_NAME) == std::string(u8"Мария Георгиева Петрова"_cp) ? 0 : 6;
        });
        if (status == 9) continue;  // this user reads any file: the permission is not there to see
        EXPECT_EQ(status, 0) << c.what << "\n" << err;
        EXPECT_NE(err.find(" - : " + ConfigPath() + " : " + c.reason + "\n"), std::string::npos) << c.what << "\n" << err;
        // The log's standard error speaks the terminal's encoding.
        const std::string message = ConfigPath() + std::string(u8" - Не е намерен !"_cp);
        EXPECT_NE(err.find("SearchOldMDT exception : " + tav::os::ToTerminalText(message)), std::string::npos)
            << c.what << "\n" << err;
    }
}

}  // namespace
}  // namespace tavtest
