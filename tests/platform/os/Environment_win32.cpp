// The process's own environment, not the C runtime's copy of it.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/os/Environment.h"

namespace {

TEST(Environment, EnvironmentVariablesAreTheProcesses) {
    SetEnvironmentVariableA("TAV_TEST_VALUE", "abc");
    EXPECT_EQ(tav::os::GetEnv("TAV_TEST_VALUE"), std::optional<std::string>("abc"));
    SetEnvironmentVariableA("TAV_TEST_VALUE", "");
    EXPECT_EQ(tav::os::GetEnv("TAV_TEST_VALUE"), std::optional<std::string>(""));
    SetEnvironmentVariableA("TAV_TEST_VALUE", nullptr);
    EXPECT_FALSE(tav::os::GetEnv("TAV_TEST_VALUE").has_value());
}

}  // namespace
