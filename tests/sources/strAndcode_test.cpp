#include "sources/strAndcode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Error.h"

using tav::sources::FormatDMY;

namespace {

TEST(FormatDMY, DayMonthYearWithFixedFullStops) {
    const std::pair<double, const char*> cases[] = {
        {0, "30.12.1899"},       {38426, "15.03.2005"},  {38426.75, "15.03.2005"}, {38426.999, "15.03.2005"},
        {1, "31.12.1899"},       {2, "01.01.1900"},      {61, "01.03.1900"},       {36585, "29.02.2000"},
        {-1, "29.12.1899"},      {-1.5, "29.12.1899"},   {-693593, "01.01.0001"},  {2958465, "31.12.9999"},
    };
    for (const auto& [date, text] : cases) EXPECT_EQ(FormatDMY(date), text) << date;
}

TEST(FormatDMY, ValueOutsideTheCalendarRaises) {
    for (double bad : {2958466.0, -693594.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_THROW(FormatDMY(bad), tav::Error) << bad;
}

}  // namespace

TEST(FormatText, EachPlaceholderTakesTheNextArgumentAsItStands) {
    using tav::sources::FormatText;
    EXPECT_EQ(FormatText("where EKP %s %s", {" = ", "\"1%s2\""}), "where EKP  =  \"1%s2\"");
    EXPECT_EQ(FormatText("%s-%s-%s", {"a", "b"}), "a-b-%s");
    EXPECT_EQ(FormatText("100% sure %s", {"x"}), "100% sure x");
    EXPECT_EQ(FormatText("%s", {""}), "");
}
