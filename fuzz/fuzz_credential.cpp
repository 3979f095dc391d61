// The credential decoder: arbitrary key and setting (split at the first zero byte), and the
// encoder's output decoding back to its input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "db/pwdconsts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = in.find('\0');
    const std::string_view key = in.substr(0, zero);
    const std::string_view rest = zero == std::string_view::npos ? std::string_view() : in.substr(zero + 1);
    const std::string plain = tav::db::DecodeCredential(key, rest);
    if (plain.size() > rest.size() / 2) __builtin_trap();
    if (!key.empty() && tav::db::DecodeCredential(key, tav::db::EncodeCredential(key, rest)) != rest) __builtin_trap();
    return 0;
}
