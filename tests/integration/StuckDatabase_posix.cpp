// A database whose server takes the connection and then holds the attachment (an ON CONNECT
// trigger waiting on a row another attachment holds, as a server waiting on a lock, in a sweep
// or a shutdown does), met by the library loaded with dlopen: what a search waits, how many
// attempts a host process has under way, and every order of Deinit, unload, reload and exit
// while a thread of the library waits there.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>


#include "integration/Child.h"
#include "integration/DatabaseDeployments.h"
#include "integration/HostLibrary.h"
#include "integration/SampleRegisters.h"
#include "integration/Screen.h"
#include "record/CorrespondentRecord.h"
#include "sources/DatabaseAsking.h"
#include "support/TestSupport.h"
#include "tools/common/DbfTables.h"

using namespace tav::literals;
using namespace tav::record;

#if defined(__SANITIZE_ADDRESS__)
namespace {
bool g_noLeakCheck = false;
}
// A child process that ends with a thread of the library still waiting in the database client
// leaves what that thread and the client hold, on purpose: no leak check at its exit.
extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off() { return g_noLeakCheck ? 1 : 0; }
#endif

namespace tavtest {
namespace {

using Clock = std::chrono::steady_clock;

// The threads of this process.
int Threads() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// This process's TCP connections to `port` on loopback: its attachments made or under way.
int ConnectionsTo(int port) {
    std::set<std::string> ours;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            char target[128] = {};
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            const std::string t(target, n > 0 ? static_cast<std::size_t>(n) : 0);
            if (t.rfind("socket:[", 0) == 0) ours.insert(t.substr(8, t.size() - 9));
        }
        closedir(d);
    }
    char remote[16];
    std::snprintf(remote, sizeof remote, ":%04X", port);
    int count = 0;
    std::ifstream tcp("/proc/self/net/tcp");
    std::string line;
    std::getline(tcp, line);
    while (std::getline(tcp, line)) {
        std::istringstream f(line);
        std::string slot, local, rem, state, queues, timer, retr, uid, timeout, inode;
        f >> slot >> local >> rem >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
        if (rem.size() > 5 && rem.substr(rem.size() - 5) == remote && ours.contains(inode)) ++count;
    }
    return count;
}

// The database that holds every new attachment until Release: its ON CONNECT trigger waits on a
// row that an attachment made before the trigger holds.
class StuckDatabase {
public:
    explicit StuckDatabase(const fbtest::Server& server)
        : db_(server, "stuck",
              {"create table LOCKS (ID integer)", "insert into LOCKS values (1)",
               "create trigger STALL active on connect as begin update LOCKS set ID = ID; end"}) {
        // Its own attachment's trigger passes: nobody holds the row yet.
        fbtest::ProfileParams(holder_, db_.Location(), server.user, server.password);
        holder_.Open();
        holder_.StartTransaction(desc_);
        holder_.ExecuteDirect("update LOCKS set ID = ID");
    }
    ~StuckDatabase() { Release(); }
    const std::string& Location() const { return db_.Location(); }
    // Lets the held attachments through.
    void Release() {
        if (released_) return;
        released_ = true;
        holder_.Rollback(desc_);
    }

private:
    fbtest::TestDatabase db_;
    tav::sqlclient::TSQLConnection holder_;
    tav::sqlclient::TTransactionDesc desc_{1};
    bool released_ = false;
};

class StuckDatabaseSearches : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dbs_.Start(); }
    static void TearDownTestSuite() { dbs_.Stop(); }
    void SetUp() override {
        TAV_REQUIRE_SUITE_SERVER(dbs_.server);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        dir_.Write("RBR.DBF", dbf::Table(dbf::Register(), {}));
        stuck_ = std::make_unique<StuckDatabase>(*dbs_.server);
        port_ = std::stoi(dbs_.server->port);
    }
    void TearDown() override { stuck_.reset(); }

    // TavCfg.ini with the documents databases in this order; `keep` is KeepAttachments.
    void Configure(const std::vector<std::string>& documents, int atOnce, int keep) {
        Configure(dir_, documents, atOnce, keep);
    }
    void Configure(const TempDir& dir, const std::vector<std::string>& documents, int atOnce, int keep) {
        dir.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), *dbs_.server) +
                                    "ConnectTimeout=1\r\nDatabasesAtOnce=" + std::to_string(atOnce) +
                                    "\r\nKeepAttachments=" + std::to_string(keep) + "\r\n" +
                                    DocumentsSection(documents));
    }
    std::string Hit() const { return dbs_.hit->Location(); }
    std::string Stuck() const { return stuck_->Location(); }

    static inline DeploymentDatabases dbs_;
    TempDir dir_;
    std::unique_ptr<StuckDatabase> stuck_;
    int port_ = 0;
};

