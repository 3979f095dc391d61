// The profile reading rules, through the platform's reader and a real file: the Windows profile
// functions on Windows, the library's own reader elsewhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/Ini.h"
#include "support/TestSupport.h"

namespace {

struct ProfileCase {
    const char* what;
    std::string content;
    const char* section;
    const char* key;
    // The text "default" doubles as the sign of a key that is not found, so no row may store that
    // word as its value.
    std::string expected;
};

TEST(ReadProfileString, FollowsTheProfileRulesOnAFile) {
    const std::string long3000(3000, 'v');
    // The UTF-16 rows give their length because their bytes hold zeros, at which a plain literal
    // would end: the mark's 2 bytes, 7 ASCII units and 3 Cyrillic units make 22.
    const ProfileCase cases[] = {
        {"plain", "[S]\r\nK=v\r\n", "S", "K", "v"},
        {"names without case", "[sEcT]\r\nkEy=v\r\n", "Sect", "KEY", "v"},
        {"blanks around", "[S]\r\n  K  =   a b  \r\n", "S", "K", "a b"},
        {"matching double quotes", "[S]\r\nK=\"q\"\r\n", "S", "K", "q"},
        {"first duplicate key wins", "[S]\r\nK=1\r\nK=2\r\n", "S", "K", "1"},
        {"missing key", "[S]\r\nA=1\r\n", "S", "K", "default"},
        {"missing section", "[T]\r\nK=1\r\n", "S", "K", "default"},
        {"key of another section", "[T]\r\nK=1\r\n[S]\r\nA=2\r\n", "S", "K", "default"},
        {"empty value", "[S]\r\nK=\r\n", "S", "K", ""},
        {"equals in value", "[S]\r\nK=a=b\r\n", "S", "K", "a=b"},
        {"cut at 2047", "[S]\r\nK=" + long3000 + "\r\n", "S", "K", std::string(2047, 'v')},
        {"exactly 2047", "[S]\r\nK=" + std::string(2047, 'w') + "\r\n", "S", "K", std::string(2047, 'w')},
        {"LF line ends", "[S]\nA=1\nK=v\n", "S", "K", "v"},
        {"no final line end", "[S]\r\nK=v", "S", "K", "v"},
        {"Windows-1251 bytes", "[S]\r\nK=\xC8\xEC\xE5 \xE8 \xF4\xE0\xEC\xE8\xEB\xE8\xFF\r\n", "S", "K",
         "\xC8\xEC\xE5 \xE8 \xF4\xE0\xEC\xE8\xEB\xE8\xFF"},
        {"path value", "[Common]\r\nDefDBDir=D:\\TAX\\\r\n", "common", "defdbdir", "D:\\TAX\\"},
        {"hexadecimal text kept", "[S]\r\nNumber=0x0B\r\n", "S", "number", "0x0B"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF[S]\r\nK=\xD0\x98\xD0\xBC\xD0\xB5\r\n", "S", "K", "\xC8\xEC\xE5"},
        // The same rules whatever the system's own functions would make of these.
        {"Notepad's Unicode", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0K\0=\0\x18\x04\x3C\x04\x35\x04", 22), "S", "K",
         "\xC8\xEC\xE5"},
        {"UTF-16 BE with its mark", std::string("\xFE\xFF\0[\0S\0]\0\n\0K\0=\0v", 16), "S", "K", "v"},
        {"lines ended by a CR alone", "[S]\rA=1\rK=v\r", "S", "K", "v"},
    };
    for (const auto& c : cases) {
        // Each row gets a folder of its own, so none can read the file of the row before it under
        // the same name.
        tavtest::TempDir dir;
        const auto path = dir.Write("TavCfg.ini", c.content);
        EXPECT_EQ(tav::os::ReadProfileString(path.string(), c.section, c.key, "default"), c.expected) << c.what;
        // Several keys at once read as each alone, a missing one empty.
        const std::string alone = c.expected == "default" ? "" : c.expected;
        // The key is asked for twice with an absent one between, which shows that the answers keep
        // the order and number of the keys. Here a missing key and an empty value look alike: both
        // give an empty string.
        EXPECT_EQ(tav::os::ReadProfileStrings(path.string(), c.section, {c.key, "Absent", c.key}),
                  (std::vector<std::string>{alone, "", alone}))
            << c.what;
    }
}

TEST(ReadProfileSections, ListsEachSectionOnce) {
    tavtest::TempDir dir;
    const auto path = dir.Write("TavCfg.ini", "[Common]\r\nK=1\r\n[Comon]\r\n[common]\r\nL=2\r\n[Documents]\r\n");
    // [common] is the same section as [Common] and adds nothing; the first spelling and the file's
    // order are kept. Comon and Documents are listed although they hold no keys.
    EXPECT_EQ(tav::os::ReadProfileSections(path.string()), (std::vector<std::string>{"Common", "Comon", "Documents"}));
    EXPECT_TRUE(tav::os::ReadProfileSections((dir.path() / "none.ini").string()).empty());
}

TEST(ReadProfileString, MissingFileGivesTheDefault) {
    tavtest::TempDir dir;
    EXPECT_EQ(tav::os::ReadProfileString((dir.path() / "none.ini").string(), "S", "K", "d"), "d");
    // An empty default comes back as it is, so a caller that passes one cannot tell a missing key
    // from an empty value.
    EXPECT_EQ(tav::os::ReadProfileString((dir.path() / "none.ini").string(), "S", "K", ""), "");
    // A missing file still gives one empty string for each key asked, so the result can be indexed
    // by the position of the key.
    EXPECT_EQ(tav::os::ReadProfileStrings((dir.path() / "none.ini").string(), "S", {"K", "L"}),
              (std::vector<std::string>{"", ""}));
}

TEST(ReadProfileString, ReadsTheFileAfreshEveryTime) {
    tavtest::TempDir dir;
    const auto path = dir.Write("TavCfg.ini", "[S]\r\nK=one\r\n");
    EXPECT_EQ(tav::os::ReadProfileString(path.string(), "S", "K", ""), "one");
    // The same path is written again with a longer value right after a read: content remembered
    // from the first read would give "one", and a remembered size would cut the new text.
    dir.Write("TavCfg.ini", "[S]\r\nK=two and more\r\n");
    EXPECT_EQ(tav::os::ReadProfileString(path.string(), "S", "K", ""), "two and more");
}

}  // namespace
