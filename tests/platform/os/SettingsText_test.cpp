#include <gtest/gtest.h>

#include <string>

#include "platform/os/SettingsText.h"

using tav::os::DecodeSettingsText;
using tav::os::TextEncoding;

namespace {

const std::string Bom = "\xEF\xBB\xBF";
// "Община" in each encoding.
const std::string Utf8Word = "\xD0\x9E\xD0\xB1\xD1\x89\xD0\xB8\xD0\xBD\xD0\xB0";
const std::string Cp1251Word = "\xCE\xE1\xF9\xE8\xED\xE0";

TEST(DecodeSettingsText, ReadsUtf8AsWindows1251AndLeavesWindows1251Alone) {
    const struct {
        const char* what;
        std::string bytes;
        std::string text;
        TextEncoding encoding;
    } cases[] = {
        {"ASCII only", "[Common]\r\nK=v\r\n", "[Common]\r\nK=v\r\n", TextEncoding::Windows1251},
        {"Windows-1251 Cyrillic", "K=" + Cp1251Word + "\r\n", "K=" + Cp1251Word + "\r\n", TextEncoding::Windows1251},
        {"bytes that are not UTF-8, unmarked", "K=\xC0\x80\xFF", "K=\xC0\x80\xFF", TextEncoding::Windows1251},
        {"UTF-8 Cyrillic", "K=" + Utf8Word + "-2026\n", "K=" + Cp1251Word + "-2026\n", TextEncoding::Utf8},
        {"UTF-8 with its mark", Bom + "K=" + Utf8Word, "K=" + Cp1251Word, TextEncoding::Utf8WithBom},
        {"the mark and ASCII", Bom + "[Common]\n", "[Common]\n", TextEncoding::Utf8WithBom},
        {"euro sign, numero sign and no-break space", "\xE2\x82\xAC\xE2\x84\x96\xC2\xA0", "\x88\xB9\xA0",
         TextEncoding::Utf8},
    };
    for (const auto& c : cases) {
        const auto decoded = DecodeSettingsText(c.bytes);
        EXPECT_EQ(decoded.text, c.text) << c.what;
        EXPECT_EQ(decoded.encoding, c.encoding) << c.what;
    }
}

TEST(DecodeSettingsText, ACharacterOutsideWindows1251NamesItsLine) {
    const struct {
        const char* what;
        std::string bytes;
        int line;
        char32_t character;
    } cases[] = {
        {"a Chinese character on line 3", "[Common]\r\nA=" + Utf8Word + "\r\nKey=\xE4\xB8\xAD\r\n", 3, 0x4E2D},
        {"a character outside the basic plane, marked", Bom + "\xF0\x9F\x98\x80", 1, 0x1F600},
        {"a broken sequence after the mark", Bom + "A=1\nB=\xD0\n", 2, 0},
        {"an overlong form after the mark", Bom + "\xC0\xAF", 1, 0},
    };
    for (const auto& c : cases) {
        try {
            DecodeSettingsText(c.bytes);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const tav::os::SettingsTextError& e) {
            EXPECT_EQ(e.line(), c.line) << c.what;
            EXPECT_EQ(e.character(), c.character) << c.what;
        }
    }
}

TEST(Utf8ToCp1251Exact, RefusesWhatWindows1251Lacks) {
    EXPECT_EQ(tav::os::Utf8ToCp1251Exact(Utf8Word + "-2026"), Cp1251Word + "-2026");
    EXPECT_EQ(tav::os::Utf8ToCp1251Exact(""), "");
    EXPECT_EQ(tav::os::Utf8ToCp1251Exact("\xE4\xB8\xAD"), std::nullopt);
    EXPECT_EQ(tav::os::Utf8ToCp1251Exact("\xD0"), std::nullopt);
}

}  // namespace
