#pragma once
// Source files are UTF-8, the library's texts are Windows-1251. u8"..."_cp turns a literal into
// its Windows-1251 bytes at compile time; a character outside the code page is a compile error.
#include <cstddef>
#include <string_view>

namespace tav::text {

template <std::size_t N>
struct Cp1251Literal {
    char bytes[N]{};
    std::size_t size = 0;

    consteval Cp1251Literal(const char8_t (&utf8)[N]) {
        std::size_t i = 0;
        while (i + 1 < N) {
            unsigned c = utf8[i];
            unsigned cp;
            if (c < 0x80) {
                cp = c;
                i += 1;
            } else if ((c & 0xE0) == 0xC0) {
                cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
                i += 2;
            } else if ((c & 0xF0) == 0xE0) {
                cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
                i += 3;
            } else {
                throw "character outside Windows-1251";
            }
            bytes[size++] = static_cast<char>(encode(cp));
        }
    }

    static consteval unsigned encode(unsigned cp) {
        if (cp < 0x80) return cp;
        if (cp >= 0x0410 && cp <= 0x044F) return cp - 0x0410 + 0xC0;
        switch (cp) {
            case 0x0401: return 0xA8;  // Ё
            case 0x0451: return 0xB8;  // ё
            case 0x2116: return 0xB9;  // №
            case 0x00AB: return 0xAB;
            case 0x00BB: return 0xBB;
            case 0x2013: return 0x96;
            case 0x2014: return 0x97;
            case 0x00A0: return 0xA0;
            default: throw "character outside Windows-1251";
        }
    }
};

}  // namespace tav::text

namespace tav::literals {
template <tav::text::Cp1251Literal L>
constexpr std::string_view operator""_cp() {
    return {L.bytes, L.size};
}
}  // namespace tav::literals
