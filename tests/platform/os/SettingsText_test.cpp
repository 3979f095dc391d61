/*
 * Checks how the bytes of a settings file become Windows-1251 text. DecodeSettingsText picks the
 * encoding from a mark or from the bytes themselves and reports it with the text and with a flag
 * for lines ended by a CR alone. What Windows-1251 cannot hold is thrown as an error that carries
 * its line, while Utf8ToCp1251Exact answers nullopt. The helpers build the UTF-16 input from
 * ASCII.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/os/SettingsText.h"

using tav::os::DecodeSettingsText;
using tav::os::TextEncoding;

namespace {

const std::string Bom = "\xEF\xBB\xBF";
// "Община" in each encoding.
const std::string Utf8Word = "\xD0\x9E\xD0\xB1\xD1\x89\xD0\xB8\xD0\xBD\xD0\xB0";
// CE would open a two-byte UTF-8 sequence, but E1 cannot continue one, so this word is not valid
// UTF-8 and is left as Windows-1251.
const std::string Cp1251Word = "\xCE\xE1\xF9\xE8\xED\xE0";
const std::string Utf16LeWord = std::string("\x1E\x04\x31\x04\x49\x04\x38\x04\x3D\x04\x30\x04", 12);

// ASCII text in UTF-16 LE, and a UTF-16 text with the bytes of each unit swapped.
std::string Utf16Le(std::string_view ascii) {
    std::string out;
    // The zero high byte is right for ASCII only; Cyrillic letters need 04 there, as in
    // Utf16LeWord.
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}
std::string Swapped(std::string utf16) {
    // The bound i + 1 leaves an odd last byte in place instead of reading past the end.
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) std::swap(utf16[i], utf16[i + 1]);
    return utf16;
}

TEST(DecodeSettingsText, ReadsUtf8AsWindows1251AndLeavesWindows1251Alone) {
    // Plain ASCII is valid in both encodings and is reported as Windows-1251, since its bytes need
    // no change. Unmarked bytes count as UTF-8 only when they are valid and go beyond ASCII.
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
        {"Notepad's Unicode", "\xFF\xFE" + Utf16Le("K=") + Utf16LeWord, "K=" + Cp1251Word, TextEncoding::Utf16LeWithBom},
        {"UTF-16 LE without its mark", Utf16Le("[Common]\r\n"), "[Common]\r\n", TextEncoding::Utf16Le},
        {"UTF-16 BE with its mark", "\xFE\xFF" + Swapped(Utf16Le("K=") + Utf16LeWord), "K=" + Cp1251Word,
         TextEncoding::Utf16BeWithBom},
        {"UTF-16 BE without its mark", Swapped(Utf16Le("[S]")), "[S]", TextEncoding::Utf16Be},
    };
    for (const auto& c : cases) {
        const auto decoded = DecodeSettingsText(c.bytes);
        EXPECT_EQ(decoded.text, c.text) << c.what;
        EXPECT_EQ(decoded.encoding, c.encoding) << c.what;
        // The CRs in these rows stand before an LF, so the flag stays down.
        EXPECT_FALSE(decoded.crLineEnds) << c.what;
    }
}

TEST(DecodeSettingsText, TellsLinesEndedByACrAlone) {
    // One CR alone is enough to raise the flag, even after a proper CR LF, as in the second text.
    for (const std::string& bytes : {std::string("[S]\rK=v\r"), std::string("[S]\r\nK=v\r"), "\xFF\xFE" + Utf16Le("[S]\rK=v")}) {
        const auto decoded = DecodeSettingsText(bytes);
        EXPECT_TRUE(decoded.crLineEnds) << bytes;
        EXPECT_NE(decoded.text.find("K=v"), std::string::npos) << bytes;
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
        {"a Chinese character in UTF-16 on line 2", "\xFF\xFE" + Utf16Le("A=1\nK=") + std::string("\x2D\x4E", 2), 2, 0x4E2D},
        {"a lone surrogate in UTF-16", "\xFF\xFE" + Utf16Le("K=") + std::string("\x00\xD8", 2), 1, 0},
        {"an odd last byte in UTF-16", "\xFF\xFE" + Utf16Le("K=v") + "v", 1, 0},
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
    // A sequence cut short gives the same answer as a valid character that Windows-1251 lacks.
    EXPECT_EQ(tav::os::Utf8ToCp1251Exact("\xD0"), std::nullopt);
}

}  // namespace
