// The deployments of several databases per source, run by both platforms' suites
// (DatabaseDeployments.h).
#include "integration/DatabaseDeployments.h"

#include "integration/SampleRegisters.h"

namespace tavtest {

using namespace tav::record;

// The taxes register is the same for all cases, so it is written once per test; the runs below
// replace only TavCfg.ini beside it.
void DatabaseDeployments::SetUp() {
    TAV_REQUIRE_SUITE_SERVER(dbs_.server);
    dir_.Write("RBR.DBF", SampleTaxesRegister());
}

TEST_F(DatabaseDeployments, AskedAtOnceTheyAnswerAsOneAfterTheOther) {
    ExpectEveryDeploymentAsTheSerialWalk(dbs_, dir_.dirWithSeparator(), [&](const std::string& config,
                                                                              const DeploymentCase& c,
                                                                              SilentServer& silent) {
        dir_.Write("TavCfg.ini", config);
        HostLibrary lib(dir_.path());
        // EXPECT rather than ASSERT: a fatal assertion returns void, which a lambda returning
        // outcomes cannot do.
        EXPECT_EQ(lib.init(0, 0), 1);
        std::vector<Outcome> outcomes;
        // Both calls go through one load of the library, so the second can find the attachments
        // the first one kept.
        for (int call = 0; call < (c.again ? 2 : 1); ++call) {
            GuardedBuffers b;
            // The clock covers the call alone, without load or deinit: with a connect timeout of
            // 15, a quick case must stay under 7.5 seconds.
            const auto start = std::chrono::steady_clock::now();
            const Seen seen = AsTheUserSees(
                [&] { return c.choose ? lib.Choose(c.sources, Person, b) : lib.Search(c.sources, Person, b); });
            Outcome o;
            o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            o.result = seen.result;
            o.messages = seen.messages;
            for (const auto& row : seen.window.rows) o.rows.push_back(row.front());
            o.name = b.text(COR_NAME);
            EXPECT_TRUE(b.guardsIntact());
            outcomes.push_back(o);
        }
        // Must come before deinit, which waits for a hung attachment, here for up to the case's 20
        // seconds.
        silent.Hangup();
        lib.deinit();
        return outcomes;
    });
}

void LeftRunning::ExpectAFreshLoadSearches() {
    TempDir other;
    other.Write("RBR.DBF", SampleTaxesRegister());
    // No documents database is listed, so the answer can come only from the register.
    other.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + other.dirWithSeparator() + "\r\n");
    HostLibrary again(other.path());
    ASSERT_EQ(again.init(0, 0), 1);
    GuardedBuffers b;
    EXPECT_EQ(again.Search("4", Person, b), 1);
    again.deinit();
}

TEST_F(LeftRunning, DeinitWaitsUntilTheHungAttachmentIsGivenUp) {
    Deploy();
    ExpectDeinitWaitsForTheHungAttachment(*lib_, silent_);
    lib_.reset();
}

}  // namespace tavtest
