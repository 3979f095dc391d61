// The log's sinks on Windows: the file opened per line with read sharing, the profile folder from
// USERPROFILE, and the debugger output.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "log/ODSLog.h"
#include "log/ODSLogTesting.h"
#include "platform/os/Environment.h"
#include "support/TestSupport.h"
#include "support/Win32Driver.h"

namespace {

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

void SetProfile(const std::optional<std::string>& value) {
    SetEnvironmentVariableA("USERPROFILE", value ? value->c_str() : nullptr);
}

class LogSinks : public ::testing::Test {
protected:
    void SetUp() override {
        tav::log::testing::Reset();
        saved_ = tav::os::GetEnv("USERPROFILE");
    }
    void TearDown() override {
        SetProfile(saved_);
        tav::log::testing::Reset();
    }
    std::optional<std::string> saved_;
};

// Opens the file the way another program would, holding it until the object goes.
class OpenFile {
public:
    OpenFile(const std::string& path, DWORD access, DWORD share)
        : h_(CreateFileA(path.c_str(), access, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~OpenFile() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

TEST_F(LogSinks, FileSinkAppendsEachLineWithCrLfInTheProfileFolder) {
    tavtest::TempDir dir;
    SetProfile(dir.path().string());
    tav::log::LogEnabled = true;
    tav::log::InitLog(true, true);
    const std::string name = tav::log::LogFileName();
    ASSERT_EQ(name.rfind(dir.path().string() + "\\ZQ", 0), 0u) << name;
    ASSERT_EQ(name.substr(name.size() - 4), ".log");
    tav::log::LogMessage("first");
    tav::log::LogMessage("select 1\r\n");
    tav::log::LogAction("SearchMDT", 1);
    const std::string content = tavtest::ReadFile(name);
    const auto body = content.find(" - : ");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(content.substr(body + 5, 7), "first\r\n");
    // A statement that ends in CR LF leaves an empty line after itself.
    EXPECT_NE(content.find("select 1\r\n\r\n"), std::string::npos);
    EXPECT_TRUE(EndsWith(content, "  - : SearchMDT :  Enter In\r\n"));
}

TEST_F(LogSinks, FileLiesInTheRootOfDriveCWithoutAProfile) {
    for (const std::optional<std::string>& profile : {std::optional<std::string>(), std::optional<std::string>("")}) {
        SetProfile(profile);
        tav::log::InitLog(true, true);
        EXPECT_EQ(tav::log::LogFileName().rfind("c:\\ZQ", 0), 0u) << tav::log::LogFileName();
    }
    SetProfile(std::string("C:\\Users\\someone"));
    tav::log::InitLog(true, false);
    EXPECT_EQ(tav::log::LogFileName().rfind("c:\\ZQ", 0), 0u) << tav::log::LogFileName();
}

TEST_F(LogSinks, UnwritableFileLosesTheLineSilently) {
    tavtest::TempDir dir;
    const std::filesystem::path profile = dir.path() / "missing" / "folder";
    SetProfile(profile.string());
    tav::log::LogEnabled = true;
    tav::log::InitLog(true, true);
    std::vector<std::string> seen;
    tav::log::testing::SetLineCapture([&](const std::string& l) { seen.push_back(l); });
    tav::log::LogMessage("nowhere to go");
    EXPECT_EQ(seen.size(), 1u);  // the line was made and handed on
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
    // Only that line is lost: the sink stays on, and the lost line does not come back later.
    std::filesystem::create_directories(profile);
    tav::log::LogMessage("after");
    EXPECT_EQ(seen.size(), 2u);
    const std::string content = tavtest::ReadFile(tav::log::LogFileName());
    EXPECT_EQ(content.find("nowhere to go"), std::string::npos) << content;
    EXPECT_TRUE(EndsWith(content, " - : after\r\n")) << content;
    EXPECT_EQ(content.find("\r\n"), content.size() - 2) << content;  // one line
}

TEST_F(LogSinks, OthersMayReadTheFileButAWriterHoldingItLosesTheLine) {
    tavtest::TempDir dir;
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
    EXPECT_TRUE(EndsWith(seen[1], " - : while written")) << seen[1];
    tav::log::LogMessage("after");
    const std::string content = tavtest::ReadFile(name);
    EXPECT_NE(content.find("while read\r\n"), std::string::npos);
    EXPECT_EQ(content.find("while written"), std::string::npos);
    EXPECT_NE(content.find("after\r\n"), std::string::npos);
}

TEST_F(LogSinks, DebuggerSinkHandsTheLineUnchangedToTheDebuggerOutput) {
    tavtest::win32::DebugOutputCapture output;
    tav::log::LogEnabled = true;
    tav::log::InitLog(false, false);
    tav::log::LogMessage("select * from RBR\r\n");
    tav::log::LogPair("Exception in : ", "boom");
    ASSERT_EQ(output.lines().size(), 2u);
    EXPECT_TRUE(EndsWith(output.lines()[0], "  - : select * from RBR\r\n")) << output.lines()[0];
    EXPECT_TRUE(EndsWith(output.lines()[1], "  - : Exception in :  : boom")) << output.lines()[1];
}

TEST_F(LogSinks, NothingReachesTheDebuggerWhileTheLogIsOff) {
    tavtest::win32::DebugOutputCapture output;
    tav::log::InitLog(false, false);
    tav::log::LogMessage("lost");
    EXPECT_TRUE(output.lines().empty());
}

}  // namespace