const std::string Name(u8"М. Петрова (деловодство)"_cp);

TEST_F(StuckDatabaseSearches, BeforeTheRowItCostsTheConnectTimeoutAndIsNeverAttemptedTwice) {
    const struct {
        int atOnce, keep;
    } cases[] = {{1, 0}, {16, 60}};  // one after the other keeping nothing; the defaults
    for (const auto [atOnce, keep] : cases) {
        SCOPED_TRACE(std::to_string(atOnce) + " at once, attachments kept " + std::to_string(keep) + " s");
        const int kept = keep > 0 ? 1 : 0;  // the row's attachment, kept between the searches
        // A folder of its own: the copy loaded before stays mapped while its thread waits.
        TempDir dir;
        Configure(dir, {Stuck(), Hit()}, atOnce, keep);
        HostLibrary lib(dir.path());
        ASSERT_EQ(lib.init(0, 0), 1);
        const int base = ConnectionsTo(port_);  // the suite's own attachments
        for (int search = 0; search < 3; ++search) {
            GuardedBuffers b;
            Screen screen;
            Watch(screen, PressEnter);
            const auto start = Clock::now();
            ASSERT_EQ(lib.Search("1", Person, b), 1);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            EXPECT_EQ(b.text(COR_NAME), Name);
            // Bounds against a wait: the connect timeout, not the server's lock.
            EXPECT_GE(seconds, 0.8);
            EXPECT_LT(seconds, 4.0);
            // One attempt under way, whatever the number of searches that met the database (the
            // row's attachment goes off the caller's wait, or stays kept).
            EXPECT_TRUE(Eventually([&] { return ConnectionsTo(port_) <= base + 1 + kept; }, std::chrono::seconds(5)))
                << ConnectionsTo(port_) << " against " << base;
            // The clerk is told which database gave no answer, and in what time.
            ASSERT_EQ(screen.messages.size(), 1u);
            EXPECT_EQ(screen.messages[0], Q("db1: " + tav::sources::NoAnswerMessage(Stuck(), 1)));
        }
        lib.deinit();
    }
}

TEST_F(StuckDatabaseSearches, TwentySearchesAfterTheRowLeaveOneAttemptAndNoThreadPileUp) {
    // The row's attachment is kept between the searches.
    Configure({Hit(), Stuck()}, 16, 60);
    HostLibrary lib(dir_.path());
    ASSERT_EQ(lib.init(0, 0), 1);
    GuardedBuffers warm;
    ASSERT_EQ(lib.Search("4", Person, warm), 0);
    const int before = Threads();
    const int base = ConnectionsTo(port_);
    for (int search = 0; search < 20; ++search) {
        GuardedBuffers b;
        const auto start = Clock::now();
        ASSERT_EQ(lib.Search("1", Person, b), 1);
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 0.9);  // never waits for it
        EXPECT_EQ(b.text(COR_NAME), Name);
    }
    // The row's attachment is kept; the stuck attempt stays, alone.
    EXPECT_TRUE(Eventually([&] { return ConnectionsTo(port_) <= base + 2; }, std::chrono::seconds(5)))
        << ConnectionsTo(port_) << " against " << base;
    // Deinit's wait is bounded and closes the kept attachment; what stays is the one attempt still
    // held by the server (and the client's own thread that serves it).
    const auto start = Clock::now();
    lib.deinit();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1 + 5 + 2.0);
    EXPECT_LE(Threads(), before + 2);
    // A socket the client closes as its call returns may linger a moment on a loaded machine.
    EXPECT_TRUE(Eventually([&] { return ConnectionsTo(port_) <= base + 1; }, std::chrono::seconds(2)))
        << ConnectionsTo(port_) << " against " << base;
    // Let through, the attempt ends with its thread.
    stuck_->Release();
    EXPECT_TRUE(Eventually([&] { return ConnectionsTo(port_) == base && Threads() <= before; }, std::chrono::seconds(15)))
        << Threads() << " threads, " << before << " before";
}

