// The built DLL's own tables, read from the file as the loader reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "PeImage.h"

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

TEST(ExportTable, HoldsExactlyTheFourExportsWithTheirOrdinals) {
    const tavtest::PeImage image = tavtest::ReadPeImage(TAV_LIBRARY_PATH);
    EXPECT_EQ(image.machine, 0x14C);  // i386
    EXPECT_TRUE(image.isDll);
    std::set<std::pair<std::string, std::uint32_t>> exports;
    for (const auto& e : image.exports) exports.insert({e.name, e.ordinal});
    const std::set<std::pair<std::string, std::uint32_t>> expected = {
        {"DeinitSearchDLL", 1}, {"InitSearchDLL", 2}, {"ChooseCorespondent", 3}, {"SearchCorespondent", 4}};
    EXPECT_EQ(exports, expected);
    EXPECT_EQ(image.exports.size(), 4u);
    EXPECT_EQ(image.exportedFunctions, 4u);  // nothing by ordinal alone either
}

TEST(ExportTable, NamesTheModuleTavSearchCorresp) {
    const tavtest::PeImage image = tavtest::ReadPeImage(TAV_LIBRARY_PATH);
    std::string name = image.exportModuleName;
    // The linker writes the module's file name; the module is TavSearchCorresp.
    if (Lower(name).size() > 4 && Lower(name).substr(name.size() - 4) == ".dll") name.resize(name.size() - 4);
    EXPECT_EQ(name, "TavSearchCorresp") << image.exportModuleName;
}

TEST(ImportTable, NamesOnlyWindowsSystemLibraries) {
    const std::set<std::string> system = {"kernel32.dll", "user32.dll",  "gdi32.dll",   "comctl32.dll",
                                          "ole32.dll",    "oleaut32.dll", "advapi32.dll", "msvcrt.dll",
                                          "shell32.dll",  "comdlg32.dll", "uxtheme.dll",  "version.dll"};
    const tavtest::PeImage image = tavtest::ReadPeImage(TAV_LIBRARY_PATH);
    ASSERT_FALSE(image.imports.empty());
    for (const auto& dll : image.imports) {
        const std::string name = Lower(dll);
        EXPECT_TRUE(system.count(name) == 1 || name.rfind("api-ms-win-", 0) == 0) << dll;
        for (const char* runtime : {"libgcc", "libstdc++", "libwinpthread"})
            EXPECT_EQ(name.find(runtime), std::string::npos) << dll;
    }
}

}  // namespace
