#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/com/Com.h"

// A BSTR is the character part of one malloc block: [byte count][characters][zero character].
// Every module that hands BSTRs across uses this same layout and the C library's allocator, so
// a text allocated by a server is freed by the client.
namespace tav::com {
namespace {
constexpr std::size_t PrefixBytes = sizeof(std::uint32_t);

unsigned char* Block(BSTR text) { return reinterpret_cast<unsigned char*>(text) - PrefixBytes; }
}  // namespace

BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length) {
    if (length > (std::numeric_limits<std::uint32_t>::max() - PrefixBytes - 2) / 2) return nullptr;
    const std::uint32_t bytes = length * 2;
    auto* block = static_cast<unsigned char*>(std::malloc(PrefixBytes + bytes + 2));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &bytes, PrefixBytes);
    auto* chars = reinterpret_cast<char16_t*>(block + PrefixBytes);
    if (text != nullptr)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[length] = u'\0';
    return chars;
}

BSTR SysAllocString(const char16_t* text) {
    if (text == nullptr) return nullptr;
    std::size_t n = 0;
    while (text[n] != u'\0') ++n;
    if (n > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    return SysAllocStringLen(text, static_cast<std::uint32_t>(n));
}

std::uint32_t SysStringLen(BSTR text) {
    if (text == nullptr) return 0;
    std::uint32_t bytes;
    std::memcpy(&bytes, Block(text), PrefixBytes);
    return bytes / 2;
}

void SysFreeString(BSTR text) {
    if (text != nullptr) std::free(Block(text));
}

}  // namespace tav::com
