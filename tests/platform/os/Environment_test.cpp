/*
 * An unset environment variable must read as no value at all.
 */
#include "platform/os/Environment.h"

#include <gtest/gtest.h>

namespace {

TEST(Environment, MissingEnvironmentVariableIsNothing) {
    EXPECT_FALSE(tav::os::GetEnv("TAV_SURELY_NOT_SET_12345").has_value());
}

}  // namespace
