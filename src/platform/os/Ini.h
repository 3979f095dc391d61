#pragma once
// INI files read the way the Windows profile functions read them: section and key names without
// regard to case, the default for a missing key, values cut at 2047 characters.
#include <string>
#include <vector>

namespace tav::os {

inline constexpr std::size_t ProfileValueLimit = 2047;

// A file written in UTF-8 or UTF-16 reads as its Windows-1251 text; one that has none reads as
// its bytes (the configuration reader refuses it with the line). A CR alone ends a line.
std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& defaultValue);

// The values of several keys of one section, empty for a missing one, as ReadProfileString
// reads each: where the library reads the file itself, from one read.
std::vector<std::string> ReadProfileStrings(const std::string& file, const std::string& section,
                                            const std::vector<std::string>& keys);

// The key names of the section, each once; empty when the file or the section is missing.
std::vector<std::string> ReadProfileKeys(const std::string& file, const std::string& section);

// The section names of the file, each once; empty when the file is missing.
std::vector<std::string> ReadProfileSections(const std::string& file);

}  // namespace tav::os
