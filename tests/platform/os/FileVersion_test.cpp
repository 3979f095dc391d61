/*
 * Checks that ModuleFileVersion gives the built library the project's version, and gives none for
 * a file that is no module.
 */
#include <gtest/gtest.h>

#include "TavVersion.h"
#include "platform/os/FileVersion.h"
#include "support/TestSupport.h"

namespace {

TEST(FileVersion, TheBuiltLibraryCarriesTheProjectVersion) {
    EXPECT_EQ(tav::os::ModuleFileVersion(TAV_LIBRARY_PATH), std::optional<std::string>(TAV_VERSION));
}

TEST(FileVersion, AFileThatIsNoModuleOrIsMissingHasNone) {
    tavtest::TempDir dir;
    // The text begins with MZ, a DOS header's mark, so those two letters alone must not pass.
    const std::string cases[] = {dir.Write("notes.txt", "MZ and ELF are only letters here").string(),
                                 dir.Write("empty.dll", "").string(), (dir.path() / "missing.dll").string()};
    for (const auto& path : cases) EXPECT_EQ(tav::os::ModuleFileVersion(path), std::nullopt) << path;
}

}  // namespace
