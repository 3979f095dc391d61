// The log's sinks as Windows shows them (LogSinks.h): the file opened per line with read sharing,
// and the debugger output itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/LogSinks.h"
#include "log/ODSLog.h"
#include "support/TestSupport.h"
#include "support/Win32Driver.h"

namespace tavtest {
namespace {

// Opens the file the way another program would, holding it until the object goes.
class OpenFile {
public:
    // share states what others may do while this handle is open. OPEN_ALWAYS creates a missing
    // file, so a test can hold the log file before any line has been written. A failed open does
    // not throw; callers check ok().
    OpenFile(const std::string& path, DWORD access, DWORD share)
        : h_(CreateFileA(path.c_str(), access, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~OpenFile() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    // A copy would close the same handle a second time.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

TEST_F(LogSinks, OthersMayReadTheFileButAWriterHoldingItLosesTheLine) {
    TempDir dir;
    SetProfile(dir.path().string());
    tav::log::LogEnabled = true;
    tav::log::InitLog(true, true);
    const std::string name = tav::log::LogFileName();
    std::vector<std::string> seen;
    tav::log::testing::SetLineCapture([&](const std::string& l) { seen.push_back(l); });
    {
        // A reader that lets others write does not stop the line.
        OpenFile reader(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(reader.ok());
        tav::log::LogMessage("while read");
    }
    {
        OpenFile writer(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(writer.ok());
        tav::log::LogMessage("while written");
    }
    // The line was made; only its writing met the held file.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].ends_with(" - : while written")) << seen[1];
    tav::log::LogMessage("after");
    const std::string content = ReadFile(name);
    EXPECT_NE(content.find("while read\r\n"), std::string::npos);
    EXPECT_EQ(content.find("while written"), std::string::npos);
    EXPECT_NE(content.find("after\r\n"), std::string::npos);
}

TEST_F(LogSinks, DebuggerSinkHandsTheLineUnchangedToTheDebuggerOutput) {
    win32::DebugOutputCapture output;
    tav::log::LogEnabled = true;
    tav::log::InitLog(false, false);
    tav::log::LogMessage("select * from RBR\r\n");
    tav::log::LogPair("Exception in : ", "boom");
    ASSERT_EQ(output.lines().size(), 2u);
    EXPECT_TRUE(output.lines()[0].ends_with("  - : select * from RBR\r\n")) << output.lines()[0];
    EXPECT_TRUE(output.lines()[1].ends_with("  - : Exception in :  : boom")) << output.lines()[1];
}

TEST_F(LogSinks, NothingReachesTheDebuggerWhileTheLogIsOff) {
    win32::DebugOutputCapture output;
    tav::log::InitLog(false, false);
    tav::log::LogMessage("lost");
    EXPECT_TRUE(output.lines().empty());
}

}  // namespace
}  // namespace tavtest
