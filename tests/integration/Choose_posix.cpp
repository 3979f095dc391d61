// The interactive choice through the loaded library, its window driven by real key events on
// Qt's offscreen platform: the list as the user sees it.
#include <gtest/gtest.h>
#include <stdlib.h>


#include "integration/HostLibrary.h"
#include "integration/Screen.h"
#include "support/TestSupport.h"

namespace tavtest {
namespace {

class Choose : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        dir_.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + dir_.dirWithSeparator() + "\r\n");
        lib_ = std::make_unique<HostLibrary>(dir_.path());
        ASSERT_EQ(lib_->init(0, 0), 1);
    }
    void TearDown() override {
        lib_->deinit();
        lib_.reset();
    }
    TempDir dir_;
    std::unique_ptr<HostLibrary> lib_;
};

TEST_F(Choose, EmptySourcesShowAnEmptyListAndEveryWayOfClosingGivesFalse) {
    for (auto action : {PressEnter, CloseFrame}) {
        GuardedBuffers b;
        Screen seen;
        Watch(seen, action);
        EXPECT_EQ(lib_->Choose("", "8001015555", b), 0);
        EXPECT_TRUE(seen.windowShown);
        EXPECT_TRUE(seen.names.empty());
        for (std::size_t f = 0; f < 11; ++f) EXPECT_TRUE(b.untouched(f));
    }
}

TEST_F(Choose, CaptionShowsTheNumberAsPassed) {
    GuardedBuffers b;
    Screen seen;
    Watch(seen, CloseFrame);
    lib_->Choose("0,6789 ", "  80010155  ", b);
    // "Намерени обекти съдържащи ЕГН/EИК " with a Latin E in the second abbreviation.
    EXPECT_EQ(seen.caption, QString::fromUtf8("\xD0\x9D\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x80\xD0\xB5\xD0\xBD\xD0\xB8 "
                                              "\xD0\xBE\xD0\xB1\xD0\xB5\xD0\xBA\xD1\x82\xD0\xB8 "
                                              "\xD1\x81\xD1\x8A\xD0\xB4\xD1\x8A\xD1\x80\xD0\xB6\xD0\xB0\xD1\x89\xD0\xB8 "
                                              "\xD0\x95\xD0\x93\xD0\x9D/E\xD0\x98\xD0\x9A   80010155  "));
}

}  // namespace
}  // namespace tavtest

namespace tavtest {
namespace {

TEST_F(Choose, CallsBackIntoTheLibraryWhileTheWindowIsShownDoNotPullItAway) {
    GuardedBuffers b;
    Screen seen;
    uint8_t reinit = 9;
    Watch(seen, [&](QDialog* d) {
        lib_->deinit();
        reinit = lib_->init(0, 0);
        PressEnter(d);
    });
    EXPECT_EQ(lib_->Choose("", "1", b), 0);
    EXPECT_TRUE(seen.windowShown);
    EXPECT_EQ(reinit, 0);
    Screen again;
    Watch(again, PressEnter);
    lib_->Choose("", "2", b);  // the same window serves the next choice
    EXPECT_TRUE(again.windowShown);
}

}  // namespace
}  // namespace tavtest
