#include "PersonData.h"

#include <fstream>

namespace popreg {

// Malformed sequences become U+FFFD rather than stopping the file.
std::u16string FromUtf8(const std::string& text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > text.size()) {
            ++i;
        } else {
            cp = len == 1 ? c : c & (0xFF >> (len + 1));
            bool ok = true;
            for (std::size_t k = 1; k < len; ++k) {
                unsigned char t = static_cast<unsigned char>(text[i + k]);
                if ((t & 0xC0) != 0x80) ok = false;
                cp = (cp << 6) | (t & 0x3F);
            }
            if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
            i += ok ? len : 1;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

Lookup FindPerson(const std::filesystem::path& file, const std::u16string& number) {
    Lookup found;
    std::ifstream in(file, std::ios::binary);
    if (!in) return found;
    found.readable = true;
    std::optional<Values>& person = found.person;
    bool inPerson = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            if (inPerson) break;
            inPerson = FromUtf8(line.substr(1, line.size() - 2)) == number;
            if (inPerson) person.emplace();
            continue;
        }
        if (!inPerson) continue;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        person->emplace(FromUtf8(line.substr(0, eq)), FromUtf8(line.substr(eq + 1)));
    }
    return found;
}

}  // namespace popreg
