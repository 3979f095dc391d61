#pragma once
// Deployments with several documents databases, each searched twice through the built library:
// with the databases asked one after the other (DatabasesAtOnce=1) and at once (the default).
// Both give the same answer and the same messages in the same order; a hung database after the
// hit costs the call nothing, one before it its connect timeout (DatabaseDeployments.cpp, both
// platforms; what the user sees is read as User.h has each platform read it). What a search
// leaves running when it returns: DeinitSearchDLL waits for it, and an unload without it does
// not crash (each platform's own loader, DatabaseDeployments_posix.cpp and _win32.cpp).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "integration/Deployment.h"
#include "integration/HostLibrary.h"
#include "integration/User.h"
#include "record/CorrespondentRecord.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/sqlclient/FbTestEnv.h"
#include "support/SilentServer.h"
#include "support/TestSupport.h"

namespace tavtest {

// What a host got from one call, and what its user saw.
struct Outcome {
    int result = -1;
    std::vector<std::string> messages;  // the texts of the message boxes, as UTF-8
    std::string name;                   // COR_NAME, as Windows-1251
    std::vector<std::string> rows;      // a choice's list: the first column of every row, as UTF-8
    double seconds = 0;
};

enum class Db { Miss, Hit, Fail, Hung };

struct DeploymentCase {
    const char* what;
    std::vector<Db> documents;
    const char* sources;
    bool choose;
    int connectTimeout;
    int result;
    std::vector<int> failing;  // the positions whose message the user sees, in this order
    bool quick;                // over well before the connect timeout
    std::size_t rows = 0;      // a choice's rows
    bool documentsRow = true;  // a direct search's row comes from the documents databases
    int atOnce = 16;           // DatabasesAtOnce of the way compared with one at a time
    bool again = false;        // the call is made a second time, on the attachments the first one kept
    int keep = -1;             // KeepAttachments; the library's own default when negative
};

inline const std::vector<DeploymentCase>& DeploymentCases() {
    static const std::vector<DeploymentCase> cases = {
        {"the first database failing", {Db::Fail, Db::Hit}, "1", false, 15, 1, {0}, true},
        {"a middle one failing", {Db::Miss, Db::Fail, Db::Hit, Db::Miss}, "1", false, 15, 1, {1}, true},
        {"a hit in the first, a failure after it", {Db::Hit, Db::Fail, Db::Fail}, "1", false, 15, 1, {}, true},
        {"none holds the number", {Db::Fail, Db::Miss, Db::Fail}, "1", false, 15, 0, {0, 2}, true},
        {"a hung database after the hit", {Db::Hit, Db::Hung}, "1", false, 20, 1, {}, true},
        {"a hung database before the hit", {Db::Hung, Db::Hit}, "1", false, 2, 1, {0}, false},
        {"a choice asking the databases twice", {Db::Fail, Db::Hit, Db::Fail}, "141", true, 15, 1, {0, 0}, true, 3},
    };
    return cases;
}

// Deployments drawn at random (from a fixed seed, so that a failure can be run again): one to five
// documents databases that hold the person, do not, or fail, asked through one of several source
// strings by either export, with DatabasesAtOnce 2, 3 or 16 against 1. The register (source 4)
// holds the person; source 3 lists no database.
inline std::vector<DeploymentCase> RandomDeploymentCases(unsigned seed, int count) {
    static const char* const sourceStrings[] = {"1", "13", "31", "14", "41", "141", "3"};
    std::mt19937 random(seed);
    std::vector<DeploymentCase> cases;
    for (int n = 0; n < count; ++n) {
        DeploymentCase c{"a random deployment", {}, sourceStrings[random() % 7], random() % 3 == 0, 15, 0, {}, true};
        const std::size_t dbs = 1 + random() % 5;
        for (std::size_t i = 0; i < dbs; ++i) c.documents.push_back(static_cast<Db>(random() % 3));  // Miss, Hit, Fail
        c.atOnce = std::array<int, 3>{2, 3, 16}[random() % 3];
        c.again = true;
        // What the walk one after the other gives.
        bool found = false;
        for (const char* p = c.sources; *p != '\0' && !(found && !c.choose); ++p) {
            if (*p == '4') {
                ++c.rows;
                if (!found) c.documentsRow = false;
                found = true;
            } else if (*p == '1') {
                for (std::size_t i = 0; i < dbs; ++i) {
                    if (c.documents[i] == Db::Fail) c.failing.push_back(static_cast<int>(i));
                    if (c.documents[i] == Db::Hit) {
                        ++c.rows;
                        found = true;
                        break;
                    }
                }
            }
        }
        c.result = found ? 1 : 0;
        cases.push_back(std::move(c));
    }
    return cases;
}

// The suite's databases: one holding the person, one that does not.
struct DeploymentDatabases {
    std::unique_ptr<fbtest::Server> server;
    std::unique_ptr<fbtest::TestDatabase> hit, miss, properties;

