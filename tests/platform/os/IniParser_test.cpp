/*
 * Feeds settings text held in strings to the profile parser, so its rules are checked without a
 * file: the value of one key, the keys of a section, the lines met and the section names. The last
 * test goes through ReadProfileString and files on disk, where an absent key or file turns into
 * the caller's default.
 */
#include "platform/os/IniParser.h"

#include <gtest/gtest.h>

#include "platform/os/Ini.h"
#include "support/TestSupport.h"

namespace {

struct IniCase {
    const char* what;
    std::string content;
    const char* section;
    const char* key;
    // nullopt means that the key was not found; a key with nothing after its equals sign gives an
    // empty string instead.
    std::optional<std::string> expected;
};

TEST(IniParser, FollowsTheProfileFunctionRules) {
    const std::string long3000(3000, 'v');
    // Where a name is doubled the search stops at the first match: a second [S] that holds K is
    // not reached, so K counts as missing.
    const IniCase cases[] = {
        {"plain", "[S]\nK=v\n", "S", "K", "v"},
        {"names without case", "[sEcT]\nkEy=v\n", "Sect", "KEY", "v"},
        {"blanks around", "  [ S ]  \n  K  =   a b  \r\n", "S", "K", "a b"},
        {"matching double quotes", "[S]\nK=\" q \"\n", "S", "K", " q "},
        {"matching single quotes", "[S]\nK='q'\n", "S", "K", "q"},
        {"unmatched quote kept", "[S]\nK=\"q\n", "S", "K", "\"q"},
        {"comment line", "[S]\n;K=c\nK=v\n", "S", "K", "v"},
        {"first duplicate wins", "[S]\nK=1\nK=2\n", "S", "K", "1"},
        {"first duplicate section wins", "[S]\nA=1\n[S]\nK=2\n", "S", "K", std::nullopt},
        {"missing key", "[S]\nA=1\n", "S", "K", std::nullopt},
        {"missing section", "[T]\nK=1\n", "S", "K", std::nullopt},
        {"key in another section", "[T]\nK=1\n[S]\nA=2\n", "S", "K", std::nullopt},
        {"empty value", "[S]\nK=\n", "S", "K", ""},
        {"equals in value", "[S]\nK=a=b\n", "S", "K", "a=b"},
        {"cut at 2047", "[S]\nK=" + long3000 + "\n", "S", "K", std::string(2047, 'v')},
        {"no final newline", "[S]\nK=v", "S", "K", "v"},
        {"Windows-1251 bytes", "[S]\nK=\xC8\xEC\xE5\n", "S", "K", "\xC8\xEC\xE5"},
        {"lines ended by a CR alone", "[S]\rA=1\rK=v\r", "S", "K", "v"},
        {"a CR alone among CR LF", "[S]\r\nA=1\rK=v\r\n", "S", "K", "v"},
    };
    for (const auto& c : cases) EXPECT_EQ(tav::os::FindProfileValue(c.content, c.section, c.key), c.expected) << c.what;
}

TEST(IniParser, ListsTheKeysOfTheFirstSectionOnce) {
    const std::string content = "[A]\nx=1\n[S]\nDBN1=a\n;DBN9=c\ndbn1=b\nCaption1\n\n[s]\nDBN2=z\n[T]\ny=2\n";
    // dbn1 repeats DBN1 in another case and is dropped, DBN9 is commented out, and DBN2 stands
    // under a second [s], which is not merged with the first.
    EXPECT_EQ(tav::os::FindProfileKeys(content, "s"), (std::vector<std::string>{"DBN1", "Caption1"}));
    EXPECT_TRUE(tav::os::FindProfileKeys(content, "missing").empty());
}

TEST(IniParser, ListsEveryLineTheReaderMeetsWithItsNumber) {
    const std::string content = "; note\r\n[Common]\r\nK=1\r\n\r\nK = \"2\"\r[comon]\nbare\n[Common]\n";
    const std::vector<tav::os::ProfileLine> lines = tav::os::ProfileLines(content);
    // Stops here on another count, as the loop below indexes expected by the size of lines.
    ASSERT_EQ(lines.size(), 6u);
    const struct {
        int number;
        bool section;
        const char* name;
        const char* value;
    } expected[] = {{2, true, "Common", ""}, {3, false, "K", "1"}, {5, false, "K", "2"},
                    {6, true, "comon", ""},  {7, false, "bare", ""}, {8, true, "Common", ""}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].number, expected[i].number) << i;
        EXPECT_EQ(lines[i].section, expected[i].section) << i;
        EXPECT_EQ(lines[i].name, expected[i].name) << i;
        EXPECT_EQ(lines[i].value, expected[i].value) << i;
    }
    EXPECT_EQ(tav::os::FindProfileSections(content), (std::vector<std::string>{"Common", "comon"}));
}

TEST(ReadProfileString, DefaultsForMissingFileAndKey) {
    tavtest::TempDir dir;
    auto path = dir.Write("a.ini", "[S]\r\nK=value\r\n");
    EXPECT_EQ(tav::os::ReadProfileString(path.string(), "s", "k", "d"), "value");
    EXPECT_EQ(tav::os::ReadProfileString(path.string(), "S", "X", "d"), "d");
    EXPECT_EQ(tav::os::ReadProfileString((dir.path() / "none.ini").string(), "S", "K", "d"), "d");
}

}  // namespace
