#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/Error.h"
#include "platform/os/CodePages.h"

namespace tav::os {

namespace {

struct IconvHandle {
    iconv_t h;
    explicit IconvHandle(const char* to, const char* from) : h(iconv_open(to, from)) {
        if (h == reinterpret_cast<iconv_t>(-1)) throw Error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~IconvHandle() { iconv_close(h); }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
};

// Bytes of the character at in: a whole UTF-8 sequence or UTF-16 surrogate pair, else one unit.
std::size_t CharacterLength(const char* from, const char* in, std::size_t left, std::size_t unit) {
    std::size_t n = unit;
    const auto lead = static_cast<unsigned char>(in[0]);
    if (std::strcmp(from, "UTF-8") == 0 && lead >= 0xC0) n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (unit == 2 && left >= 2) {
        const unsigned hi = static_cast<unsigned char>(in[1]);
        if (hi >= 0xD8 && hi <= 0xDB) n = 4;
    }
    return n < left ? n : left;
}

// Converts byte-wise; a character the target lacks becomes '?', an invalid sequence is skipped.
std::string Convert(const char* to, const char* from, const char* data, std::size_t size, std::size_t unit) {
    IconvHandle cd(to, from);
    std::string out;
    out.resize(size * 4 + 16);
    char* in = const_cast<char*>(data);
    std::size_t inLeft = size;
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd.h, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            std::size_t used = static_cast<std::size_t>(outPtr - out.data());
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL: skip the character, put one replacement in its place.
        std::size_t skip = CharacterLength(from, in, inLeft, unit);
        in += skip;
        inLeft -= skip;
        if (outLeft < 4) {
            std::size_t used = static_cast<std::size_t>(outPtr - out.data());
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
        }
        std::string q;
        if (std::strcmp(to, "UTF-16LE") == 0) q = std::string("?\0", 2); else q = "?";
        std::memcpy(outPtr, q.data(), q.size());
        outPtr += q.size();
        outLeft -= q.size();
    }
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return out;
}

}  // namespace

std::u16string Cp1251ToUtf16(std::string_view text) {
    std::string bytes = Convert("UTF-16LE", "CP1251", text.data(), text.size(), 1);
    std::u16string out(bytes.size() / 2, u'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::string Utf16ToCp1251(std::u16string_view text) {
    return Convert("CP1251", "UTF-16LE", reinterpret_cast<const char*>(text.data()), text.size() * 2, 2);
}

std::string Cp1251ToUtf8(std::string_view text) { return Convert("UTF-8", "CP1251", text.data(), text.size(), 1); }

std::string Utf8ToCp1251(std::string_view text) { return Convert("CP1251", "UTF-8", text.data(), text.size(), 1); }

}  // namespace tav::os
