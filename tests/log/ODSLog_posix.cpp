#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "log/ODSLog.h"
#include "log/ODSLogTesting.h"
#include "platform/os/Environment.h"
#include "support/TestSupport.h"

namespace {

class FileSink : public ::testing::Test {
protected:
    void SetUp() override {
        tav::log::testing::Reset();
        saved_ = tav::os::GetEnv("USERPROFILE");
    }
    void TearDown() override {
        if (saved_) setenv("USERPROFILE", saved_->c_str(), 1); else unsetenv("USERPROFILE");
        tav::log::testing::Reset();
    }
    std::optional<std::string> saved_;
};

TEST_F(FileSink, NoFileIsOpenedWhileTheLogIsOff) {
    tavtest::TempDir dir;
    setenv("USERPROFILE", dir.path().c_str(), 1);
    tav::log::InitLog(true, true);
    tav::log::LogMessage("lost");
    tav::log::LogAction("SearchMDT", 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    tav::log::LogEnabled = true;
    tav::log::LogMessage("kept");
    EXPECT_TRUE(std::filesystem::exists(tav::log::LogFileName()));
}

TEST_F(FileSink, AppendsEachLineWithCrLfToTheProfileFile) {
    tavtest::TempDir dir;
    setenv("USERPROFILE", dir.path().c_str(), 1);
    tav::log::LogEnabled = true;
    tav::log::InitLog(true, true);
    const std::string name = tav::log::LogFileName();
    ASSERT_EQ(name.rfind(dir.path().string() + "/ZQ", 0), 0u) << name;
    ASSERT_EQ(name.substr(name.size() - 4), ".log");
    tav::log::LogMessage("first");
    tav::log::LogMessage("select 1\r\n");
    std::string content = tavtest::ReadFile(name);
    auto bodyStart = content.find(" - : ");
    ASSERT_NE(bodyStart, std::string::npos);
    EXPECT_EQ(content.substr(bodyStart + 5, 7), "first\r\n");
    // A statement that ends in CR LF leaves an empty line after itself.
    EXPECT_EQ(content.substr(content.size() - 12), "select 1\r\n\r\n");
}

TEST_F(FileSink, DirectoryFallsBackToTheRootWithoutAProfile) {
    const std::optional<std::string> profiles[] = {std::nullopt, std::string()};
    for (const auto& p : profiles) {
        if (p) setenv("USERPROFILE", p->c_str(), 1); else unsetenv("USERPROFILE");
        tav::log::InitLog(true, true);
        EXPECT_EQ(tav::log::LogFileName().rfind("/ZQ", 0), 0u) << tav::log::LogFileName();
        tav::log::InitLog(true, false);
        EXPECT_EQ(tav::log::LogFileName().rfind("/ZQ", 0), 0u);
    }
}

TEST_F(FileSink, UnwritableFileLosesTheLineSilently) {
    tavtest::TempDir dir;
    const std::filesystem::path profile = dir.path() / "missing" / "folder";
    setenv("USERPROFILE", profile.c_str(), 1);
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
    EXPECT_EQ(content.substr(content.size() - 12), " - : after\r\n") << content;
    EXPECT_EQ(content.find("\r\n"), content.size() - 2) << content;  // one line
}

TEST_F(FileSink, DebuggerSinkKeepsTheFileName) {
    tavtest::TempDir dir;
    setenv("USERPROFILE", dir.path().c_str(), 1);
    tav::log::InitLog(true, true);
    const std::string name = tav::log::LogFileName();
    tav::log::InitLog(false, false);
    EXPECT_EQ(tav::log::CurrentSink(), tav::log::Sink::Debugger);
    EXPECT_EQ(tav::log::LogFileName(), name);
}

}  // namespace
