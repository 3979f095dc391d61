#pragma once
// The database log-in, kept enciphered in the deployment's settings.
#include <string>
#include <string_view>

#include "platform/data/TStringList.h"

namespace tav::db {

inline constexpr char BaseLow = 'K';
inline constexpr char BaseHigh = 'C';
inline constexpr unsigned KeyOffset = 3;

std::string DecodeCredential(std::string_view Key, std::string_view Encoded);
// The inverse of DecodeCredential; Lead gives the two characters that carry no payload.
std::string EncodeCredential(std::string_view Key, std::string_view Plain, std::string_view Lead = "TV");

// Sets USER_NAME, PASSWORD and lc_ctype, read from EncodedUserName, EncodedPassword and
// CredentialKey in section Common of the configuration file.
void FillCredentials(data::TStringList& List, const std::string& ConfigFile);
void FillCredentials(data::TStringList& List);

}  // namespace tav::db
