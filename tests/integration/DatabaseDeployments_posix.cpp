// What a search leaves running when it returns, on Linux: the library unloaded with dlclose
// meanwhile does not crash (DatabaseDeployments.h); and the attachments it leaves kept.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "integration/Child.h"
#include "integration/DatabaseDeployments.h"
#include "integration/SampleRegisters.h"
#include "support/Cp1251Path.h"
#include "support/DelayProxy.h"

using namespace tav::literals;
using namespace tav::record;

namespace tavtest {
namespace {

TEST_F(LeftRunning, UnloadWithoutDeinitLetsTheThreadEndInLoadedCode) {
#if defined(__SANITIZE_ADDRESS__)
    // This host leaves the library (and the toolkit its fonts) to the end of the process on
    // purpose; what that leaves is not a leak of the library's.
    __lsan_disable();
#endif
    Deploy();
    lib_.reset();  // dlclose while the thread still waits on the server
    ASSERT_TRUE(Eventually([&] { return silent_.Closed() == 1; }, std::chrono::seconds(15)));
    // The row's kept attachment closes at its idle time.
    EXPECT_TRUE(Eventually([&] { return fbtest::Monitor{*dbs_.server}.Attachments(*dbs_.hit) == 0; },
                           std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the thread's own exit
    ExpectAFreshLoadSearches();
}

const std::string Name(u8"М. Петрова (деловодство)"_cp);
constexpr const char* Marker = "=== lookup";

// The log's lines of each lookup (the text after each line's time), from standard error where the
// lookups are marked.
std::vector<std::vector<std::string>> Lookups(const std::string& err) {
    std::vector<std::vector<std::string>> lookups;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == Marker) {
            lookups.emplace_back();
            continue;
        }
        const auto body = line.find(" - : ");
        if (!lookups.empty() && body != std::string::npos) lookups.back().push_back(line.substr(body + 5));
    }
    return lookups;
}

// Kept attachments met by a Linux host: a lookup after the server dropped them writes the log
// lines of a fresh attachment, one whose link went silent is given up without a word, and a host
// that unloads the library without DeinitSearchDLL sees the kept attachments close at their idle
// time and the library leave the process then.
class KeptAttachmentsOnLinux : public DatabaseDeployments {
protected:
    void Configure(int keep) {
        dir_.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), *dbs_.server) + "KeepAttachments=" +
                                     std::to_string(keep) + "\r\n" +
                                     DocumentsSection({dbs_.miss->Location(), dbs_.hit->Location()}));
    }
};

TEST_F(KeptAttachmentsOnLinux, ALookupAfterTheServerDroppedThemLogsWhatAFreshAttachmentLogs) {
    Configure(60);
    auto [status, err] = InChild([&] {
        setenv("TAV_DEBUG_OUTPUT", "stderr", 1);
        const fbtest::Monitor monitor{*dbs_.server};
        HostLibrary lib(dir_.path());
        if (lib.init(0, 0) != 1) return 3;
        auto lookup = [&] {
            std::fprintf(stderr, "%s\n", Marker);
            GuardedBuffers b;
            return lib.Search("1", Person, b) == 1 && b.text(COR_NAME) == Name;
        };
        auto settled = [&] {
            return Eventually([&] { return monitor.Transactions(*dbs_.hit) + monitor.Transactions(*dbs_.miss) == 0; },
                              std::chrono::seconds(5));
        };
        if (!lookup() || !settled()) return 4;  // attached afresh
        if (!lookup() || !settled()) return 5;  // on the kept attachments
        for (fbtest::TestDatabase* db : {dbs_.hit.get(), dbs_.miss.get()})
            for (const std::string& id : monitor.AttachmentIds(*db)) monitor.Drop(*db, id);
        if (!lookup() || !settled()) return 6;  // dropped meanwhile
        lib.deinit();
        return 0;
    });
    ASSERT_EQ(status, 0) << err;
    const auto lookups = Lookups(err);
    ASSERT_EQ(lookups.size(), 3u) << err;
    EXPECT_FALSE(lookups[0].empty());
    EXPECT_EQ(lookups[1], lookups[0]);
    EXPECT_EQ(lookups[2], lookups[0]);
}

