#include "config/Ucfgreader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Error.h"
#include "platform/os/Cp1251Literal.h"
#include "support/TestSupport.h"

using namespace tav::literals;
using tav::config::tcfgReader;

namespace {

std::string Entry(int i, const std::string& dbn, const std::string& caption, const std::string& serv,
                  const std::string& base, const std::string& sys) {
    std::string n = std::to_string(i), s;
    if (!dbn.empty()) s += "DBN" + n + "=" + dbn + "\r\n";
    if (!caption.empty()) s += "Caption" + n + "=" + caption + "\r\n";
    if (!serv.empty()) s += "ServIP" + n + "=" + serv + "\r\n";
    if (!base.empty()) s += "BaseName" + n + "=" + base + "\r\n";
    if (!sys.empty()) s += "SYSBaseName" + n + "=" + sys + "\r\n";
    return s;
}

TEST(tcfgReader, MissingFileRaisesWithTheFileName) {
    tavtest::TempDir dir;
    const std::string path = (dir.path() / "TavCfg.ini").string();
    try {
        tcfgReader r(path);
        FAIL() << "no error";
    } catch (const tav::Error& e) {
        EXPECT_EQ(std::string(e.what()), path + std::string(u8" - Не е намерен !"_cp));
    }
}

TEST(tcfgReader, AFileThatCannotBeReadIsLikeAMissingOneWithTheReasonBesideAndTheLogSaysWhy) {
    tavtest::TempDir dir;
    std::filesystem::create_directory(dir.path() / "TavCfg.ini");
    const std::string path = (dir.path() / "TavCfg.ini").string();
    tavtest::LogCapture log;
    try {
        tcfgReader r(path);
        FAIL() << "no error";
    } catch (const tav::config::ConfigFileError& e) {
        EXPECT_EQ(e.kind(), tav::config::ConfigFileError::Kind::Unreadable);
        EXPECT_NE(e.reason().find("directory"), std::string::npos) << e.reason();
        EXPECT_EQ(std::string(e.what()), path + std::string(u8" - Не е намерен !"_cp) + " (" + e.reason() + ")");
    }
    const auto bodies = log.bodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0].rfind(path + " : ", 0), 0u) << bodies[0];
    EXPECT_NE(bodies[0].find("directory"), std::string::npos) << bodies[0];
}

TEST(tcfgReader, ReadsAUtf8FileAsWindows1251AndNamesTheLineOfACharacterItLacks) {
    tavtest::TempDir dir;
    const std::string body = "[Common]\r\nDefDBDir=/data/\xD0\x94\xD0\xB0\xD0\xBD\xD1\x8A\xD1\x86\xD0\xB8/\r\n"
                             "[Documents]\r\nNumber=1\r\nDBN1=D\r\nCaption1=\xD0\x94\xD0\xBE\xD0\xBA\r\n";
    const struct {
        std::string bytes;
        tav::os::TextEncoding encoding;
    } cases[] = {{body, tav::os::TextEncoding::Utf8}, {"\xEF\xBB\xBF" + body, tav::os::TextEncoding::Utf8WithBom}};
    for (const auto& c : cases) {
        const auto path = dir.Write("TavCfg.ini", c.bytes);
        tcfgReader r(path.string());
        EXPECT_EQ(r.Encoding(), c.encoding);
        EXPECT_EQ(r.DefDBDir(), std::string(u8"/data/Данъци/"_cp));
        r.ReadSection("Documents");
        ASSERT_EQ(r.Count(), 1);
        EXPECT_EQ(r.Items(0)->DBCaption, std::string(u8"Док"_cp));
    }

    const auto cp1251 = dir.Write("TavCfg.ini", std::string("[Common]\r\nDefDBDir=") + std::string(u8"Данъци"_cp) + "\r\n");
    tcfgReader old(cp1251.string());
    EXPECT_EQ(old.Encoding(), tav::os::TextEncoding::Windows1251);
    EXPECT_EQ(old.DefDBDir(), std::string(u8"Данъци"_cp));

    const auto outside = dir.Write("TavCfg.ini", body + "CredentialKey=\xE4\xB8\xAD\r\n");
    try {
        tcfgReader r(outside.string());
        FAIL() << "no error";
    } catch (const tav::config::ConfigFileError& e) {
        EXPECT_EQ(e.kind(), tav::config::ConfigFileError::Kind::Encoding);
        EXPECT_EQ(std::string(e.what()),
                  outside.string() + std::string(u8" - ред 7: знакът U+4E2D го няма в Windows-1251"_cp));
    }
}

