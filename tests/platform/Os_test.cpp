// What the library needs of the operating system, the same on every target.
#include "platform/os/Os.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/data/Text.h"
#include "platform/os/Cp1251Literal.h"
#include "support/TestSupport.h"

using namespace tav::literals;

namespace {

TEST(Text, OneLineJoinsTheLinesOfAMessage) {
    const std::pair<const char*, const char*> cases[] = {
        {"one line", "one line"},
        {"Unable to complete network request to host \"h\".\nFailed to establish a connection.",
         "Unable to complete network request to host \"h\". Failed to establish a connection."},
        {"Dynamic SQL Error\r\nSQL error code = -204\rTable unknown\nCORESP\n", "Dynamic SQL Error; SQL error code = -204; "
                                                                             "Table unknown; CORESP"},
        {"\r\nfile:\nmissing", "file: missing"},
        {"", ""},
    };
    for (const auto& [text, line] : cases) EXPECT_EQ(tav::text::OneLine(text), line) << text;
}

TEST(Os, ConvertsWindows1251AndBack) {
    const std::string cyrillic(u8"Населено място ЁёАЯая №"_cp);
    const std::u16string wide = tav::os::Cp1251ToUtf16(cyrillic);
    EXPECT_EQ(wide, u"Населено място ЁёАЯая №");
    EXPECT_EQ(tav::os::Utf16ToCp1251(wide), cyrillic);
    EXPECT_EQ(tav::os::Cp1251ToUtf8(cyrillic), std::string(reinterpret_cast<const char*>(u8"Населено място ЁёАЯая №")));
    EXPECT_EQ(tav::os::Utf8ToCp1251(reinterpret_cast<const char*>(u8"Адрес: ул. Шипка 1")), std::string(u8"Адрес: ул. Шипка 1"_cp));
    // Every letter of the code page's Cyrillic block goes both ways.
    std::string all;
    for (int c = 0xC0; c <= 0xFF; ++c) all += static_cast<char>(c);
    EXPECT_EQ(tav::os::Utf16ToCp1251(tav::os::Cp1251ToUtf16(all)), all);
    EXPECT_EQ(tav::os::Cp1251ToUtf16(""), u"");
    EXPECT_EQ(tav::os::Utf16ToCp1251(u""), "");
}

TEST(Os, CharacterOutsideTheCodePageBecomesAQuestionMark) {
    EXPECT_EQ(tav::os::Utf16ToCp1251(u"a\u4E2Db"), "a?b");
    EXPECT_EQ(tav::os::Utf16ToCp1251(u"a\U0001F600b"), "a?b");  // a surrogate pair is one character
    EXPECT_EQ(tav::os::Utf8ToCp1251(reinterpret_cast<const char*>(u8"x\u00E9y")), "x?y");
    EXPECT_EQ(tav::os::Utf8ToCp1251(reinterpret_cast<const char*>(u8"x\u4E2Dy\U0001F600z")), "x?y?z");
}

TEST(Os, FileExistsOnlyForFiles) {
    tavtest::TempDir dir;
    const auto file = dir.Write("a.txt", "x");
    EXPECT_TRUE(tav::os::FileExists(file.string()));
    EXPECT_FALSE(tav::os::FileExists(dir.path().string()));
    EXPECT_FALSE(tav::os::FileExists((dir.path() / "missing.txt").string()));
}

TEST(Os, AppendLineAddsTheBytesAndCrLf) {
    tavtest::TempDir dir;
    const std::string path = (dir.path() / "log.txt").string();
    EXPECT_TRUE(tav::os::AppendLine(path, "first"));
    EXPECT_TRUE(tav::os::AppendLine(path, std::string("a\0b", 3)));
    EXPECT_TRUE(tav::os::AppendLine(path, ""));
    EXPECT_EQ(tavtest::ReadFile(path), std::string("first\r\na\0b\r\n\r\n", 14));
    EXPECT_FALSE(tav::os::AppendLine((dir.path() / "no" / "such" / "log.txt").string(), "lost"));
}

TEST(Os, ModuleDirectoryEndsWithTheSeparator) {
    const std::string dir = tav::os::ModuleDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), tav::os::PathSeparator);
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST(Os, NowIsAPlausibleLocalTime) {
    const tav::os::LocalTime t = tav::os::Now();
    EXPECT_GE(t.year, 2024);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
    EXPECT_TRUE(t.day >= 1 && t.day <= 31);
    EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
    EXPECT_TRUE(t.minute >= 0 && t.minute <= 59);
    EXPECT_TRUE(t.second >= 0 && t.second <= 60);
    EXPECT_TRUE(t.millisecond >= 0 && t.millisecond <= 999);
}

TEST(Os, MissingEnvironmentVariableIsNothing) {
    EXPECT_FALSE(tav::os::GetEnv("TAV_SURELY_NOT_SET_12345").has_value());
}

}  // namespace