// A firewall that cut the idle link drops what the client sends, and the client waits for minutes:
// the lookup gives the kept attachment up within a few times what it took to make (at least a
// second) and asks the database again on a fresh one, without a message.
TEST_F(KeptAttachmentsOnLinux, OneWhoseLinkWentSilentIsGivenUpWithoutAWordAndTheDatabaseAskedAfresh) {
    auto proxy =
        std::make_unique<DelayProxy>(dbs_.server->host, std::stoi(dbs_.server->port), std::chrono::milliseconds(0));
    const auto through = [&](const fbtest::TestDatabase& db) {
        return "127.0.0.1/" + std::to_string(proxy->Port()) + db.Location().substr(db.Location().find(':'));
    };
    dir_.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), *dbs_.server) + "ConnectTimeout=5\r\n" +
                                 DocumentsSection({through(*dbs_.miss), through(*dbs_.hit)}));
    HostLibrary lib(dir_.path());
    ASSERT_EQ(lib.init(0, 0), 1);
    GuardedBuffers first;
    ASSERT_EQ(lib.Search("1", Person, first), 1);
    const fbtest::Monitor monitor{*dbs_.server};
    ASSERT_TRUE(Eventually([&] { return monitor.Transactions(*dbs_.hit) + monitor.Transactions(*dbs_.miss) == 0; },
                           std::chrono::seconds(5)));
    proxy->Cut();
    GuardedBuffers b;
    const auto start = std::chrono::steady_clock::now();
    const Seen seen = AsTheUserSees([&] { return lib.Search("1", Person, b); });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(seen.result, 1);
    EXPECT_EQ(b.text(COR_NAME), Name);
    EXPECT_EQ(seen.messages, std::vector<std::string>{});
    // Bounds against a wait: the given-up attachments, then fresh ones, well within the timeout.
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 4.0);
    // The fresh ones are kept in their place.
    GuardedBuffers again;
    ASSERT_EQ(lib.Search("1", Person, again), 1);
    EXPECT_EQ(again.text(COR_NAME), Name);
    // The proxy's end closes the cut links; the threads that waited on them end.
    proxy.reset();
    lib.deinit();
}

// A host searching twice in a row: the second lookup waits for the attachment on its way back and
// is handed it with its transaction begun in the round trip that ended the first one's, so the
// first needs no commit of its own and the second no start; it still sees a row committed in
// between, and what then stays kept holds no transaction.
TEST_F(KeptAttachmentsOnLinux, ALookupRightAfterAnotherIsHandedItsTransactionBegunAndSeesWhatWasCommitted) {
    fbtest::TestDatabase db(*dbs_.server, "handon",
                            {CorespTable, "insert into CORESP values ('8001015555', '" + Name +
                                              "', '', '', '', '', null, '', '', '1000')"});
    // Long enough that the second lookup is always on its way before the first one's end is answered.
    DelayProxy proxy(dbs_.server->host, std::stoi(dbs_.server->port), std::chrono::milliseconds(150));
    const std::string location = "127.0.0.1/" + std::to_string(proxy.Port()) + db.Location().substr(db.Location().find(':'));
    dir_.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), *dbs_.server) + DocumentsSection({location}));
    const fbtest::Monitor monitor{*dbs_.server};
    const auto settled = [&] {
        return Eventually([&] { return monitor.Attachments(db) == 1 && monitor.Transactions(db) == 0; },
                          std::chrono::seconds(5));
    };
    HostLibrary lib(dir_.path());
    ASSERT_EQ(lib.init(0, 0), 1);
    const auto lookup = [&](const char* number) {
        GuardedBuffers b;
        return lib.Search("1", number, b) == 1 ? b.text(COR_NAME) : std::string("(none)");
    };
    ASSERT_EQ(lookup(Person), Name);  // attached afresh
    ASSERT_TRUE(settled());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // From the idle kept attachment: the transaction's start, then the statement.
    proxy.ResetCounts();
    ASSERT_EQ(lookup(Person), Name);
    const long first = proxy.RoundTrips();
    db.Exec("insert into CORESP values ('8101015555', 'Second', '', '', '', '', null, '', '', '')");
    // Right after it: the round trip that ended the first one's transaction, then the statement;
    // not handed on, it would also wait for a commit and then start a transaction of its own.
    EXPECT_EQ(lookup("8101015555"), "Second");
    const long second = proxy.RoundTrips() - first;
    EXPECT_LE(second, first);
    ASSERT_TRUE(settled());
    lib.deinit();
    EXPECT_EQ(monitor.Attachments(db), 0);
}

