#include <cstdio>
#include <new>

#include "platform/com/Com.h"

namespace tav::com {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads 2 * bytes hex digits at pos into value; false on anything else.
bool ReadHex(const std::string& s, std::size_t& pos, int bytes, std::uint64_t& value) {
    value = 0;
    for (int i = 0; i < 2 * bytes; ++i, ++pos) {
        if (pos >= s.size()) return false;
        int d = HexDigit(s[pos]);
        if (d < 0) return false;
        value = (value << 4) | static_cast<unsigned>(d);
    }
    return true;
}

bool Expect(const std::string& s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

std::string GuidToString(const GUID& g) {
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

bool GuidFromString(const std::string& text, GUID& out) {
    const bool braced = !text.empty() && text.front() == '{';
    if (text.size() != (braced ? 38u : 36u)) return false;
    if (braced && text.back() != '}') return false;
    std::size_t pos = braced ? 1 : 0;
    std::uint64_t v = 0;
    GUID g{};
    if (!ReadHex(text, pos, 4, v)) return false;
    g.Data1 = static_cast<std::uint32_t>(v);
    if (!Expect(text, pos, '-') || !ReadHex(text, pos, 2, v)) return false;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!Expect(text, pos, '-') || !ReadHex(text, pos, 2, v)) return false;
    g.Data3 = static_cast<std::uint16_t>(v);
    if (!Expect(text, pos, '-')) return false;
    for (int i = 0; i < 8; ++i) {
        if (i == 2 && !Expect(text, pos, '-')) return false;
        if (!ReadHex(text, pos, 1, v)) return false;
        g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    out = g;
    return true;
}

Bstr MakeBstr(std::u16string_view text) {
    Bstr owned(SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size())));
    if (!owned) throw std::bad_alloc();
    return owned;
}

std::string StatusText(HRESULT hr) {
    struct Known {
        HRESULT hr;
        const char* name;
        const char* words;
    };
    static constexpr Known known[] = {
        {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", "class not registered"},
        {CO_E_CLASSSTRING, "CO_E_CLASSSTRING", "ProgID not registered"},
        {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED", "COM is not initialised on the calling thread"},
        {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND", "the server's module cannot be loaded"},
        {CO_E_ERRORINDLL, "CO_E_ERRORINDLL", "the server's module is not a COM server"},
        {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE", "the server's module does not serve the class"},
        {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION", "the class cannot be aggregated"},
        {E_NOINTERFACE, "E_NOINTERFACE", "the object does not offer the interface"},
        {E_POINTER, "E_POINTER", "invalid pointer"},
        {E_FAIL, "E_FAIL", "unspecified failure"},
        {E_UNEXPECTED, "E_UNEXPECTED", "unexpected failure"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY", "out of memory"},
        {E_INVALIDARG, "E_INVALIDARG", "invalid argument"},
        {static_cast<HRESULT>(0x80070002u), "", "the system cannot find the file"},
        {static_cast<HRESULT>(0x80070005u), "E_ACCESSDENIED", "access denied"},
    };
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(hr));
    for (const Known& k : known)
        if (k.hr == hr) return std::string(k.words) + " (" + (*k.name ? std::string(k.name) + ", " : "") + number + ")";
    return std::string("status ") + number;
}

}  // namespace tav::com
