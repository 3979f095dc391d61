#include "log/ODSLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>

#include "log/LogSinks.h"
#include "log/ODSLogTesting.h"
#include "platform/os/LocalTime.h"
#include "platform/os/Paths.h"
#include "support/TestSupport.h"

namespace {

using tav::log::FormatDateTime;
using tav::log::LinePrefix;

struct StampCase {
    int ms;
    const char* expected;
};

// The digits after the last dot are a count of milliseconds, not a decimal fraction: .05 is 5 ms
// and .45 is 45 ms.
TEST(ODSLog, PrefixPrintsMillisecondsWithAtLeastTwoDigits) {
    const StampCase cases[] = {
        {5, "18.12.2024 09:05:07.05  - : "},
        {45, "18.12.2024 09:05:07.45  - : "},
        {123, "18.12.2024 09:05:07.123  - : "},
    };
    for (const auto& c : cases) {
        tav::os::LocalTime t{2024, 12, 18, 9, 5, 7, c.ms};
        EXPECT_EQ(LinePrefix(t), c.expected) << c.ms;
    }
}

// Month and day are padded, but h, n (minutes) and s are not: 14:07:09 becomes 1479 and midnight
// 000.
TEST(ODSLog, FileNamePatternWritesHourMinuteSecondWithoutLeadingZeros) {
    EXPECT_EQ(FormatDateTime("mmdd-hns", {2025, 3, 5, 14, 7, 9, 0}), "0305-1479");
    EXPECT_EQ(FormatDateTime("mmdd-hns", {2025, 11, 25, 0, 0, 0, 0}), "1125-000");
}

TEST(ODSLog, WriteOperationsFormTheirBodies) {
    tavtest::LogCapture log;
    tav::log::LogMessage("plain");
    tav::log::LogPair("Exception in :  ", "boom");
    tav::log::LogException("SearchOldMDT", std::runtime_error("bad file"));
    // Indexes 7 and 100 lie past the named actions and must give a fixed text instead of failing.
    const struct {
        int index;
        const char* ending;
    } actions[] = {{1, " Enter In"}, {6, " Destroed"}, {7, " Unknown Action"}, {100, " Unknown Action"}};
    for (const auto& a : actions) tav::log::LogAction("SearchMDT", a.index);

    auto bodies = log.bodies();
    ASSERT_EQ(bodies.size(), 7u);
    EXPECT_EQ(bodies[0], "plain");
    // The name's own two trailing blanks meet the separator's leading one, hence three blanks
    // before the second colon.
    EXPECT_EQ(bodies[1], "Exception in :   : boom");
    EXPECT_EQ(bodies[2], "SearchOldMDT exception : bad file");
    // The three bodies checked above come first, so the actions start at index 3.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(bodies[3 + i], std::string("SearchMDT : ") + actions[i].ending);
    // The whole line: time stamp, a blank, "-", " : ", body.
    EXPECT_TRUE(std::regex_match(log.lines()[3], std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{2,3}  - : SearchMDT :  Enter In)")))
        << log.lines()[3];
}

// A database asked beside the calling thread logs into its own list, and the calling thread
// writes the list when the walk reaches that database: the lines carry the time they are
// written, so the log's times never go back.
TEST(ODSLog, DeferredLinesAreStampedWhenTheyAreWritten) {
    tavtest::LogCapture log;
    std::vector<std::string> kept;
    std::thread asking([&] {
        const tav::log::DeferredLines defer(kept);
        tav::log::LogMessage("asked beside");
    });
    asking.join();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(log.lines().empty());  // nothing reached the sink from that thread
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tav::log::LogMessage("written here");
    tav::log::LogLines(kept);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.bodies()[1], "asked beside");
    // "dd.mm.yyyy hh:nn:ss.zz": the milliseconds have two digits below 100 and three above, so the
    // times are compared as numbers.
    const auto ms = [](const std::string& line) {
        const auto at = [&](std::size_t from, std::size_t n) { return std::stol(line.substr(from, n)); };
        const std::size_t dot = 19;
        return ((at(11, 2) * 60 + at(14, 2)) * 60 + at(17, 2)) * 1000 + at(dot + 1, line.find(' ', dot) - dot - 1);
    };
    EXPECT_GE(ms(log.lines()[1]), ms(log.lines()[0])) << log.lines()[0] << "\n" << log.lines()[1];
}

TEST(ODSLog, NothingIsWrittenWhileTheLogIsOff) {
    tav::log::testing::Reset();
    std::vector<std::string> seen;
    tav::log::testing::SetLineCapture([&](const std::string& l) { seen.push_back(l); });
    tav::log::InitLog(false, false);
    tav::log::LogMessage("lost");
    tav::log::LogAction("x", 1);
    EXPECT_TRUE(seen.empty());
    tav::log::LogEnabled = true;
    tav::log::LogMessage("kept");
    EXPECT_EQ(seen.size(), 1u);
    // The capture refers to the local vector, so it must not receive lines after this test.
    tav::log::testing::Reset();
}

}  // namespace