TEST(tcfgReader, ReadsCommonAndTheExampleSection) {
    tavtest::TempDir dir;
    auto path = dir.Write("TavCfg.ini",
                          "[common]\r\nDefServerIP = 10.0.0.1\r\ndefdbdir=D:\\TAX\\\r\n"
                          "[Documents]\r\nNumber=2\r\n" +
                              Entry(1, "DOCS", "Documents", "srv1", "D:\\DATA\\DOCS.GDB", "x@D:\\DATA\\SYS.GDB") +
                              Entry(2, "DOCS2", "Second", "srv2", "/data/d2.fdb", ""));
    tcfgReader r(path.string());
    EXPECT_EQ(r.DefServerIP(), "10.0.0.1");
    EXPECT_EQ(r.DefDBDir(), "D:\\TAX\\");
    EXPECT_EQ(r.Count(), 0);
    r.ReadSection("DOCUMENTS");
    ASSERT_EQ(r.Count(), 2);
    EXPECT_EQ(r.Items(0)->DBName, "DOCS");
    EXPECT_EQ(r.Items(0)->DBCaption, "Documents");
    EXPECT_EQ(r.Items(0)->DBPath, "srv1:D:\\DATA\\DOCS.GDB");
    EXPECT_EQ(r.Items(0)->SysBase, "D:\\DATA\\SYS.GDB");
    EXPECT_EQ(r.Items(1)->DBPath, "srv2:/data/d2.fdb");
    EXPECT_EQ(r.Items(2), nullptr);
    EXPECT_THROW(r.Items(-1), std::out_of_range);
}

struct SectionCase {
    const char* what;
    std::string section;
    int count;
    std::vector<std::string> names;
};

TEST(tcfgReader, SectionEdgeCases) {
    const std::string long1200(1200, 'q');
    const SectionCase cases[] = {
        {"Caption2 missing with Number 3", "Number=3\r\n" + Entry(1, "A", "a", "s", "b", "") +
                                               Entry(2, "B", "", "s", "b", "") + Entry(3, "C", "c", "s", "b", ""),
         2, {"A", "C"}},
        {"Number missing", Entry(1, "A", "a", "s", "b", ""), 0, {}},
        {"Number 0", "Number=0\r\n" + Entry(1, "A", "a", "s", "b", ""), 0, {}},
        {"Number negative", "Number=-2\r\n" + Entry(1, "A", "a", "s", "b", ""), 0, {}},
        {"Number not a number", "Number=two\r\n" + Entry(1, "A", "a", "s", "b", ""), 0, {}},
        {"Number with trailing letters", "Number=2x\r\n" + Entry(1, "A", "a", "s", "b", ""), 0, {}},
        {"Number in hexadecimal", "Number=0x0B\r\n" + Entry(11, "K", "k", "s", "b", ""), 1, {"K"}},
        {"Number in capital hexadecimal", "Number=0X2\r\n" + Entry(2, "B", "b", "s", "b", ""), 1, {"B"}},
        {"DBN missing", "Number=1\r\n" + Entry(1, "", "a", "s", "b", ""), 0, {}},
        {"Number with two signs", "Number=--2\r\n" + Entry(1, "A", "a", "s", "b", ""), 0, {}},
        {"Number with a plus", "Number=+1\r\n" + Entry(1, "A", "a", "s", "b", ""), 1, {"A"}},
        {"Number past the 32-bit range", "Number=4294967297\r\n" + Entry(1, "A", "a", "s", "b", ""), 0, {}},
        {"largest Number reads what is there", "Number=2147483647\r\n" + Entry(1, "A", "a", "s", "b", "") +
                                                    Entry(70000, "Z", "z", "s", "b", ""),
         2, {"A", "Z"}},
        {"Number below the entries present", "Number=1\r\n" + Entry(1, "A", "a", "s", "b", "") +
                                                 Entry(2, "B", "b", "s", "b", ""),
         1, {"A"}},
        {"DBN with a leading zero is not entry 1", "Number=5\r\nDBN01=X\r\nCaption01=x\r\n", 0, {}},
    };
    for (const auto& c : cases) {
        tavtest::TempDir dir;
        auto path = dir.Write("TavCfg.ini", "[Common]\r\n[Sec]\r\n" + c.section);
        tcfgReader r(path.string());
        r.ReadSection("Sec");
        ASSERT_EQ(r.Count(), c.count) << c.what;
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(r.Items(i)->DBName, c.names[static_cast<std::size_t>(i)]) << c.what;
    }
}

