#include <windows.h>

#include <algorithm>
#include <limits>

#include "platform/os/CodePages.h"

namespace tav::os {
namespace {

constexpr UINT CodePage1251 = 1251;

std::u16string ToWide(UINT codePage, std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max()));
    const int needed = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (needed <= 0) return {};
    std::u16string out(static_cast<std::size_t>(needed), u'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, reinterpret_cast<wchar_t*>(out.data()), needed);
    return out;
}

// No character outside the basic plane is in the code page: a surrogate pair, or a lone
// surrogate, becomes one '?' instead of one per code unit.
std::u16string CollapseSurrogates(std::u16string_view text) {
    auto high = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
    auto low = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (high(text[i]) && i + 1 < text.size() && low(text[i + 1])) {
            out += u'?';
            ++i;
        } else {
            out += high(text[i]) || low(text[i]) ? u'?' : text[i];
        }
    }
    return out;
}

std::string FromWide(UINT codePage, std::u16string_view original) {
    const std::u16string collapsed = codePage == CP_UTF8 ? std::u16string() : CollapseSurrogates(original);
    const std::u16string_view text = codePage == CP_UTF8 ? original : std::u16string_view(collapsed);
    if (text.empty()) return {};
    const int size = static_cast<int>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max()));
    const wchar_t* data = reinterpret_cast<const wchar_t*>(text.data());
    // No best-fit guesses: a character the code page lacks becomes '?', as on the other targets.
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int needed = WideCharToMultiByte(codePage, flags, data, size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string out(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(codePage, flags, data, size, out.data(), needed, nullptr, nullptr);
    return out;
}

}  // namespace

std::u16string Cp1251ToUtf16(std::string_view text) { return ToWide(CodePage1251, text); }

std::string Utf16ToCp1251(std::u16string_view text) { return FromWide(CodePage1251, text); }

std::string Cp1251ToUtf8(std::string_view text) { return FromWide(CP_UTF8, ToWide(CodePage1251, text)); }

std::string Utf8ToCp1251(std::string_view text) { return FromWide(CodePage1251, ToWide(CP_UTF8, text)); }

}  // namespace tav::os
