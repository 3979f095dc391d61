#pragma once
// Reads the export and import directories of a 32-bit PE file, straight from its bytes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavtest {

struct PeExport {
    std::string name;
    std::uint32_t ordinal;
};

struct PeImage {
    std::uint16_t machine = 0;
    bool isDll = false;
    std::string exportModuleName;
    std::uint32_t exportedFunctions = 0;  // address table entries, named or not
    std::vector<PeExport> exports;
    std::vector<std::string> imports;  // DLL names of the import directory
};

// Raises std::runtime_error naming what is malformed.
PeImage ReadPeImage(const std::filesystem::path& file);

}  // namespace tavtest
