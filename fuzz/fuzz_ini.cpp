// The INI parser behind the POSIX profile reader, the reading of an entry count, and the
// file's encoding. The first line names the section, the second the key, the rest is the
// file's content.
#include <string>
#include <string_view>
#include <utility>

#include "FuzzTargets.h"
#include "config/Ucfgreader.h"
#include "platform/data/Text.h"
#include "platform/os/CodePages.h"
#include "platform/os/Ini.h"
#include "platform/os/IniParser.h"
#include "platform/os/SettingsText.h"

int tav::fuzz::Ini(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto line = [&in]() {
        const std::size_t nl = in.find('\n');
        std::string_view l = in.substr(0, nl);
        in.remove_prefix(nl == std::string_view::npos ? in.size() : nl + 1);
        return l;
    };
    const std::string_view section = line();
    const std::string_view key = line();
    for (const auto& [s, k] : {std::pair{section, key}, std::pair{std::string_view("Common"), std::string_view("DefDBDir")}}) {
        const auto value = tav::os::FindProfileValue(in, s, k);
        Require(!value || value->size() <= tav::os::ProfileValueLimit, "a value longer than the profile limit");
    }
    // Every listed key is found, and listed once.
    const auto keys = tav::os::FindProfileKeys(in, section);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        Require(tav::os::FindProfileValue(in, section, keys[i]).has_value(), "a listed key is not found");
        for (std::size_t j = 0; j < i; ++j) Require(!tav::text::SameTextAscii(keys[i], keys[j]), "a key listed twice");
    }
    // The entry count a section's Number gives: a 32-bit integer with at most one sign.
    long long n = 0;
    const std::string number = tav::os::FindProfileValue(in, section, "Number").value_or("");
    if (tav::config::ParseConfigInteger(number, n)) {
        Require(n >= -0x7FFFFFFFLL && n <= 0x7FFFFFFFLL, "an entry count past 32 bits");
        Require(number.size() < 2 || !((number[0] == '-' || number[0] == '+') && (number[1] == '-' || number[1] == '+')),
                "a number with two signs");
    }
    // A file written in UTF-8 or UTF-16 becomes Windows-1251 that turns back into the same
    // text; any other file stays as it is.
    try {
        const tav::os::SettingsText decoded = tav::os::DecodeSettingsText(in);
        if (decoded.encoding == tav::os::TextEncoding::Windows1251) {
            Require(decoded.text == in, "a Windows-1251 file changed");
        } else if (tav::os::IsUtf16(decoded.encoding)) {
            const bool marked = decoded.encoding == tav::os::TextEncoding::Utf16LeWithBom ||
                                decoded.encoding == tav::os::TextEncoding::Utf16BeWithBom;
            const bool big = decoded.encoding == tav::os::TextEncoding::Utf16Be ||
                             decoded.encoding == tav::os::TextEncoding::Utf16BeWithBom;
            const std::string_view units = in.substr(marked ? 2 : 0);
            std::string again;
            for (char16_t u : tav::os::Cp1251ToUtf16(decoded.text)) {
                const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
                again += big ? std::string{high, low} : std::string{low, high};
            }
            Require(again == units, "a UTF-16 file does not come back");
        } else {
            const std::string_view utf8 =
                decoded.encoding == tav::os::TextEncoding::Utf8WithBom ? in.substr(3) : in;
            Require(tav::os::Cp1251ToUtf8(decoded.text) == utf8, "a UTF-8 file does not come back");
        }
    } catch (const tav::os::SettingsTextError& e) {
        Require(e.line() >= 1, "an error without its line");
    }
    return 0;
}

TAV_FUZZ_ENTRY(tav::fuzz::Ini)
