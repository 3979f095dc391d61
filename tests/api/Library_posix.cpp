// The handles a host binds with, as the Linux toolkit keeps them (opaque values); on Windows the
// icon is a real HICON, tested with real icons.
#include <gtest/gtest.h>

#include "api/Library.h"
#include "log/ODSLog.h"
#include "log/ODSLogTesting.h"
#include "platform/gui/Application.h"

namespace {

using tav::api::DeinitSearch;
using tav::api::frmRes;
using tav::api::InitSearch;

class Binding : public ::testing::Test {
protected:
    void SetUp() override { tav::log::testing::Reset(); }
    void TearDown() override {
        DeinitSearch();
        tav::log::testing::Reset();
    }
};

TEST_F(Binding, HandlesAreHeldUntilDeinitAndTheLogStaysOn) {
    ASSERT_TRUE(InitSearch(0x1234, 0x55));
    EXPECT_EQ(tav::gui::OwnerWindow(), 0x1234u);
    EXPECT_EQ(tav::gui::Icon(), 0x55u);
    DeinitSearch();
    EXPECT_EQ(frmRes(), nullptr);
    EXPECT_EQ(tav::gui::OwnerWindow(), 0u);
    EXPECT_EQ(tav::gui::Icon(), 0u);
    EXPECT_TRUE(tav::log::LogEnabled);
}

}  // namespace
