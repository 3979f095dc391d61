// The debugger output's pipe for a host that reads the log itself (TAV_DEBUG_OUTPUT=fd:N).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/os/DebugOutputCapture.h"
#include "platform/os/DebuggerOutput.h"
#include "support/TestSupport.h"

namespace {

TEST(DebugOutput, ACaptureGetsEachLineAndPutsTheSettingBack) {
    ::setenv("TAV_DEBUG_OUTPUT", "syslog-not-this-time", 1);
    std::vector<std::string> echoed;
    tav::os::DebugOutputCapture capture([&](const std::string& line) { echoed.push_back(line); });
    tav::os::DebuggerOutput("first \xC8\xE2\xE0\xED");  // Windows-1251 stays as it is
    tav::os::DebuggerOutput("second");
    const std::vector<std::string> lines = capture.Finish();
    EXPECT_EQ(lines, (std::vector<std::string>{"first \xC8\xE2\xE0\xED", "second"}));
    EXPECT_EQ(echoed, lines);
    EXPECT_STREQ(std::getenv("TAV_DEBUG_OUTPUT"), "syslog-not-this-time");
    ::unsetenv("TAV_DEBUG_OUTPUT");
}

// A pipe nobody reads does not end the process, and what is not a pipe is left alone.
TEST(DebugOutput, OnlyAPipeIsWrittenAndAClosedOneEndsNothing) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    ::setenv("TAV_DEBUG_OUTPUT", ("fd:" + std::to_string(fds[1])).c_str(), 1);
    tav::os::DebuggerOutput("nobody reads this");
    ::close(fds[1]);

    tavtest::TempDir dir;
    const auto file = dir.Write("log.txt", "");
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ::setenv("TAV_DEBUG_OUTPUT", ("fd:" + std::to_string(fd)).c_str(), 1);
    tav::os::DebuggerOutput("not into a file");
    ::close(fd);
    ::unsetenv("TAV_DEBUG_OUTPUT");
    EXPECT_EQ(tavtest::ReadFile(file), "");
}

}  // namespace
