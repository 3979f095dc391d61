// TAbort: a call, and the detach, that wait on a link gone silent (the delaying proxy stops
// forwarding, as a firewall that drops an idle connection without a reset) end once another
// thread aborts the attachment.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/Error.h"
#include "platform/sqlclient/FbTestEnv.h"
#include "platform/sqlclient/SqlClient.h"
#include "support/DelayProxy.h"

namespace {

using namespace std::chrono_literals;
using tav::sqlclient::TSQLConnection;

TEST(TAbort, EndsACallAndThenTheDetachWaitingOnASilentLink) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "abort", {"create table T (N integer)"});
    tavtest::DelayProxy proxy(server.host, std::stoi(server.port), 0ms);
    const std::string location = "127.0.0.1/" + std::to_string(proxy.Port()) + db.Location().substr(db.Location().find(':'));
    auto conn = std::make_unique<TSQLConnection>();
    fbtest::ProfileParams(*conn, location, server.user, server.password);
    conn->Open();
    const auto aborter = conn->Aborter;
    EXPECT_FALSE(aborter->Aborted());
    proxy.Cut();
    // The first request waits on the silent link until the abort.
    auto call = std::async(std::launch::async, [&] {
        try {
            conn->BeginWork();
            return std::string("began");
        } catch (const tav::ServerError& e) {
            return e.connectionLost() ? std::string("lost") : std::string("failed: ") + e.what();
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
    });
    EXPECT_EQ(call.wait_for(500ms), std::future_status::timeout);
    aborter->Abort();
    ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(call.get(), "lost");
    EXPECT_TRUE(aborter->Aborted());
    // With its link closed, the detach needs no server.
    const auto start = std::chrono::steady_clock::now();
    conn.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // Disarmed with the detach: an abort later reaches nothing.
    aborter->Abort();
}

}  // namespace
