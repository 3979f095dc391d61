#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/FileVersion.h"
#include "support/TestSupport.h"

namespace {

// The section table is read from offsets in the file: cut files and a header pointing past the
// end give no version, and a shared object without the section gives none either.
TEST(FileVersion, DamagedOrForeignElfFilesHaveNone) {
    tavtest::TempDir dir;
    const std::string library = tavtest::ReadFile(TAV_LIBRARY_PATH);
    ASSERT_GT(library.size(), 4096u);
    std::string pastTheEnd = library;
    pastTheEnd[0x28] = pastTheEnd[0x29] = pastTheEnd[0x2A] = pastTheEnd[0x2B] = '\x7F';  // e_shoff
    std::string noNames = library;
    noNames[0x3E] = noNames[0x3F] = '\xFF';  // e_shstrndx beyond the table
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"header-only.so", library.substr(0, 64)},
                 {"half.so", library.substr(0, library.size() / 2)},
                 {"past-the-end.so", pastTheEnd},
                 {"no-names.so", noNames},
                 {"big-endian.so", std::string(library).replace(5, 1, "\x02")}};
    for (const auto& c : cases)
        EXPECT_EQ(tav::os::ModuleFileVersion(dir.Write(c.name, c.bytes).string()), std::nullopt) << c.name;
    EXPECT_EQ(tav::os::ModuleFileVersion(TAV_POPREG_SERVER_PATH), std::nullopt);
}

}  // namespace
