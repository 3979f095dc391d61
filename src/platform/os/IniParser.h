#pragma once
// The INI text parser behind the POSIX profile reader; kept apart so it can be tested and fuzzed
// on its own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav::os {

// The value of key in section, as GetPrivateProfileStringA would return it (blanks around it
// removed, one pair of matching quotes removed, cut to 2047 characters), or nothing when the
// section or the key is missing. The first of duplicate sections and keys wins. Lines end with
// LF, CR LF or a CR alone.
std::optional<std::string> FindProfileValue(std::string_view content, std::string_view section,
                                            std::string_view key);

// The key names of the first section of that name, in file order, each once.
std::vector<std::string> FindProfileKeys(std::string_view content, std::string_view section);

// The section names, in file order, each once.
std::vector<std::string> FindProfileSections(std::string_view content);

// Every section head and key line of the text as the reader meets them, duplicates included,
// for a check that must see what the reader passes over.
struct ProfileLine {
    int number = 0;  // from 1
    bool section = false;
    std::string name;   // the section's or the key's
    std::string value;  // a key's value, as FindProfileValue gives it
};
std::vector<ProfileLine> ProfileLines(std::string_view content);

}  // namespace tav::os
