#include "db/pwdconsts.h"

#include "config/Ucfgreader.h"
#include "platform/os/Ini.h"

namespace tav::db {

std::string DecodeCredential(std::string_view Key, std::string_view Encoded) {
    std::string result;
    if (Key.empty() || Encoded.empty()) return result;
    // Payload pairs start at the third character; a last character without a partner is ignored.
    std::size_t n = 1;
    for (std::size_t p = 2; p + 1 < Encoded.size(); p += 2, ++n) {
        int low = static_cast<unsigned char>(Encoded[p]) - static_cast<unsigned char>(BaseLow);
        int high = static_cast<unsigned char>(Encoded[p + 1]) - static_cast<unsigned char>(BaseHigh);
        int v = high * 16 + low;
        unsigned char k = static_cast<unsigned char>(Key[(n + KeyOffset) % Key.size()]);
        result += static_cast<char>((static_cast<unsigned>(v) & 0xFFu) ^ k);
    }
    return result;
}

std::string EncodeCredential(std::string_view Key, std::string_view Plain, std::string_view Lead) {
    std::string out;
    if (Key.empty()) return out;
    out += Lead.size() > 0 ? Lead[0] : 'T';
    out += Lead.size() > 1 ? Lead[1] : 'V';
    for (std::size_t i = 0; i < Plain.size(); ++i) {
        unsigned char k = static_cast<unsigned char>(Key[(i + 1 + KeyOffset) % Key.size()]);
        unsigned v = static_cast<unsigned char>(Plain[i]) ^ k;
        out += static_cast<char>(BaseLow + (v & 0x0F));
        out += static_cast<char>(BaseHigh + (v >> 4));
    }
    return out;
}

void FillCredentials(data::TStringList& List, const std::string& ConfigFile) {
    const std::string key = os::ReadProfileString(ConfigFile, "Common", "CredentialKey", "");
    List.SetValue("USER_NAME", DecodeCredential(key, os::ReadProfileString(ConfigFile, "Common", "EncodedUserName", "")));
    List.SetValue("PASSWORD", DecodeCredential(key, os::ReadProfileString(ConfigFile, "Common", "EncodedPassword", "")));
    List.SetValue("lc_ctype", "WIN1251");
}

void FillCredentials(data::TStringList& List) { FillCredentials(List, config::ConfigFilePath()); }

}  // namespace tav::db
