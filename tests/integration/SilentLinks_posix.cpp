// Kept attachments on links that go silent (a firewall that drops an idle connection without a
// reset: the delaying proxy stops forwarding), and kept attachments past their age, through the
// built library as a host calls it.
#include <dirent.h>
#include <stdio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "integration/DatabaseDeployments.h"
#include "integration/SampleRegisters.h"
#include "support/DelayProxy.h"

using namespace tav::literals;
using namespace tav::record;

namespace tavtest {
namespace {

const std::string Name(u8"М. Петрова (деловодство)"_cp);

int Entries(const char* folder) {
    int n = 0;
    if (DIR* d = ::opendir(folder)) {
        while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

double SecondsOf(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Three databases, the row in the third, DatabasesAtOnce=2, attachments kept: the first one (and
// with `bothSilent` the second) reached through a proxy whose links can go silent.
class SilentLinks : public DatabaseDeployments {
protected:
    void Deploy(bool bothSilent = false, int keep = 60) {
        second_ = std::make_unique<fbtest::TestDatabase>(*dbs_.server, "silent-second", std::vector<std::string>{CorespTable});
        proxy_ = std::make_unique<DelayProxy>(dbs_.server->host, std::stoi(dbs_.server->port), std::chrono::milliseconds(0));
        const auto through = [&](const fbtest::TestDatabase& db) {
            return "127.0.0.1/" + std::to_string(proxy_->Port()) + db.Location().substr(db.Location().find(':'));
        };
        dir_.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), *dbs_.server) +
                                     "ConnectTimeout=3\r\nDatabasesAtOnce=2\r\nKeepAttachments=" + std::to_string(keep) + "\r\n" +
                                     DocumentsSection({through(*dbs_.miss), bothSilent ? through(*second_) : second_->Location(),
                                                       dbs_.hit->Location()}));
        lib_ = std::make_unique<HostLibrary>(dir_.path());
        ASSERT_EQ(lib_->init(0, 0), 1);
    }
    // A lookup of the person: its result, the row's name, the messages, its time.
    struct Lookup {
        int result = -1;
        std::string name;
        std::vector<std::string> messages;
        double seconds = 0;
    };
    Lookup Search() {
        Lookup l;
        GuardedBuffers b;
        l.seconds = SecondsOf([&] {
            const Seen seen = AsTheUserSees([&] { return lib_->Search("1", Person, b); });
            l.result = seen.result;
            l.messages = seen.messages;
        });
        l.name = b.text(COR_NAME);
        return l;
    }
    // Every database keeps one attachment, with no transaction.
    bool AllKept() {
        const fbtest::Monitor monitor{*dbs_.server};
        return Eventually(
            [&] {
                for (fbtest::TestDatabase* db : {dbs_.miss.get(), second_.get(), dbs_.hit.get()})
                    if (monitor.Attachments(*db) != 1 || monitor.Transactions(*db) != 0) return false;
                return true;
            },
            std::chrono::seconds(5));
    }
    void TearDown() override {
        proxy_.reset();
        if (lib_) lib_->deinit();
        lib_.reset();
        second_.reset();
    }

    std::unique_ptr<fbtest::TestDatabase> second_;
    std::unique_ptr<DelayProxy> proxy_;
    std::unique_ptr<HostLibrary> lib_;
};

// The lookup after the first database's kept link went silent gives that attachment up at its
// probe's deadline and asks the database again on a fresh one in the same place, while the other
// two answer: it returns with the third database's row, without a message, well within the
// connect timeout, every time.
TEST_F(SilentLinks, TheNextLookupReturnsWithTheThirdDatabasesRowEveryTime) {
    Deploy();
    ASSERT_EQ(Search().result, 1);
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_TRUE(AllKept());
        proxy_->Cut();
        const Lookup l = Search();
        EXPECT_EQ(l.result, 1);
        EXPECT_EQ(l.name, Name);
        EXPECT_EQ(l.messages, std::vector<std::string>{});
        // The probe (at least a second), then a fresh attachment; not the connect timeout.
        EXPECT_LT(l.seconds, 3.0);
    }
}

// Each silent drop between lookups leaves nothing behind: no thread, no descriptor, no attachment
// on the server, once the abort of its link is done.
TEST_F(SilentLinks, ASilentDropLeavesNoThreadDescriptorOrServerAttachmentBehind) {
    Deploy();
    ASSERT_EQ(Search().result, 1);
    ASSERT_TRUE(AllKept());
    // The first abort may leave what the client makes once for the process.
    proxy_->Cut();
    ASSERT_EQ(Search().result, 1);
    ASSERT_TRUE(AllKept());
    const int threads = Entries("/proc/self/task"), descriptors = Entries("/proc/self/fd");
    const long links = proxy_->Connections();
    for (int cycle = 0; cycle < 5; ++cycle) {
        proxy_->Cut();
        ASSERT_EQ(Search().result, 1);
        ASSERT_TRUE(AllKept()) << "cycle " << cycle;
    }
    EXPECT_TRUE(Eventually([&] { return Entries("/proc/self/task") <= threads; }, std::chrono::seconds(5)))
        << Entries("/proc/self/task") << " threads against " << threads;
    // The proxy keeps both its ends of every link it made until it goes; the library keeps none.
    const int most = descriptors + 2 * static_cast<int>(proxy_->Connections() - links);
    EXPECT_TRUE(Eventually([&] { return Entries("/proc/self/fd") <= most; }, std::chrono::seconds(5)))
        << Entries("/proc/self/fd") << " descriptors against " << most;
}

// DeinitSearchDLL on silent kept links closes them at once, each aborted after its own short wait
// and all of them beside each other: not the connect timeout + 5 seconds, not one after the other.
TEST_F(SilentLinks, DeinitOnSilentKeptLinksIsBoundedAndClosesThemBesideEachOther) {
    Deploy(true);
    ASSERT_EQ(Search().result, 1);
    ASSERT_TRUE(AllKept());
    proxy_->Cut();
    const double seconds = SecondsOf([&] { lib_->deinit(); });
    // One wait of at least a second for both silent ones; one after the other would be two.
    EXPECT_LT(seconds, 1.9);
    const fbtest::Monitor monitor{*dbs_.server};
    EXPECT_TRUE(Eventually([&] { return monitor.Attachments(*dbs_.miss) + monitor.Attachments(*second_) == 0; },
                           std::chrono::seconds(5)));
    lib_.reset();
}

// A kept attachment lives no longer than KeepAttachments seconds since it was made, however busy:
// lookups every half second go on to a fresh one after that time.
TEST_F(SilentLinks, AKeptAttachmentIsReplacedAtItsAgeHoweverBusy) {
    Deploy(false, 2);
    ASSERT_EQ(Search().result, 1);
    const fbtest::Monitor monitor{*dbs_.server};
    ASSERT_TRUE(AllKept());
    const std::string first = monitor.AttachmentIds(*dbs_.hit).at(0);
    const auto start = std::chrono::steady_clock::now();
    std::string later = first;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ASSERT_EQ(Search().result, 1);
        const auto ids = monitor.AttachmentIds(*dbs_.hit);
        if (!ids.empty()) later = ids.back();
    }
    EXPECT_NE(later, first);
    EXPECT_LE(monitor.Attachments(*dbs_.hit), 1);
}

// What the server took back since an attachment was kept reaches lookups within KeepAttachments
// seconds however busy. One database holding the person under `name`, kept two seconds, looked up
// with `login`; `Busy` keeps its attachment busy with lookups until a time.
class SilentLinksAged : public SilentLinks {
protected:
    static constexpr auto Age = std::chrono::seconds(2);
    std::unique_ptr<fbtest::TestDatabase> Database(const std::string& stem, const std::string& name) {
        return std::make_unique<fbtest::TestDatabase>(
            *dbs_.server, stem,
            std::vector<std::string>{CorespTable, "insert into CORESP values ('8001015555', '" + name +
                                                      "', '', '', '', '', null, '', '', '1000')"});
    }
    void Deploy(const fbtest::TestDatabase& db, const fbtest::Server& login) {
        dir_.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), login) + "KeepAttachments=" +
                                     std::to_string(Age.count()) + "\r\n" + DocumentsSection({db.Location()}));
        lib_ = std::make_unique<HostLibrary>(dir_.path());
        ASSERT_EQ(lib_->init(0, 0), 1);
    }
    // Lookups every `pause` until `until`, each handed to `each` with the time since `from`.
    void Busy(std::chrono::steady_clock::time_point from, std::chrono::milliseconds until, std::chrono::milliseconds pause,
              const std::function<bool(const Lookup&, std::chrono::milliseconds)>& each) {
        for (;;) {
            std::this_thread::sleep_for(pause);
            const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from);
            if (since >= until || !each(Search(), since)) return;
        }
    }
};

