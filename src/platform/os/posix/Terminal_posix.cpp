#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "platform/Error.h"
#include "platform/os/CodePages.h"
#include "platform/os/SettingsText.h"
#include "platform/os/Terminal.h"

namespace tav::os {
namespace {

bool NamesNoEncoding(const char* codeset) {
    return std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0;
}

// The locale's encoding; under the C locale a program takes UTF-8, as today's terminals speak it.
std::string ProgramCodeset() {
    if (std::setlocale(LC_CTYPE, "") == nullptr || NamesNoEncoding(nl_langinfo(CODESET)))
        std::setlocale(LC_CTYPE, "C.UTF-8");
    return nl_langinfo(CODESET);
}

// iconv in one pass; false when a character or a sequence cannot be converted.
bool Iconv(const std::string& to, const std::string& from, std::string_view text, std::string& out) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.assign(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return ok;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    const std::string codeset = ProgramCodeset();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string utf8 = argv[i];
        const bool converted = codeset == "UTF-8" || Iconv("UTF-8", codeset, argv[i], utf8);
        std::optional<std::string> text = converted ? Utf8ToCp1251Exact(utf8) : std::nullopt;
        if (!text)
            throw Error("argument " + std::to_string(i) +
                        " holds a character that Windows-1251 cannot hold, or is not in the terminal's encoding");
        args.push_back(std::move(*text));
    }
    return args;
}

std::string ToTerminalText(std::string_view cp1251) {
    const char* codeset = nl_langinfo(CODESET);
    if (NamesNoEncoding(codeset) || std::strcmp(codeset, "CP1251") == 0) return std::string(cp1251);
    if (std::strcmp(codeset, "UTF-8") == 0) return Cp1251ToUtf8(cp1251);
    std::string out;
    // A character the terminal lacks becomes its nearest form or '?'.
    if (Iconv(std::string(codeset) + "//TRANSLIT", "CP1251", cp1251, out)) return out;
    return out.empty() ? Cp1251ToUtf8(cp1251) : out;
}

void WriteText(std::FILE* stream, std::string_view cp1251, bool utf8WhenRedirected) {
    const bool redirected = isatty(fileno(stream)) == 0;
    const std::string out = utf8WhenRedirected && redirected ? Cp1251ToUtf8(cp1251) : ToTerminalText(cp1251);
    std::fwrite(out.data(), 1, out.size(), stream);
}

}  // namespace tav::os
