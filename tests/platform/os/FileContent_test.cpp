/*
 * Checks reading, probing and appending on real files, with a temporary folder of its own for each
 * test. A failed read must come back as data: no bytes, a reason, and a flag that tells an absent
 * path from one that is there but cannot be read.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/FileContent.h"
#include "support/TestSupport.h"

namespace {

TEST(ReadWholeFile, ReadsAFileAndGivesTheReasonWhenItCannot) {
    tavtest::TempDir dir;
    // The length 7 keeps the zero byte and the text after it; from the bare literal the string
    // would end after "one".
    const auto file = dir.Write("a.ini", std::string("one\0two", 7));
    const tav::os::FileContent read = tav::os::ReadWholeFile(file.string());
    ASSERT_TRUE(read.bytes);
    EXPECT_EQ(*read.bytes, std::string("one\0two", 7));

    const tav::os::FileContent missing = tav::os::ReadWholeFile((dir.path() / "none.ini").string());
    EXPECT_FALSE(missing.bytes);
    EXPECT_TRUE(missing.missing);
    EXPECT_FALSE(missing.reason.empty());

    std::filesystem::create_directory(dir.path() / "TavCfg.ini");
    const tav::os::FileContent folder = tav::os::ReadWholeFile((dir.path() / "TavCfg.ini").string());
    EXPECT_FALSE(folder.bytes);
    EXPECT_FALSE(folder.missing);  // it is there, and it is not a file
    EXPECT_NE(folder.reason.find("directory"), std::string::npos) << folder.reason;
}

TEST(FileContent, FileExistsOnlyForFiles) {
    tavtest::TempDir dir;
    const auto file = dir.Write("a.txt", "x");
    EXPECT_TRUE(tav::os::FileExists(file.string()));
    EXPECT_FALSE(tav::os::FileExists(dir.path().string()));
    EXPECT_FALSE(tav::os::FileExists((dir.path() / "missing.txt").string()));
}

TEST(FileContent, AppendLineAddsTheBytesAndCrLf) {
    tavtest::TempDir dir;
    const std::string path = (dir.path() / "log.txt").string();
    EXPECT_TRUE(tav::os::AppendLine(path, "first"));
    EXPECT_TRUE(tav::os::AppendLine(path, std::string("a\0b", 3)));
    EXPECT_TRUE(tav::os::AppendLine(path, ""));
    // 14 bytes: 5 + 2 for "first", 3 + 2 for the line with the zero byte, and 2 for the empty
    // line, which still gets its CrLf.
    EXPECT_EQ(tavtest::ReadFile(path), std::string("first\r\na\0b\r\n\r\n", 14));
    // The folders on the way are not created for the caller; the append reports false.
    EXPECT_FALSE(tav::os::AppendLine((dir.path() / "no" / "such" / "log.txt").string(), "lost"));
}

}  // namespace