    void Start() {
        const auto env = fbtest::FromEnv();
        if (!env) return;
        server = std::make_unique<fbtest::Server>(*env);
        using namespace tav::literals;
        hit = std::make_unique<fbtest::TestDatabase>(
            *server, "deploy-hit",
            std::vector<std::string>{CorespTable, "insert into CORESP values ('8001015555', '" +
                                                      std::string(u8"М. Петрова (деловодство)"_cp) +
                                                      "', '', '', '', '', null, '', '', '1000')"});
        miss = std::make_unique<fbtest::TestDatabase>(
            *server, "deploy-miss",
            std::vector<std::string>{CorespTable, "insert into CORESP values ('7001010000', 'Other', '', '', '', "
                                                  "'', null, '', '', '2000')"});
        properties = std::make_unique<fbtest::TestDatabase>(*server, "deploy-props", std::vector<std::string>{PersonsTable});
    }
    void Stop() {
        hit.reset();
        miss.reset();
        properties.reset();
        server.reset();
    }

    // A failing database names its position: the server cannot open that file.
    std::string FailingFile(std::size_t position) const { return "/nowhere/failing-" + std::to_string(position) + ".fdb"; }

    // TavCfg.ini for a case; the hung databases all point at `silent`.
    std::string Config(const DeploymentCase& c, const std::string& taxesDir, const SilentServer& silent,
                       int atOnce) const {
        std::vector<std::string> locations;
        for (std::size_t i = 0; i < c.documents.size(); ++i) {
            switch (c.documents[i]) {
                case Db::Hit: locations.push_back(hit->Location()); break;
                case Db::Miss: locations.push_back(miss->Location()); break;
                case Db::Fail: locations.push_back(server->ServerPart() + ":" + FailingFile(i)); break;
                case Db::Hung: locations.push_back(silent.ServerPart() + ":/hung.fdb"); break;
            }
        }
        return CommonSection(taxesDir, *server) + "ConnectTimeout=" + std::to_string(c.connectTimeout) +
               "\r\nDatabasesAtOnce=" + std::to_string(atOnce) + "\r\n" +
               (c.keep >= 0 ? "KeepAttachments=" + std::to_string(c.keep) + "\r\n" : std::string()) +
               DocumentsSection(locations);
    }
};

// A deployment whose first database holds the person and whose second hangs: the search returns
// with the row while the library's thread still waits on the hung attachment (3 seconds), and the
// row's attachment is kept for a second.
inline void SearchLeavingWorkRunning(const DeploymentDatabases& dbs, TempDir& dir, const SilentServer& silent,
                                     std::unique_ptr<HostLibrary>& lib) {
    DeploymentCase c{"", {Db::Hit, Db::Hung}, "1", false, 3, 1, {}, true};
    c.keep = 1;
    dir.Write("TavCfg.ini", dbs.Config(c, dir.dirWithSeparator(), silent, 16));
    lib = std::make_unique<HostLibrary>(dir.path());
    ASSERT_EQ(lib->init(0, 0), 1);
    GuardedBuffers b;
    ASSERT_EQ(lib->Search("1", "8001015555", b), 1);
    using namespace tav::literals;
    EXPECT_EQ(b.text(tav::record::COR_NAME), std::string(u8"М. Петрова (деловодство)"_cp));
    ASSERT_TRUE(Eventually([&] { return silent.Accepted() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(silent.Closed(), 0);  // still waiting on the attachment
}

// After SearchLeavingWorkRunning: DeinitSearchDLL returns once the library's thread has given the
// hung attachment up (the server sees it closed at once, not seconds later), and leaves the
// library unbound.
inline void ExpectDeinitWaitsForTheHungAttachment(HostLibrary& lib, const SilentServer& silent) {
    lib.deinit();
    EXPECT_TRUE(Eventually([&] { return silent.Closed() == 1; }, std::chrono::seconds(1)));
    GuardedBuffers again;
    EXPECT_EQ(lib.Search("4", "8001015555", again), 0);  // unbound
}

// Runs every case both ways through `run(config, case, silent)`, which makes the call (twice, the
// second time on kept attachments, for a case that says so) with one load of the library and gives
// what the host got from each; `run` hangs the silent server up once the calls are over, so that
// nothing waits on it longer. Every call of both ways gets what the first one-at-a-time call got.
template <class RunCall>
void ExpectDeploymentsAsTheSerialWalk(const std::vector<DeploymentCase>& cases, const DeploymentDatabases& dbs,
                                      const std::string& taxesDir, RunCall&& run) {
    for (const DeploymentCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", sources " + c.sources + (c.choose ? ", a choice" : ", a search") +
                     ", " + std::to_string(c.documents.size()) + " databases, " + std::to_string(c.atOnce) +
                     " at once");
        std::vector<Outcome> outcomes[2];
        for (int way = 0; way < 2; ++way) {
            SilentServer silent;
            outcomes[way] = run(dbs.Config(c, taxesDir, silent, way == 0 ? 1 : c.atOnce), c, silent);
            ASSERT_EQ(outcomes[way].size(), c.again ? 2u : 1u);
            // Each way has a silent server of its own: its address is no difference.
            for (Outcome& o : outcomes[way])
                for (std::string& m : o.messages)
                    if (const auto at = m.find(silent.ServerPart()); at != std::string::npos)
                        m.replace(at, silent.ServerPart().size(), "silent");
        }
        const Outcome& serial = outcomes[0][0];
        const Outcome& atOnce = outcomes[1][0];
        for (int way = 0; way < 2; ++way)
            for (std::size_t call = 1; call < outcomes[way].size(); ++call) {
                SCOPED_TRACE("the call again, way " + std::to_string(way));
                const Outcome& o = outcomes[way][call];
                EXPECT_EQ(o.result, serial.result);
                EXPECT_EQ(o.messages, serial.messages);
                EXPECT_EQ(o.name, serial.name);
                EXPECT_EQ(o.rows, serial.rows);
                EXPECT_LT(o.seconds, c.connectTimeout / 2.0) << o.seconds;
            }
        EXPECT_EQ(atOnce.result, serial.result);
        EXPECT_EQ(atOnce.messages, serial.messages);
        EXPECT_EQ(atOnce.name, serial.name);
        EXPECT_EQ(atOnce.rows, serial.rows);

        EXPECT_EQ(atOnce.result, c.result);
        ASSERT_EQ(atOnce.messages.size(), c.failing.size());
        for (std::size_t m = 0; m < c.failing.size(); ++m) {
            // A hung server's message names no file; a failing database's names its own.
            if (c.documents[static_cast<std::size_t>(c.failing[m])] == Db::Hung) continue;
            const std::string expected = dbs.FailingFile(static_cast<std::size_t>(c.failing[m]));
            EXPECT_NE(atOnce.messages[m].find(expected), std::string::npos) << m << ": " << atOnce.messages[m];
        }
        using namespace tav::literals;
        if (c.result == 1 && !c.choose) {
            EXPECT_EQ(atOnce.name, std::string(c.documentsRow ? u8"М. Петрова (деловодство)"_cp : u8"Мария Петрова"_cp));
        }
        if (c.choose) {
            EXPECT_EQ(atOnce.rows.size(), c.rows);
        }
        // Bounds against a wait, not measurements: a hung database is never waited for after the
        // hit, and before it for no more than its timeout.
        if (c.quick) {
            EXPECT_LT(atOnce.seconds, c.connectTimeout / 2.0) << atOnce.seconds;
        } else {
            EXPECT_GE(atOnce.seconds, c.connectTimeout - 0.5) << atOnce.seconds;
        }
    }
}

template <class RunCall>
void ExpectEveryDeploymentAsTheSerialWalk(const DeploymentDatabases& dbs, const std::string& taxesDir, RunCall&& run) {
    ExpectDeploymentsAsTheSerialWalk(DeploymentCases(), dbs, taxesDir, run);
    ExpectDeploymentsAsTheSerialWalk(RandomDeploymentCases(20270103, 24), dbs, taxesDir, run);
}

class DatabaseDeployments : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dbs_.Start(); }
    static void TearDownTestSuite() { dbs_.Stop(); }
    void SetUp() override;

    static inline DeploymentDatabases dbs_;
    HostSide host_;
    TempDir dir_;
};

// A hit in the first database, a hung one after it: the call returns while that one still waits.
class LeftRunning : public DatabaseDeployments {
protected:
    void Deploy() { SearchLeavingWorkRunning(dbs_, dir_, silent_, lib_); }
    // After the library was unloaded under its thread: the process is still here, and a fresh
    // load from another folder (the file the thread ran in is not written over while the loader
    // may still map it) binds and searches.
    static void ExpectAFreshLoadSearches();
    SilentServer silent_;
    std::unique_ptr<HostLibrary> lib_;
};

}  // namespace tavtest
