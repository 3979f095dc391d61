/*
 * Checks both ends of the line that reports a source which could not be asked: LogSourceFailure
 * writes it, and SourceFailureOf recovers the source number and reason from the full log line.
 * Lines of any other form must give no result.
 */
#include "sources/SourceFailure.h"

#include <gtest/gtest.h>

#include "config/Ucfgreader.h"
#include "support/TestSupport.h"

using tav::sources::SourceFailureOf;

namespace {

// What a source writes is what a host reading the log gets back: the source and one line of why.
TEST(SourceFailure, TheLineNamesTheSourceAndItsReasonOnOneLine) {
    tavtest::LogCapture log;
    tav::sources::LogSourceFailure(1, "db1: Unable to complete network request.\nFailed to establish a connection.");
    // The second form takes a configuration error and builds the reason from its file name and
    // detail, here TavCfg.ini (Is a directory).
    tav::sources::LogSourceFailure(
        4, tav::config::ConfigFileError(tav::config::ConfigFileError::Kind::Unreadable, "TavCfg.ini", "Is a directory"));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.bodies()[0],
              "Source 1 could not be asked : db1: Unable to complete network request. Failed to establish a connection.");
    // Parsing needs lines(), which keep the time stamp in front; bodies() leave it out.
    const auto database = SourceFailureOf(log.lines()[0]);
    ASSERT_TRUE(database);
    EXPECT_EQ(database->code, 1);
    EXPECT_EQ(database->reason, "db1: Unable to complete network request. Failed to establish a connection.");
    const auto file = SourceFailureOf(log.lines()[1]);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->code, 4);
    EXPECT_EQ(file->reason, "TavCfg.ini (Is a directory)");
}

TEST(SourceFailure, OtherLinesAreNone) {
    // The near misses are a missing source number, different wording, no time stamp, and the right
    // text behind another prefix. The text must directly follow the stamp, so a quoted failure is
    // not taken for a real one.
    for (const char* line : {"03.01.2027 00:45:54.840  - : File /x/RBR.DBF not found",
                             "03.01.2027 00:45:54.840  - : Source could not be asked : x",
                             "03.01.2027 00:45:54.840  - : Source 4 was asked : x", "Source 4 could not be asked : x",
                             "03.01.2027 00:45:54.840  - : ShowMessage : Source 4 could not be asked : x", ""})
        EXPECT_FALSE(SourceFailureOf(line)) << line;
}

}  // namespace