// What a check of the file learns of the section: each entry that has a key, taken or why not.
TEST(tcfgReader, TellsHowItTookEachEntryOfTheSection) {
    tavtest::TempDir dir;
    auto path = dir.Write("TavCfg.ini", "[Common]\r\n[Sec]\r\nNumber=4\r\n" + Entry(1, "A", "a", "s", "b", "") +
                                            "Caption2=b\r\nDBN3=\r\nCaption3=\r\n" + Entry(4, "D", "d", "s", "b", "") +
                                            Entry(9, "I", "i", "s", "b", "") + "DBN05=X\r\n");
    tcfgReader r(path.string());
    r.ReadSection("Sec");
    const tav::config::SectionRead& how = r.LastSection();
    EXPECT_TRUE(how.listed && how.hasNumber && how.numeric);
    EXPECT_EQ(how.number, 4);
    ASSERT_EQ(how.entries.size(), 4u);
    const std::pair<long long, std::string> expected[] = {
        {1, ""}, {2, "no DBN2"}, {3, "DBN3 is empty and Caption3 is empty"}, {4, ""}};
    for (std::size_t k = 0; k < how.entries.size(); ++k) {
        EXPECT_EQ(how.entries[k].i, expected[k].first);
        EXPECT_EQ(how.entries[k].skipped, expected[k].second);
    }
    EXPECT_EQ(r.Count(), 2);
    r.ReadSection("Nowhere");
    EXPECT_FALSE(r.LastSection().listed);
    EXPECT_TRUE(r.LastSection().entries.empty());
    // The reader's own naming of entry keys.
    for (const auto& [key, i] : {std::pair{"DBN12", 12LL}, {"sysbasename3", 3LL}, {"BaseName3", 3LL}, {"DBN01", 0LL},
                                 {"DBN", 0LL}, {"DBN-1", 0LL}, {"Number", 0LL}, {"DBName1", 0LL}})
        EXPECT_EQ(tav::config::EntryNumberOfKey(key), i) << key;
}

TEST(tcfgReader, EntryFieldEdgeCases) {
    tavtest::TempDir dir;
    const std::string long1200(1200, 'q');
    auto path = dir.Write("TavCfg.ini", "[Sec]\r\nNumber=3\r\n" + Entry(1, "A", "a", "", "", "") +
                                            Entry(2, "B", "b", "s", "p", "user@host@D:\\SYS.GDB") +
                                            Entry(3, "C", "c", "s", "p", long1200));
    tcfgReader r(path.string());
    r.ReadSection("Sec");
    ASSERT_EQ(r.Count(), 3);
    EXPECT_EQ(r.Items(0)->DBPath, ":");
    EXPECT_EQ(r.Items(1)->SysBase, "host@D:\\SYS.GDB");
    EXPECT_EQ(r.Items(2)->SysBase, std::string(999, 'q'));
}

TEST(tcfgReader, MissingSectionEmptiesTheListAndMissingCommonIsFine) {
    tavtest::TempDir dir;
    auto path = dir.Write("TavCfg.ini", "[Sec]\r\nNumber=1\r\n" + Entry(1, "A", "a", "s", "p", ""));
    tcfgReader r(path.string());
    EXPECT_EQ(r.DefServerIP(), "");
    EXPECT_EQ(r.DefDBDir(), "");
    r.ReadSection("Sec");
    ASSERT_EQ(r.Count(), 1);
    r.ReadSection("Nowhere");
    EXPECT_EQ(r.Count(), 0);
    r.ReadSection("Sec");
    r.Clear();
    EXPECT_EQ(r.Count(), 0);
}

TEST(tcfgReader, OnEntryGetsCopiesAfterEachAddedEntry) {
    tavtest::TempDir dir;
    auto path = dir.Write("TavCfg.ini", "[Sec]\r\nNumber=3\r\n" + Entry(1, "A", "a", "s", "p", "") +
                                            Entry(2, "", "b", "s", "p", "") + Entry(3, "C", "c", "t", "q", ""));
    std::vector<std::string> seen;
    tcfgReader* self = nullptr;
    tcfgReader r(path.string(), [&](std::string& name, std::string& caption, std::string& dbpath) {
        seen.push_back(name + "|" + caption + "|" + dbpath + "|" + std::to_string(self->Count()));
        name = "changed";
    });
    self = &r;
    r.ReadSection("Sec");
    EXPECT_EQ(seen, (std::vector<std::string>{"A|a|s:p|1", "C|c|t:q|2"}));
    EXPECT_EQ(r.Items(0)->DBName, "A");
}

