#pragma once
// The server's people: a UTF-8 text file with one block per person,
//
//   [8001010001]
//   FirstName=Иван
//   IdDocDate=20050315
//
// a header line with the personal number, then name=value lines. Blank lines and lines that
// begin with '#' or ';' are skipped. Names and numbers are compared exactly.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace popreg {

using Values = std::map<std::u16string, std::u16string>;

struct Lookup {
    bool readable = false;  // false: the file could not be opened
    std::optional<Values> person;
};

// The values of the person with that number, if the file has the person.
Lookup FindPerson(const std::filesystem::path& file, const std::u16string& number);

std::u16string FromUtf8(const std::string& text);

}  // namespace popreg