// The database file replaced under its path, which a fresh attachment reads and the kept one does not.
TEST_F(SilentLinksAged, AFileReplacedUnderItsPathIsReadWithinKeepAttachmentsHoweverBusy) {
    const auto before = Database("age-before", "Before"), after = Database("age-after", "After");
    const auto path = [](const fbtest::TestDatabase& db) { return db.Location().substr(db.Location().find(':') + 1); };
    Deploy(*before, *dbs_.server);
    ASSERT_EQ(Search().name, "Before");
    const auto made = std::chrono::steady_clock::now();
    // The server has each file open by its attachments; the paths are swapped under them.
    const std::string a = path(*before), b = path(*after), aside = a + ".aside";
    ASSERT_EQ(::rename(a.c_str(), aside.c_str()), 0);
    ASSERT_EQ(::rename(b.c_str(), a.c_str()), 0);
    std::vector<std::string> names;
    Busy(made, std::chrono::milliseconds(3500), std::chrono::milliseconds(300), [&](const Lookup& l, std::chrono::milliseconds since) {
        names.push_back(l.name);
        if (since > Age + std::chrono::milliseconds(300)) {
            EXPECT_EQ(l.name, "After") << "a lookup past the kept attachment's age";
        }
        return true;
    });
    EXPECT_EQ(names.front(), "Before") << "the kept attachment served the lookups within its age";
    lib_->deinit();
    lib_.reset();
    ::rename(a.c_str(), b.c_str());
    ::rename(aside.c_str(), a.c_str());
}

