// The log file as Windows shows what AppendLine does with its handle.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/os/FileContent.h"
#include "support/TestSupport.h"

namespace {

TEST(FileContent, AppendLineClosesTheFileAfterEveryLine) {
    tavtest::TempDir dir;
    const std::string path = (dir.path() / "ZQ.log").string();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(tav::os::AppendLine(path, "line"));
    // Nobody else holds the file: it opens without any sharing.
    HANDLE exclusive = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    // A share mode of 0 makes CreateFileA fail while another handle to the file is open with read
    // or write access, so success here shows that none of the three appends left its handle
    // behind.
    EXPECT_NE(exclusive, INVALID_HANDLE_VALUE);
    if (exclusive != INVALID_HANDLE_VALUE) CloseHandle(exclusive);
    EXPECT_EQ(tavtest::ReadFile(path), "line\r\nline\r\nline\r\n");
}

TEST(FileContent, AppendLineFailsWhileAnotherWriterHoldsTheFile) {
    tavtest::TempDir dir;
    const std::string path = (dir.path() / "ZQ.log").string();
    ASSERT_TRUE(tav::os::AppendLine(path, "before"));
    // This handle lets others read and write, so the append below fails by the terms on which
    // AppendLine itself opens the file, not because this writer shuts it out.
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(tav::os::AppendLine(path, "lost"));
    CloseHandle(writer);
    EXPECT_TRUE(tav::os::AppendLine(path, "after"));
    // The refused line is dropped, not kept for the next call.
    EXPECT_EQ(tavtest::ReadFile(path), "before\r\nafter\r\n");
}

}  // namespace
