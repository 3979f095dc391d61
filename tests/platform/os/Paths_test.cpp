/*
 * Checks that ModuleDirectory gives an existing folder ending in the separator, so a file name can
 * follow directly.
 */
#include "platform/os/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(Paths, ModuleDirectoryEndsWithTheSeparator) {
    const std::string dir = tav::os::ModuleDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), tav::os::PathSeparator);
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

}  // namespace
