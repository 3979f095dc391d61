// The conversions to and from Windows-1251, the same on every target.
#include "platform/os/CodePages.h"

#include <gtest/gtest.h>

#include "platform/os/Cp1251Literal.h"

using namespace tav::literals;

namespace {

TEST(CodePages, ConvertsWindows1251AndBack) {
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

TEST(CodePages, CharacterOutsideTheCodePageBecomesAQuestionMark) {
    EXPECT_EQ(tav::os::Utf16ToCp1251(u"a\u4E2Db"), "a?b");
    EXPECT_EQ(tav::os::Utf16ToCp1251(u"a\U0001F600b"), "a?b");  // a surrogate pair is one character
    EXPECT_EQ(tav::os::Utf8ToCp1251(reinterpret_cast<const char*>(u8"x\u00E9y")), "x?y");
    EXPECT_EQ(tav::os::Utf8ToCp1251(reinterpret_cast<const char*>(u8"x\u4E2Dy\U0001F600z")), "x?y?z");
}

}  // namespace
