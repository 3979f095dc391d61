// Kept attachments met by a Linux host: a lookup after the server dropped them writes the log
// lines of a fresh attachment, one whose link went silent is given up without a word, and a host
// that unloads the library without DeinitSearchDLL sees the kept attachments close at their idle
// time and the library leave the process then.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "integration/Child.h"
#include "integration/DatabaseDeployments.h"
#include "integration/HostLibrary.h"
#include "integration/SampleRegisters.h"
#include "integration/Screen.h"
#include "record/CorrespondentRecord.h"
#include "support/TestSupport.h"
#include "tools/common/DbfTables.h"

using namespace tav::literals;
using namespace tav::api;

namespace tavtest {
namespace {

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

// A loopback TCP relay to the database server whose links can be cut as a firewall cuts an idle
// one: nothing passes any more either way, and neither side is told. Links made later pass.
class CuttableRelay {
public:
    explicit CuttableRelay(int targetPort) : target_(targetPort) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("the relay cannot listen on loopback");
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~CuttableRelay() {
        stop_ = true;
        acceptor_.join();
        ::close(listener_);
        for (auto& l : links_) l->thread.join();
    }
    std::string ServerPart() const { return "127.0.0.1/" + std::to_string(port_); }
    // The links made so far carry nothing from now on.
    void Cut() {
        const std::lock_guard<std::mutex> hold(m_);
        for (auto& l : links_) l->cut = true;
    }

private:
    struct Link {
        int client = -1, server = -1;
        std::atomic<bool> cut{false};
        std::thread thread;
    };
    void Accept() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(target_));
            if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            auto link = std::make_unique<Link>();
            link->client = client;
            link->server = server;
            Link* l = link.get();
            link->thread = std::thread([this, l] { Carry(*l); });
            const std::lock_guard<std::mutex> hold(m_);
            links_.push_back(std::move(link));
        }
    }
    void Carry(Link& l) {
        char buf[16384];
        while (!stop_) {
            if (l.cut) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            pollfd p[2] = {{l.client, POLLIN, 0}, {l.server, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                if (n <= 0 || ::write(p[1 - i].fd, buf, static_cast<std::size_t>(n)) != n) {
                    ::close(l.client);
                    ::close(l.server);
                    return;
                }
            }
        }
        ::close(l.client);
        ::close(l.server);
    }

    int target_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::vector<std::unique_ptr<Link>> links_;
    std::thread acceptor_;
};

class KeptAttachmentsOnLinux : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dbs_.Start(); }
    static void TearDownTestSuite() { dbs_.Stop(); }
    void SetUp() override {
        TAV_REQUIRE_SUITE_SERVER(dbs_.server);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        dir_.Write("RBR.DBF", dbf::Table(dbf::Register(), {}));
    }
    void Configure(int keep) {
        dir_.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), *dbs_.server) + "KeepAttachments=" +
                                     std::to_string(keep) + "\r\n" +
                                     DocumentsSection({dbs_.miss->Location(), dbs_.hit->Location()}));
    }

    static inline DeploymentDatabases dbs_;
    TempDir dir_;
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
    auto relay = std::make_unique<CuttableRelay>(std::stoi(dbs_.server->port));
    const auto through = [&](const fbtest::TestDatabase& db) {
        return relay->ServerPart() + db.Location().substr(db.Location().find(':'));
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
    relay->Cut();
    Screen screen;
    Watch(screen, PressEnter);
    GuardedBuffers b;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(lib.Search("1", Person, b), 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(b.text(COR_NAME), Name);
    EXPECT_TRUE(screen.messages.empty());
    // Bounds against a wait: the given-up attachments, then fresh ones, well within the timeout.
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 4.0);
    // The fresh ones are kept in their place.
    GuardedBuffers again;
    ASSERT_EQ(lib.Search("1", Person, again), 1);
    EXPECT_EQ(again.text(COR_NAME), Name);
    // The relay's end closes the cut links; the threads that waited on them end.
    relay.reset();
    lib.deinit();
}

TEST_F(KeptAttachmentsOnLinux, UnloadedWithoutDeinitTheLibraryLeavesOnceItsKeptAttachmentsClosed) {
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