TEST(tcfgReader, ConnectTimeoutFallsBackToItsDefaultAndStopsAtItsCap) {
    const struct {
        const char* common;
        int seconds;
    } cases[] = {
        {"", 15},
        {"ConnectTimeout=2\r\n", 2},
        {"connecttimeout = 40 \r\n", 40},
        {"ConnectTimeout=0x1E\r\n", 30},
        {"ConnectTimeout=180\r\n", 180},
        {"ConnectTimeout=181\r\n", 180},
        {"ConnectTimeout=99999999999\r\n", 180},  // beyond a 32-bit count, and so beyond the cap
        {"ConnectTimeout=0xFFFFFFFFFF\r\n", 180},
        {"ConnectTimeout=-99999999999\r\n", 15},
        {"ConnectTimeout=0\r\n", 15},
        {"ConnectTimeout=-5\r\n", 15},
        {"ConnectTimeout=\r\n", 15},
        {"ConnectTimeout=ten\r\n", 15},
        {"ConnectTimeout=2.5\r\n", 15},
        {"ConnectTimeout=2s\r\n", 15},
        {"ConnectTimeout=--5\r\n", 15},
        {"ConnectTimeout=0x-1E\r\n", 15},  // a sign belongs before the 0x
        {"ConnectTimeout=0x+1E\r\n", 15},
        {"ConnectTimeout=7\r\nConnectTimeout=9\r\n", 7},
    };
    tavtest::TempDir dir;
    for (const auto& c : cases) {
        auto path = dir.Write("TavCfg.ini", std::string("[Common]\r\n") + c.common + "[Other]\r\nConnectTimeout=3\r\n");
        EXPECT_EQ(tcfgReader(path.string()).ConnectTimeout(), c.seconds) << c.common;
    }
    auto noCommon = dir.Write("TavCfg.ini", "[Documents]\r\nConnectTimeout=3\r\n");
    EXPECT_EQ(tcfgReader(noCommon.string()).ConnectTimeout(), tav::config::DefaultConnectTimeout);
}

TEST(tcfgReader, DatabasesAtOnceFallsBackToItsDefaultAndStopsAtItsCap) {
    const struct {
        const char* common;
        int atOnce;
    } cases[] = {
        {"", 16}, {"DatabasesAtOnce=1\r\n", 1}, {"databasesatonce = 4 \r\n", 4}, {"DatabasesAtOnce=64\r\n", 64},
        {"DatabasesAtOnce=65\r\n", 64}, {"DatabasesAtOnce=0\r\n", 16}, {"DatabasesAtOnce=-2\r\n", 16},
        {"DatabasesAtOnce=many\r\n", 16}, {"DatabasesAtOnce=4294967296\r\n", 64}, {"DatabasesAtOnce=+2147483648\r\n", 64},
    };
    tavtest::TempDir dir;
    for (const auto& c : cases) {
        auto path = dir.Write("TavCfg.ini", std::string("[Common]\r\n") + c.common);
        EXPECT_EQ(tcfgReader(path.string()).DatabasesAtOnce(), c.atOnce) << c.common;
    }
}

// 0 is a setting of its own here: no attachment is kept.
TEST(tcfgReader, KeepAttachmentsTakesZeroFallsBackToItsDefaultAndStopsAtItsCap) {
    const struct {
        const char* common;
        int seconds;
    } cases[] = {
        {"", 60}, {"KeepAttachments=0\r\n", 0}, {"KeepAttachments=1\r\n", 1}, {"keepattachments = 0x10 \r\n", 16},
        {"KeepAttachments=3600\r\n", 3600}, {"KeepAttachments=3601\r\n", 3600}, {"KeepAttachments=-1\r\n", 60},
        {"KeepAttachments=a minute\r\n", 60}, {"KeepAttachments=\r\n", 60}, {"KeepAttachments=4294967296\r\n", 3600},
        {"KeepAttachments=0\r\nKeepAttachments=30\r\n", 0},
    };
    tavtest::TempDir dir;
    for (const auto& c : cases) {
        auto path = dir.Write("TavCfg.ini", std::string("[Common]\r\n") + c.common + "[Documents]\r\nKeepAttachments=5\r\n");
        EXPECT_EQ(tcfgReader(path.string()).KeepAttachments(), c.seconds) << c.common;
    }
}

TEST(tcfgReader, ChangesTakeEffectAtTheNextRead) {
    tavtest::TempDir dir;
    auto path = dir.Write("TavCfg.ini", "[Common]\r\nDefDBDir=one\r\n");
    tcfgReader first(path.string());
    dir.Write("TavCfg.ini", "[Common]\r\nDefDBDir=two\r\n");
    tcfgReader second(path.string());
    EXPECT_EQ(first.DefDBDir(), "one");
    EXPECT_EQ(second.DefDBDir(), "two");
}

}  // namespace
