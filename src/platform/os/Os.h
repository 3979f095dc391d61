#pragma once
// What the library needs of the operating system. One header; posix/ and win32/ implement it.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tav::os {

#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

// Directory of the library's own module file (not the host's executable), with its final separator.
std::string ModuleDirectory();

// Hands a finished line to the debugger output; nothing is added to it.
void DebuggerOutput(const std::string& line);

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};
LocalTime Now();

std::optional<std::string> GetEnv(const char* name);

bool FileExists(const std::string& path);

// Whether every local user may read the file (Linux: its mode bits, through links). Windows:
// false, its rights are the folder's and the domain's, which no mode tells.
bool ReadableByEveryUser(const std::string& path);

// Opens the file for writing (created when missing, others may read but not write it), appends
// the bytes and CR LF, closes it. False when it could not be opened; write results are not examined.
bool AppendLine(const std::string& path, std::string_view bytes);

// Code page conversion: always Windows-1251, never the process's code page.
std::u16string Cp1251ToUtf16(std::string_view text);
std::string Utf16ToCp1251(std::u16string_view text);
std::string Cp1251ToUtf8(std::string_view text);
std::string Utf8ToCp1251(std::string_view text);

// A file's whole content, read the way the system opens it for reading; when it cannot be read,
// whether it is missing and the system's reason.
struct FileContent {
    std::optional<std::string> bytes;
    bool missing = false;
    std::string reason;  // Windows-1251
};
FileContent ReadWholeFile(const std::string& path);

// The encodings a settings file may be written in. Today's editors write UTF-8; the settings are
// Windows-1251 text, and Windows-1251 with Cyrillic is never valid UTF-8, so the bytes tell.
enum class TextEncoding { Windows1251, Utf8, Utf8WithBom };
const char* EncodingName(TextEncoding encoding);

struct SettingsText {
    std::string text;  // Windows-1251
    TextEncoding encoding;
};

// A settings text that cannot become Windows-1251: the line it stands on (from 1) and the
// character, or 0 for bytes that are not UTF-8 after a byte order mark.
class SettingsTextError : public std::runtime_error {
public:
    SettingsTextError(int line, char32_t character);
    int line() const noexcept { return line_; }
    char32_t character() const noexcept { return character_; }

private:
    int line_;
    char32_t character_;
};

// UTF-8 (with its byte order mark, or valid UTF-8 holding non-ASCII bytes) converted to
// Windows-1251; anything else is Windows-1251 already and comes back unchanged.
SettingsText DecodeSettingsText(std::string_view bytes);

// A UTF-8 text in Windows-1251, or nothing when a character has no place there.
std::optional<std::string> Utf8ToCp1251Exact(std::string_view utf8);

// The running program's arguments, without its name, as Windows-1251 text: on Windows from the
// wide command line (never through the ANSI code page), elsewhere in the locale's encoding (the
// C locale taken as UTF-8). Raises Error naming an argument with a character Windows-1251 lacks.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Windows-1251 text in the encoding a reader of the terminal expects: the locale's on Linux
// (unchanged when the locale names no encoding), UTF-8 on Windows.
std::string ToTerminalText(std::string_view cp1251);

// Writes Windows-1251 text for its reader: a Windows console through its wide output, anything
// else as ToTerminalText gives it; with utf8WhenRedirected a file or pipe gets UTF-8 (JSON).
void WriteText(std::FILE* stream, std::string_view cp1251, bool utf8WhenRedirected = false);

}  // namespace tav::os

namespace tav::os {
// Full path of the running program's executable file.
std::string ExecutablePath();
// The system drive's root, with its separator: "c:\" on Windows, "/" elsewhere.
std::string SystemRoot();
}  // namespace tav::os
