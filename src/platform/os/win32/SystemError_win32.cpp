#include <windows.h>

#include "platform/os/CodePages.h"
#include "platform/os/win32/SystemError.h"

namespace tav::win32 {

std::string SystemErrorText(std::uint32_t error, const std::string& subject) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string reason(n != 0 && text != nullptr ? reinterpret_cast<const char16_t*>(text) : u"",
                          n != 0 && text != nullptr ? n : 0);
    if (text != nullptr) LocalFree(text);
    while (!reason.empty() && (reason.back() == u'\n' || reason.back() == u'\r' || reason.back() == u' '))
        reason.pop_back();
    if (reason.empty()) return "error " + std::to_string(error);
    std::string said = os::Utf16ToCp1251(reason);
    if (!subject.empty())
        for (std::size_t at = said.find("%1"); at != std::string::npos; at = said.find("%1", at + subject.size()))
            said.replace(at, 2, subject);
    return said;
}

}  // namespace tav::win32
