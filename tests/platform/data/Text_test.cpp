#include "platform/data/Text.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(Text, OneLineJoinsTheLinesOfAMessage) {
    const std::pair<const char*, const char*> cases[] = {
        {"one line", "one line"},
        {"Unable to complete network request to host \"h\".\nFailed to establish a connection.",
         "Unable to complete network request to host \"h\". Failed to establish a connection."},
        {"Dynamic SQL Error\r\nSQL error code = -204\rTable unknown\nCORESP\n", "Dynamic SQL Error; SQL error code = -204; "
                                                                             "Table unknown; CORESP"},
        {"\r\nfile:\nmissing", "file: missing"},
        {"", ""},
    };
    for (const auto& [text, line] : cases) EXPECT_EQ(tav::text::OneLine(text), line) << text;
}

}  // namespace
