#pragma once
// The log's sinks: the file in the user's profile folder, opened for every line, and the
// debugger output. The cases both platforms share are in ODSLog_test.cpp; ODSLog_win32.cpp adds
// what only Windows shows (the file's sharing, the debugger output itself).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "log/ODSLogTesting.h"
#include "platform/os/Environment.h"
#include "support/TestSupport.h"

namespace tavtest {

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
    static void SetProfile(const std::optional<std::string>& folder) { SetEnvironment("USERPROFILE", folder); }

    std::optional<std::string> saved_;
};

}  // namespace tavtest