namespace tavtest {
namespace {

// The file's name in the profile folder: ZQ, the time, .log.
bool NamedInFolder(const std::string& name, const std::string& folder) {
    return name.rfind(folder + tav::os::PathSeparator + "ZQ", 0) == 0 && name.substr(name.size() - 4) == ".log";
}

TEST_F(LogSinks, NoFileIsOpenedWhileTheLogIsOff) {
    TempDir dir;
    SetProfile(dir.path().string());
    tav::log::InitLog(true, true);
    tav::log::LogMessage("lost");
    tav::log::LogAction("SearchMDT", 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    tav::log::LogEnabled = true;
    tav::log::LogMessage("kept");
    EXPECT_TRUE(std::filesystem::exists(tav::log::LogFileName()));
}

TEST_F(LogSinks, FileSinkAppendsEachLineWithCrLfInTheProfileFolder) {
    TempDir dir;
    SetProfile(dir.path().string());
    tav::log::LogEnabled = true;
    tav::log::InitLog(true, true);
    const std::string name = tav::log::LogFileName();
    ASSERT_TRUE(NamedInFolder(name, dir.path().string())) << name;
    tav::log::LogMessage("first");
    tav::log::LogMessage("select 1\r\n");
    const std::string statement = ReadFile(name);
    // A statement that ends in CR LF leaves an empty line after itself.
    EXPECT_TRUE(statement.ends_with("select 1\r\n\r\n")) << statement;
    tav::log::LogAction("SearchMDT", 1);
    const std::string content = ReadFile(name);
    const auto body = content.find(" - : ");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(content.substr(body + 5, 7), "first\r\n");
    EXPECT_TRUE(content.ends_with("  - : SearchMDT :  Enter In\r\n")) << content;
}

TEST_F(LogSinks, FileLiesInTheSystemRootWithoutAProfile) {
    const std::string root = tav::os::SystemRoot() + "ZQ";
    for (const std::optional<std::string>& profile : {std::optional<std::string>(), std::optional<std::string>("")}) {
        SetProfile(profile);
        tav::log::InitLog(true, true);
        EXPECT_EQ(tav::log::LogFileName().rfind(root, 0), 0u) << tav::log::LogFileName();
        tav::log::InitLog(true, false);
        EXPECT_EQ(tav::log::LogFileName().rfind(root, 0), 0u) << tav::log::LogFileName();
    }
    // Without the profile asked for, the root also when there is one.
    TempDir dir;
    SetProfile(dir.path().string());
    tav::log::InitLog(true, false);
    EXPECT_EQ(tav::log::LogFileName().rfind(root, 0), 0u) << tav::log::LogFileName();
}

TEST_F(LogSinks, UnwritableFileLosesTheLineSilently) {
    TempDir dir;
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
    const std::string content = ReadFile(tav::log::LogFileName());
    EXPECT_EQ(content.find("nowhere to go"), std::string::npos) << content;
    EXPECT_TRUE(content.ends_with(" - : after\r\n")) << content;
    EXPECT_EQ(content.find("\r\n"), content.size() - 2) << content;  // one line
}

TEST_F(LogSinks, DebuggerSinkKeepsTheFileName) {
    TempDir dir;
    SetProfile(dir.path().string());
    tav::log::InitLog(true, true);
    const std::string name = tav::log::LogFileName();
    tav::log::InitLog(false, false);
    EXPECT_EQ(tav::log::CurrentSink(), tav::log::Sink::Debugger);
    EXPECT_EQ(tav::log::LogFileName(), name);
}

}  // namespace
}  // namespace tavtest
