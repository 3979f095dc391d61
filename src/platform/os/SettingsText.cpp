#include <array>
#include <string>

#include "platform/data/Text.h"
#include "platform/os/CodePages.h"
#include "platform/os/FileContent.h"
#include "platform/os/SettingsText.h"

namespace tav::os {
namespace {

// The next character of a UTF-8 text, advancing pos; nothing for a sequence that is not UTF-8
// (overlong forms and surrogates included).
std::optional<char32_t> NextUtf8(std::string_view s, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || pos + length > s.size()) return std::nullopt;
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    static constexpr std::array<char32_t, 5> least{0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    pos += length;
    return c;
}

// The byte of a character in Windows-1251, from the platform's own table of the code page.
std::optional<char> Cp1251Byte(char32_t c) {
    if (c < 0x80) return static_cast<char>(c);
    static const std::array<char16_t, 128> upper = [] {
        std::string bytes;
        for (int b = 0x80; b <= 0xFF; ++b) bytes += static_cast<char>(b);
        const std::u16string wide = Cp1251ToUtf16(bytes);
        std::array<char16_t, 128> table{};
        // The code page leaves 0x98 undefined; a converter that maps it to '?' gives no entry.
        for (std::size_t i = 0; i < table.size() && i < wide.size(); ++i) table[i] = wide[i] == u'?' ? 0 : wide[i];
        return table;
    }();
    for (std::size_t i = 0; i < upper.size(); ++i)
        if (upper[i] != 0 && upper[i] == c) return static_cast<char>(0x80 + i);
    return std::nullopt;
}

bool IsUtf8(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();)
        if (!NextUtf8(s, pos)) return false;
    return true;
}

int LineAt(std::string_view s, std::size_t pos) {
    int line = 1;
    for (std::size_t i = 0; i < pos; ++i) line += s[i] == '\n';
    return line;
}

// Where a conversion stopped: the offset, and the character (0 for bytes that are not UTF-8).
struct Unmapped {
    std::size_t offset = 0;
    char32_t character = 0;
};

std::optional<std::string> ToCp1251(std::string_view utf8, Unmapped& bad) {
    std::string text;
    text.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t at = pos;
        const std::optional<char32_t> c = NextUtf8(utf8, pos);
        const std::optional<char> b = c ? Cp1251Byte(*c) : std::nullopt;
        if (!b) {
            bad = {at, c.value_or(0)};
            return std::nullopt;
        }
        text += *b;
    }
    return text;
}

// The characters of a UTF-16 text (without its mark), each with the line it stands on; a lone
// surrogate or an odd last byte stops it with character 0.
std::string FromUtf16(std::string_view bytes, bool bigEndian, TextEncoding encoding) {
    const auto unit = [&](std::size_t i) -> char32_t {
        const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    };
    std::string text;
    text.reserve(bytes.size() / 2);
    int line = 1;
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (pos + 2 > bytes.size()) throw SettingsTextError(line, 0, encoding);
        char32_t c = unit(pos);
        pos += 2;
        if (c >= 0xD800 && c <= 0xDBFF && pos + 2 <= bytes.size() && unit(pos) >= 0xDC00 && unit(pos) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(pos) - 0xDC00);
            pos += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            throw SettingsTextError(line, 0, encoding);
        }
        const std::optional<char> b = Cp1251Byte(c);
        if (!b) throw SettingsTextError(line, c, encoding);
        text += *b;
        line += c == '\n';
    }
    return text;
}

bool HasLoneCr(std::string_view s) {
    for (std::size_t i = s.find('\r'); i != std::string_view::npos; i = s.find('\r', i + 1))
        if (i + 1 == s.size() || s[i + 1] != '\n') return true;
    return false;
}

SettingsText Decoded(std::string text, TextEncoding encoding) {
    const bool cr = HasLoneCr(text);
    return {std::move(text), encoding, cr};
}

}  // namespace

SettingsTextError::SettingsTextError(int line, char32_t character, TextEncoding encoding)
    : std::runtime_error(
          "line " + std::to_string(line) + ": " +
          (character == 0 ? std::string("not ") + EncodingName(encoding) : "character outside Windows-1251")),
      line_(line),
      character_(character),
      encoding_(encoding) {}

const char* EncodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8: return "UTF-8";
        case TextEncoding::Utf8WithBom: return "UTF-8 with byte order mark";
        case TextEncoding::Utf16Le: return "UTF-16 LE";
        case TextEncoding::Utf16LeWithBom: return "UTF-16 LE with byte order mark";
        case TextEncoding::Utf16Be: return "UTF-16 BE";
        case TextEncoding::Utf16BeWithBom: return "UTF-16 BE with byte order mark";
        case TextEncoding::Windows1251: break;
    }
    return "Windows-1251";
}

SettingsText DecodeSettingsText(std::string_view bytes) {
    const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    const auto utf16 = [&](std::size_t mark, bool bigEndian, TextEncoding e) {
        return Decoded(FromUtf16(bytes.substr(mark), bigEndian, e), e);
    };
    if (starts("\xFF\xFE")) return utf16(2, false, TextEncoding::Utf16LeWithBom);
    if (starts("\xFE\xFF")) return utf16(2, true, TextEncoding::Utf16BeWithBom);
    // An INI text begins with a character of ASCII, never with a zero byte.
    const auto ascii = [&](std::size_t i) { return bytes[i] != '\0' && static_cast<unsigned char>(bytes[i]) < 0x80; };
    if (bytes.size() >= 2 && ascii(0) && bytes[1] == '\0') return utf16(0, false, TextEncoding::Utf16Le);
    if (bytes.size() >= 2 && bytes[0] == '\0' && ascii(1)) return utf16(0, true, TextEncoding::Utf16Be);
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    const bool marked = starts(bom);
    if (!marked && (text::IsAscii(bytes) || !IsUtf8(bytes))) return Decoded(std::string(bytes), TextEncoding::Windows1251);
    const std::string_view utf8 = marked ? bytes.substr(bom.size()) : bytes;
    Unmapped bad;
    std::optional<std::string> text = ToCp1251(utf8, bad);
    if (!text) throw SettingsTextError(LineAt(utf8, bad.offset), bad.character);
    return Decoded(std::move(*text), marked ? TextEncoding::Utf8WithBom : TextEncoding::Utf8);
}

std::optional<SettingsText> ReadSettingsFile(const std::string& path) {
    FileContent content = ReadWholeFile(path);
    if (!content.bytes) return std::nullopt;
    try {
        return DecodeSettingsText(*content.bytes);
    } catch (const SettingsTextError&) {
        return Decoded(std::move(*content.bytes), TextEncoding::Windows1251);
    }
}

std::optional<std::string> Utf8ToCp1251Exact(std::string_view utf8) {
    Unmapped bad;
    return ToCp1251(utf8, bad);
}

}  // namespace tav::os
