// A host that searches from several threads of its own at once: every answer is the one a lone
// search gives. Run under ThreadSanitizer by the test command, so that a race fails the suite.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "integration/DatabaseDeployments.h"
#include "integration/HostLibrary.h"
#include "integration/SampleRegisters.h"
#include "integration/Screen.h"
#include "lbd/PopRegTestServer.h"
#include "platform/com/Com.h"
#include "record/CorrespondentRecord.h"
#include "support/TestSupport.h"

using namespace tav::literals;
using namespace tav::record;

namespace tavtest {
namespace {

TEST(HostThreads, EightThreadsSearchTheDatabasesAndTheTaxesRegisterAtOnce) {
    DeploymentDatabases dbs;
    dbs.Start();
    TAV_REQUIRE_SUITE_SERVER(dbs.server);
    TempDir dir;
    dir.Write("RBR.DBF", SampleTaxesRegister());
    SilentServer unused;
    // Three databases per source, the person in the last documents one; the company only in
    // the taxes register.
    std::string config = dbs.Config({"", {Db::Miss, Db::Miss, Db::Hit}, "1", false, 15, 1, {}, true},
                                    dir.dirWithSeparator(), unused, 16) +
                         DatabaseSection("Properties", {dbs.properties->Location(), dbs.properties->Location()});
    dir.Write("TavCfg.ini", config);
    HostLibrary lib(dir.path());
    ASSERT_EQ(lib.init(0, 0), 1);  // nothing here shows a message: no thread but this one touches a window

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round) {
                GuardedBuffers b;
                const bool person = (t + round) % 2 == 0;
                const uint8_t found = lib.Search("134", person ? Person : Company, b);
                const std::string expected =
                    person ? std::string(u8"М. Петрова (деловодство)"_cp) : std::string(u8"Тракия ООД"_cp);
                if (found != 1 || b.text(COR_NAME) != expected || !b.guardsIntact()) ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    lib.deinit();
    dbs.Stop();
}

// Two host threads ask the population register at once, each with COM of its own, after a choice
// has opened the result table: both get the person; with the register gone, both leave the
// no-connection text for the results window. Neither touches the window or the table that the
// user-interface thread shows.
TEST(HostThreads, TwoThreadsAskThePopulationRegisterAtOnce) {
    TempDir dir;
    dir.Write("TavCfg.ini", "[Common]\r\n");
    PopRegServer popreg;
    popreg.WriteData(PeopleUtf8);
    HostLibrary lib(dir.path());
    ASSERT_EQ(lib.init(0, 0), 1);
    {
        const ClosingEveryList user;
        GuardedBuffers chosen;
        ASSERT_EQ(lib.Choose("2", Person, chosen), 0);
    }
    const std::string name(u8"Мария Георгиева Петрова"_cp);
    for (const bool registered : {true, false}) {
        if (!registered) popreg.Unregister();
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back([&] {
                const tav::com::ComApartment apartment;
                for (int round = 0; round < 20; ++round) {
                    GuardedBuffers b;
                    const uint8_t found = lib.Search("2", Person, b);
                    if (found != (registered ? 1 : 0) || (registered && b.text(COR_NAME) != name) || !b.guardsIntact())
                        ++wrong;
                }
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(wrong.load(), 0) << (registered ? "registered" : "not registered");
    }
    lib.deinit();
}

}  // namespace
}  // namespace tavtest