// SELECT revoked from the library's log-in while lookups keep its attachment busy (one every
// 200 ms): every lookup before answers, and one is refused, saying why, no later than the kept
// attachment's age after the revoke (and a little for the lookup under way then).
TEST_F(SilentLinksAged, ARevokedRightIsRefusedWithinKeepAttachmentsHoweverBusy) {
    const char* otherUser = std::getenv("TAV_FB_OTHER_USER");
    const char* otherPassword = std::getenv("TAV_FB_OTHER_PASSWORD");
    ASSERT_TRUE(otherUser != nullptr && otherPassword != nullptr)
        << "TAV_FB_OTHER_USER is not set: start the test server again with scripts/firebird-server stop and start";
    fbtest::Server other = *dbs_.server;
    other.user = otherUser;
    other.password = otherPassword;
    const auto db = Database("revoked", "Granted");
    db->Exec(std::string("grant select on CORESP to ") + otherUser);
    Deploy(*db, other);
    // Lookups from before a second into the attachment's life, so that it is well used when the
    // right is taken back.
    Busy(std::chrono::steady_clock::now(), std::chrono::milliseconds(1200), std::chrono::milliseconds(200),
         [&](const Lookup& l, std::chrono::milliseconds) {
             EXPECT_EQ(l.result, 1) << "a lookup before the revoke";
             EXPECT_EQ(l.messages, std::vector<std::string>{});
             return true;
         });
    db->Exec(std::string("revoke select on CORESP from ") + otherUser);
    const auto revoked = std::chrono::steady_clock::now();
    std::optional<std::chrono::milliseconds> refused;
    std::vector<std::string> messages;
    Busy(revoked, Age + std::chrono::seconds(3), std::chrono::milliseconds(200), [&](const Lookup& l, std::chrono::milliseconds since) {
        if (l.result == 1) return true;
        refused = since;
        messages = l.messages;
        return false;
    });
    ASSERT_TRUE(refused.has_value()) << "every lookup answered for " << (Age + std::chrono::seconds(3)).count() << " s after the revoke";
    EXPECT_LE(*refused, Age + std::chrono::milliseconds(700));
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_NE(messages[0].find("no permission for SELECT access to TABLE CORESP"), std::string::npos) << messages[0];
    lib_->deinit();
    lib_.reset();
}

}  // namespace
}  // namespace tavtest
