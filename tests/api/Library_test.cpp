#include "api/Library.h"

#include <gtest/gtest.h>

#include "log/ODSLog.h"
#include "log/ODSLogTesting.h"
#include "platform/gui/Application.h"

namespace {

using tav::api::DeinitSearch;
using tav::api::frmRes;
using tav::api::InitSearch;

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { tav::log::testing::Reset(); }
    void TearDown() override {
        DeinitSearch();
        tav::log::testing::Reset();
    }
};

TEST_F(Lifecycle, DeinitWithoutInitAndTwiceFindsNothingAndFailsNothing) {
    DeinitSearch();
    DeinitSearch();
    EXPECT_EQ(frmRes(), nullptr);
    EXPECT_EQ(tav::gui::OwnerWindow(), 0u);
    EXPECT_EQ(tav::gui::Icon(), 0u);
    EXPECT_FALSE(tav::log::LogEnabled);
}

TEST_F(Lifecycle, InitWithZeroHandlesMakesAHiddenEmptyWindowAndSwitchesTheLogOn) {
    ASSERT_TRUE(InitSearch(0, 0));
    ASSERT_NE(frmRes(), nullptr);
    EXPECT_FALSE(frmRes()->rxResult.Active());
    EXPECT_EQ(frmRes()->rxResult.RecordCount(), 0);
    EXPECT_EQ(frmRes()->Label1(), "");
    if (frmRes()->HasWindow()) {
        EXPECT_FALSE(frmRes()->View()->Visible());
    }
    EXPECT_TRUE(tav::log::LogEnabled);
    EXPECT_EQ(tav::log::CurrentSink(), tav::log::Sink::Debugger);
}

TEST_F(Lifecycle, EveryInitGivesAFreshWindow) {
    for (bool deinitBetween : {true, false}) {
        ASSERT_TRUE(InitSearch(0, 0));
        frmRes()->rxResult.Open();
        frmRes()->rxResult.Append();
        frmRes()->rxResult.Post();
        frmRes()->SetLabel1("old");
        frmRes()->SetCaption("old caption");
        if (deinitBetween) DeinitSearch();
        ASSERT_TRUE(InitSearch(0, 0));
        EXPECT_FALSE(frmRes()->rxResult.Active()) << deinitBetween;
        EXPECT_EQ(frmRes()->rxResult.RecordCount(), 0);
        EXPECT_EQ(frmRes()->Label1(), "");
        EXPECT_NE(frmRes()->Caption(), "old caption");
        DeinitSearch();
    }
}

}  // namespace
