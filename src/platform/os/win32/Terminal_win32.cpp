#include <windows.h>
#include <io.h>
#include <shellapi.h>

#include "platform/Error.h"
#include "platform/os/CodePages.h"
#include "platform/os/SettingsText.h"
#include "platform/os/Terminal.h"

namespace tav::os {
namespace {

std::string Utf16ToUtf8(const wchar_t* text) {
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 1) return {};
    std::string out(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), needed, nullptr, nullptr);
    out.pop_back();  // the terminating zero
    return out;
}

struct LocalMemory {
    wchar_t** p;
    ~LocalMemory() {
        if (p != nullptr) LocalFree(p);
    }
};

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
    // The narrow arguments went through the ANSI code page, which may lack Cyrillic: a key typed
    // as "Община" would arrive as "??????".
    int count = 0;
    LocalMemory wide{CommandLineToArgvW(GetCommandLineW(), &count)};
    if (wide.p == nullptr) throw Error("the command line cannot be read");
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        // A lone surrogate becomes U+FFFD, which is refused with the rest.
        std::optional<std::string> text = Utf8ToCp1251Exact(Utf16ToUtf8(wide.p[i]));
        if (!text)
            throw Error("argument " + std::to_string(i) + " holds a character that Windows-1251 cannot hold");
        args.push_back(std::move(*text));
    }
    return args;
}

std::string ToTerminalText(std::string_view cp1251) { return Cp1251ToUtf8(cp1251); }

void WriteText(std::FILE* stream, std::string_view cp1251, bool) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        // A console shows every character through its wide output, whatever its code page.
        std::fflush(stream);
        const std::u16string wide = Cp1251ToUtf16(cp1251);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    const std::string out = Cp1251ToUtf8(cp1251);
    std::fwrite(out.data(), 1, out.size(), stream);
}

}  // namespace tav::os