// Each order a host may take while a thread of the library waits on the stuck database, with the
// row's attachment kept or not, in a process of its own that ends as a host's does (std::exit,
// with the static destructors). Kept, the attachment holds the library until its idle time is
// over, then closes, and the library leaves the process.
TEST_F(StuckDatabaseSearches, NoOrderOfDeinitUnloadReloadAndExitCrashesOrLeavesTheLibraryBound) {
    enum class Then { ExitAtOnce, ExitOnceTheThreadEnded, ReloadOnceTheThreadEnded };
    struct Case {
        const char* what;
        bool deinit;
        Then then;
    } cases[] = {
        {"unload without Deinit, exit while the thread waits", false, Then::ExitAtOnce},
        {"unload without Deinit, exit once the thread has ended", false, Then::ExitOnceTheThreadEnded},
        {"unload without Deinit, reload once the thread has ended", false, Then::ReloadOnceTheThreadEnded},
        {"Deinit with the thread stuck, unload, exit", true, Then::ExitAtOnce},
        {"Deinit with the thread stuck, unload, exit once it has ended", true, Then::ExitOnceTheThreadEnded},
        {"Deinit with the thread stuck, unload, reload once it has ended", true, Then::ReloadOnceTheThreadEnded},
    };
    for (const int keep : {0, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (keep > 0 ? ", an attachment kept" : ""));
            const int kept = keep > 0 ? 1 : 0;
            auto [status, err] = InChild([&] {
#if defined(__SANITIZE_ADDRESS__)
                g_noLeakCheck = true;
#endif
                // The parent's databases are the parent's: this process's end must not drop them.
                const std::string hit = Hit();
                (void)dbs_.hit.release();
                (void)dbs_.miss.release();
                (void)dbs_.properties.release();
                (void)stuck_.release();
                // The child holds its own stuck database.
                StuckDatabase stuck(*dbs_.server);
                const int base = ConnectionsTo(port_);
                Configure({hit, stuck.Location()}, 16, keep);
                const int before = Threads();
                std::filesystem::path path;
                {
                    HostLibrary lib(dir_.path());
                    path = lib.path();
                    if (lib.init(0, 0) != 1) return 3;
                    // The stuck database's attempt is under way once its thread has begun, which on a
                    // loaded machine may come after the row was delivered, and then it is given up
                    // before it asks: the search is made again until the attempt is there.
                    bool attempted = false;
                    for (int search = 0; search < 5 && !attempted; ++search) {
                        GuardedBuffers b;
                        if (lib.Search("1", Person, b) != 1) return 4;
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the row's attachment closed or kept
                        attempted = ConnectionsTo(port_) == base + 1 + kept;
                    }
                    if (!attempted) return 5;
                    // Deinit returns with the thread still held by the server, and the kept attachment closed.
                    if (c.deinit) lib.deinit();
                    if (ConnectionsTo(port_) != base + 1 + (c.deinit ? 0 : kept)) return 6;
                }  // dlclose
                if (c.then == Then::ExitAtOnce) std::exit(0);
                stuck.Release();
                if (!Eventually([&] { return ConnectionsTo(port_) == base && Threads() <= before; },
                                std::chrono::seconds(15)))
                    return 7;
                // Gone from the process once its last thread let it go.
                if (dlopen(Cp1251Path(path).c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) return 8;
                if (c.then == Then::ReloadOnceTheThreadEnded) {
                    HostLibrary again(dir_.path());
                    GuardedBuffers b;
                    if (again.Search("1", Person, b) != 0 || !b.untouched(COR_NAME)) return 9;  // not bound
                    if (again.init(0, 0) != 1 || again.Search("1", Person, b) != 1 || b.text(COR_NAME) != Name)
                        return 10;
                    again.deinit();
                }
                std::exit(0);
                return 0;
            });
            EXPECT_EQ(status, 0) << err;
        }
    }
}

}  // namespace
}  // namespace tavtest
