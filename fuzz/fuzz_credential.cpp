// The credential decoder: arbitrary key and setting (split at the first zero byte), and the
// encoder's output decoding back to its input.
#include <string_view>

#include "FuzzTargets.h"
#include "db/pwdconsts.h"

int tav::fuzz::Credential(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = in.find('\0');
    const std::string_view key = in.substr(0, zero);
    const std::string_view rest = zero == std::string_view::npos ? std::string_view() : in.substr(zero + 1);
    const std::string plain = tav::db::DecodeCredential(key, rest);
    Require(plain.size() <= rest.size() / 2, "the decoded text is longer than half the setting");
    if (!key.empty())
        Require(tav::db::DecodeCredential(key, tav::db::EncodeCredential(key, rest)) == rest,
                "the encoder's output does not decode to its input");
    return 0;
}

TAV_FUZZ_ENTRY(tav::fuzz::Credential)
