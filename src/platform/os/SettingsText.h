#pragma once
// The text of a settings file as the library reads it, whatever encoding an editor wrote it in.
// Portable: SettingsText.cpp, on the platform's own table of Windows-1251.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tav::os {

// The encodings a settings file may be written in. Today's editors write UTF-8; the settings are
// Windows-1251 text, and Windows-1251 with Cyrillic is never valid UTF-8, so the bytes tell.
// Notepad's "Unicode" is UTF-16 LE with its byte order mark; a text in UTF-16 without one tells
// itself by the zero byte of its first character.
enum class TextEncoding { Windows1251, Utf8, Utf8WithBom, Utf16Le, Utf16LeWithBom, Utf16Be, Utf16BeWithBom };
const char* EncodingName(TextEncoding encoding);
constexpr bool IsUtf16(TextEncoding e) {
    return e == TextEncoding::Utf16Le || e == TextEncoding::Utf16LeWithBom || e == TextEncoding::Utf16Be ||
           e == TextEncoding::Utf16BeWithBom;
}

struct SettingsText {
    std::string text;  // Windows-1251
    TextEncoding encoding;
    // Some line ends with a CR alone (old Mac editors): the reader ends a line there too.
    bool crLineEnds = false;
};

// A settings text that cannot become Windows-1251: the line it stands on (from 1) and the
// character, or 0 for bytes that are not of the encoding (UTF-8 after a byte order mark, UTF-16).
class SettingsTextError : public std::runtime_error {
public:
    SettingsTextError(int line, char32_t character, TextEncoding encoding = TextEncoding::Utf8);
    int line() const noexcept { return line_; }
    char32_t character() const noexcept { return character_; }
    TextEncoding encoding() const noexcept { return encoding_; }

private:
    int line_;
    char32_t character_;
    TextEncoding encoding_;
};

// UTF-8 (with its byte order mark, or valid UTF-8 holding non-ASCII bytes) and UTF-16 converted
// to Windows-1251; anything else is Windows-1251 already and comes back unchanged.
SettingsText DecodeSettingsText(std::string_view bytes);

// A settings file's text, read whole: UTF-8 converted as DecodeSettingsText converts it, a file
// that cannot become Windows-1251 as its bytes (and marked Windows-1251). Nothing when the file
// cannot be read.
std::optional<SettingsText> ReadSettingsFile(const std::string& path);

// A UTF-8 text in Windows-1251, or nothing when a character has no place there.
std::optional<std::string> Utf8ToCp1251Exact(std::string_view utf8);

}  // namespace tav::os
