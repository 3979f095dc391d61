#include "api/Searches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lbd/PopRegTestServer.h"
#include "log/ODSLogTesting.h"
#include "platform/os/Cp1251Literal.h"
#include "support/TestSupport.h"

using namespace tav::literals;
using namespace tav::api;
using namespace tav::record;

namespace {

class SourceContextTest : public ::testing::Test {
protected:
    void SetUp() override { tav::log::testing::Reset(); }
    void TearDown() override {
        DeinitSearch();
        tav::log::testing::Reset();
    }
};

TEST_F(SourceContextTest, MessagesGoThroughShowMessage) {
    tavtest::MessageCapture messages;
    const tav::sources::SearchContext context = SourceContext();
    ASSERT_TRUE(context.showMessage);
    context.showMessage("first");
    context.showMessage("second");
    EXPECT_EQ(messages.messages(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(SourceContextTest, StatusGoesToTheLabelOfTheWindowBoundAtTheTime) {
    const tav::sources::SearchContext context = SourceContext();
    ASSERT_TRUE(context.setStatus);
    context.setStatus("before");  // no window yet: dropped
    ASSERT_TRUE(InitSearch(0, 0));
    EXPECT_EQ(frmRes()->Label1(), "");
    context.setStatus("bound");
    EXPECT_EQ(frmRes()->Label1(), "bound");
    DeinitSearch();
    context.setStatus("after");
    ASSERT_TRUE(InitSearch(0, 0));
    EXPECT_EQ(frmRes()->Label1(), "");
}

// The walk hands the population register the label of the results window.
TEST_F(SourceContextTest, SearchWithoutTheRegisterSetsTheWindowsStatusLabel) {
    tavtest::PopRegServer server;
    server.Unregister();
    ASSERT_TRUE(InitSearch(0, 0));
    tavtest::GuardedBuffers buffers;
    auto p = buffers.pointers();
    EXPECT_FALSE(SearchCorespondent("2", "8001010001", AllBuffers(p.data(), BufferCount)));
    EXPECT_EQ(frmRes()->Label1(), u8"Няма връзка с ЛБД!"_cp);
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(buffers.untouched(f)) << f;
}

}  // namespace
