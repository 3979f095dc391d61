// The configuration's cases, run by both platforms' suites (Configuration.h).
#include "integration/Configuration.h"

#include <algorithm>
#include <filesystem>

#include "integration/SampleRegisters.h"
#include "platform/os/CodePages.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/os/FileContent.h"
#include "record/CorrespondentRecord.h"

using namespace tav::literals;
using namespace tav::record;

namespace tavtest {

void Configuration::SetUpTestSuite() {
    db_.Start("cfgdocs", {std::string(u8"insert into CORESP values ('8001015555', 'Деловодство Петрова', 'София', "
                                       "'', '', '', null, '', '', '1000')"_cp)});
}

void Configuration::SetUp() {
    TAV_REQUIRE_SUITE_SERVER(db_.server);
    dir_.Write("RBR.DBF", SampleTaxesRegister());
    popreg_.WriteData(PeopleUtf8);
    lib_ = std::make_unique<HostLibrary>(dir_.path());
    ASSERT_EQ(lib_->init(0, 0), 1);
}

void Configuration::TearDown() {
    if (lib_) lib_->deinit();
    lib_.reset();
}

std::string Configuration::Settings() const {
    const std::string key(u8"Община-2026"_cp);
    return "[Common]\r\nDefDBDir=" + dir_.dirWithSeparator() + "\r\nCredentialKey=" + key +
           "\r\nEncodedUserName=" + tav::db::EncodeCredential(key, db_.server->user) +
           "\r\nEncodedPassword=" + tav::db::EncodeCredential(key, db_.server->password) + "\r\n" +
           DocumentsSection({db_.docs->Location()});
}

Seen Configuration::Search(const char* sources, const char* id, GuardedBuffers& b) {
    return AsTheUserSees([&] { return lib_->Search(sources, id, b); });
}

std::string Configuration::NotFound() const { return ConfigPath() + std::string(u8" - Не е намерен !"_cp); }

void Configuration::ExpectUnreadable(const std::string& reason) {
    EventLog log;
    GuardedBuffers taxes, people, docs;
    const Seen failed = Search("4", Person, taxes);
    EXPECT_EQ(failed.result, 0);
    EXPECT_TRUE(failed.messages.empty());  // the taxes register only logs its errors
    const Seen found = Search("2", Person, people);
    EXPECT_EQ(found.result, 1);
    EXPECT_TRUE(found.messages.empty());
    EXPECT_EQ(people.text(COR_NAME), std::string(u8"Мария Георгиева Петрова"_cp));
    const Seen shown = Search("1", Person, docs);
    EXPECT_EQ(shown.result, 0);
    ASSERT_EQ(shown.messages.size(), 1u);
    // The system's reason beside the text of a missing file.
    EXPECT_EQ(shown.messages[0], tav::os::Cp1251ToUtf8(NotFound() + " (" + reason + ")"));
    EXPECT_TRUE(log.Contains(" - : " + ConfigPath() + " : " + reason)) << log.Text();
    EXPECT_TRUE(log.Contains("SearchOldMDT exception : " + NotFound())) << log.Text();
}

TEST_F(Configuration, AUtf8FileWithACyrillicKeyFindsTheDatabaseRowAsAWindows1251OneDoes) {
    const std::string utf8 = tav::os::Cp1251ToUtf8(Settings());
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"UTF-8", utf8}, {"UTF-8 with its byte order mark", "\xEF\xBB\xBF" + utf8}, {"Windows-1251", Settings()}};
    for (const auto& c : cases) {
        dir_.Write("TavCfg.ini", c.bytes);
        GuardedBuffers b;
        const Seen seen = Search("1", Person, b);
        EXPECT_EQ(seen.result, 1) << c.what;
        EXPECT_TRUE(seen.messages.empty()) << c.what;
        EXPECT_EQ(b.text(COR_NAME), std::string(u8"Деловодство Петрова"_cp)) << c.what;
    }
}

TEST_F(Configuration, ACharacterOutsideWindows1251IsShownWithItsLine) {
    const std::string utf8 = tav::os::Cp1251ToUtf8(Settings());
    const int line = 1 + static_cast<int>(std::count(utf8.begin(), utf8.end(), '\n'));
    dir_.Write("TavCfg.ini", utf8 + "Note=\xE4\xB8\xAD\r\n");
    GuardedBuffers b;
    const Seen seen = Search("1", Person, b);
    EXPECT_EQ(seen.result, 0);
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_EQ(seen.messages[0], tav::os::Cp1251ToUtf8(ConfigPath() + std::string(u8" - ред "_cp) + std::to_string(line) +
                                                      std::string(u8": знакът U+4E2D го няма в Windows-1251"_cp)));
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f));
}

TEST_F(Configuration, AFolderInThePlaceOfTheFileIsShownLikeAMissingFileWithTheReason) {
    std::filesystem::create_directory(dir_.path() / "TavCfg.ini");
    GuardedBuffers b;
    const Seen seen = Search("1", Person, b);
    EXPECT_EQ(seen.result, 0);
    ASSERT_EQ(seen.messages.size(), 1u);
    const std::string reason = tav::os::ReadWholeFile(ConfigPath()).reason;
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(seen.messages[0], tav::os::Cp1251ToUtf8(NotFound() + " (" + reason + ")"));
}

// The register that needs no file still answers; the taxes register logs the reason and fails.
TEST_F(Configuration, AFileThatCannotBeReadLeavesThePopulationRegisterAnswering) {
    std::filesystem::create_directory(dir_.path() / "TavCfg.ini");
    // The system's own words for a folder, as the library reads them on this platform.
    const std::string reason = tav::os::ReadWholeFile(ConfigPath()).reason;
    EXPECT_NE(reason.find("directory"), std::string::npos) << reason;
    ExpectUnreadable(reason);
}

}  // namespace tavtest