// A server of the test's own (scripts/firebird-server on a root of its own), for what would
// disturb the suite's shared one: a restart.
class OwnServer {
public:
    OwnServer() : root_(std::filesystem::temp_directory_path() / ("tav-own-fb-" + std::to_string(::getpid()))) {
        output_ = Run("start");
        std::istringstream lines(output_);
        std::string line;
        auto value = [&](const std::string& name) {
            const std::string prefix = "export " + name + "=";
            return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : std::string();
        };
        while (std::getline(lines, line)) {
            if (auto v = value("TAV_FB_HOST"); !v.empty()) server_.host = v;
            if (auto v = value("TAV_FB_PORT"); !v.empty()) server_.port = v;
            if (auto v = value("TAV_FB_USER"); !v.empty()) server_.user = v;
            if (auto v = value("TAV_FB_PASSWORD"); !v.empty()) server_.password = v;
            if (auto v = value("TAV_FB_DIR"); !v.empty()) server_.dir = v;
        }
    }
    ~OwnServer() {
        Run("stop");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    bool Started() const { return !server_.port.empty(); }
    const std::string& Output() const { return output_; }
    const fbtest::Server& server() const { return server_; }
    // Stops the server and starts it again on the same port: its attachments are gone.
    bool Restart() { return Run("restart").find("TAV_FB_PORT=" + server_.port) != std::string::npos; }

private:
    std::string Run(const std::string& verb) {
        const std::string command = "TAV_FB_ROOT='" + root_.string() + "' '" TAV_SOURCE_DIR "/scripts/firebird-server' " +
                                    verb + " 2>&1";
        return RunCommand(command).out;
    }

    std::filesystem::path root_;
    std::string output_;
    fbtest::Server server_;
};

// A server restarted between two lookups (an administrator's restart, an update): the kept
// attachment went with it, and the next lookup attaches afresh and answers as a first lookup
// does, without a message.
TEST_F(KeptAttachmentsOnLinux, AfterTheServerRestartedTheNextLookupAnswersWithoutAMessage) {
    OwnServer own;
    ASSERT_TRUE(own.Started()) << own.Output();
    fbtest::TestDatabase db(own.server(), "restarted",
                            {CorespTable, "insert into CORESP values ('8001015555', '" + Name +
                                              "', '', '', '', '', null, '', '', '1000')"});
    dir_.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), own.server()) + DocumentsSection({db.Location()}));
    const fbtest::Monitor monitor{own.server()};
    HostLibrary lib(dir_.path());
    ASSERT_EQ(lib.init(0, 0), 1);
    GuardedBuffers first;
    ASSERT_EQ(lib.Search("1", Person, first), 1);
    const std::vector<std::string> before = monitor.AttachmentIds(db);
    ASSERT_EQ(before.size(), 1u);  // kept
    ASSERT_TRUE(own.Restart());
    // The first lookup after the restart attaches afresh, the second uses what that one kept.
    for (int lookup = 0; lookup < 2; ++lookup) {
        SCOPED_TRACE(lookup);
        GuardedBuffers b;
        const Seen seen = AsTheUserSees([&] { return lib.Search("1", Person, b); });
        EXPECT_EQ(seen.result, 1);
        EXPECT_EQ(b.text(COR_NAME), Name);
        EXPECT_EQ(seen.messages, std::vector<std::string>{});
    }
    const std::vector<std::string> after = monitor.AttachmentIds(db);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after, before);
    lib.deinit();
    EXPECT_EQ(monitor.Attachments(db), 0);
}

TEST_F(KeptAttachmentsOnLinux, UnloadedWithoutDeinitTheLibraryLeavesOnceItsKeptAttachmentsClosed) {
#if defined(__SANITIZE_ADDRESS__)
    // This host leaves the toolkit (and its fonts) bound to the end of the process on purpose.
    __lsan_disable();
#endif
    Configure(1);
    const fbtest::Monitor monitor{*dbs_.server};
    std::string path;
    {
        HostLibrary lib(dir_.path());
        path = Cp1251Path(lib.path());
        ASSERT_EQ(lib.init(0, 0), 1);
        GuardedBuffers b;
        ASSERT_EQ(lib.Search("1", Person, b), 1);
        EXPECT_EQ(monitor.Attachments(*dbs_.hit), 1);
    }  // dlclose, with the attachments kept
    auto loaded = [&] {
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h != nullptr) dlclose(h);
        return h != nullptr;
    };
    EXPECT_TRUE(loaded());  // the sweeper's thread holds it
    EXPECT_TRUE(Eventually([&] { return monitor.Attachments(*dbs_.hit) + monitor.Attachments(*dbs_.miss) == 0; },
                           std::chrono::seconds(5)));
    EXPECT_TRUE(Eventually([&] { return !loaded(); }, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace tavtest
