/*
 * Checks that each field of Now lies in its calendar or clock range, with months counted from 1
 * and full years.
 */
#include "platform/os/LocalTime.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalTime, NowIsAPlausibleLocalTime) {
    const tav::os::LocalTime t = tav::os::Now();
    EXPECT_GE(t.year, 2024);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
    EXPECT_TRUE(t.day >= 1 && t.day <= 31);
    EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
    EXPECT_TRUE(t.minute >= 0 && t.minute <= 59);
    // 60 is let through for a leap second.
    EXPECT_TRUE(t.second >= 0 && t.second <= 60);
    EXPECT_TRUE(t.millisecond >= 0 && t.millisecond <= 999);
}

}  // namespace
