#include "log/ODSLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <stdexcept>

#include "log/ODSLogTesting.h"
#include "platform/os/LocalTime.h"
#include "support/TestSupport.h"

namespace {

using tav::log::FormatDateTime;
using tav::log::LinePrefix;

struct StampCase {
    int ms;
    const char* expected;
};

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

TEST(ODSLog, FileNamePatternWritesHourMinuteSecondWithoutLeadingZeros) {
    EXPECT_EQ(FormatDateTime("mmdd-hns", {2025, 3, 5, 14, 7, 9, 0}), "0305-1479");
    EXPECT_EQ(FormatDateTime("mmdd-hns", {2025, 11, 25, 0, 0, 0, 0}), "1125-000");
}

TEST(ODSLog, WriteOperationsFormTheirBodies) {
    tavtest::LogCapture log;
    tav::log::LogMessage("plain");
    tav::log::LogPair("Exception in :  ", "boom");
    tav::log::LogException("SearchOldMDT", std::runtime_error("bad file"));
    const struct {
        int index;
        const char* ending;
    } actions[] = {{1, " Enter In"}, {6, " Destroed"}, {7, " Unknown Action"}, {100, " Unknown Action"}};
    for (const auto& a : actions) tav::log::LogAction("SearchMDT", a.index);

    auto bodies = log.bodies();
    ASSERT_EQ(bodies.size(), 7u);
    EXPECT_EQ(bodies[0], "plain");
    EXPECT_EQ(bodies[1], "Exception in :   : boom");
    EXPECT_EQ(bodies[2], "SearchOldMDT exception : bad file");
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(bodies[3 + i], std::string("SearchMDT : ") + actions[i].ending);
    // The whole line: time stamp, a blank, "-", " : ", body.
    EXPECT_TRUE(std::regex_match(log.lines()[3], std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{2,3}  - : SearchMDT :  Enter In)")))
        << log.lines()[3];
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
    tav::log::testing::Reset();
}

}  // namespace
