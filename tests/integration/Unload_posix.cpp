// A host that unloads the library, or ends, without DeinitSearchDLL is not brought down by it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <thread>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "integration/Child.h"
#include "integration/DatabaseDeployments.h"
#include "integration/HostLibrary.h"
#include "integration/SampleRegisters.h"
#include "integration/Screen.h"
#include "support/DelayProxy.h"
#include "support/TestSupport.h"

namespace tavtest {
namespace {

TEST(Unload, WithoutDeinitTheHostGoesOnAndEndsCleanly) {
    TempDir dir;
    dir.Write("TavCfg.ini", "[Common]\r\n");
    for (bool hostHasQt : {false, true}) {
        for (bool unloadFirst : {false, true}) {
            auto [status, err] = InChild([&] {
#if defined(__SANITIZE_ADDRESS__)
                // This host leaves the library (and the toolkit its fonts) to the end of the
                // process on purpose; what that leaves is not a leak of the library's.
                __lsan_disable();
#endif
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
                int argc = 1;
                char arg0[] = "host";
                char* argv[] = {arg0, nullptr};
                std::unique_ptr<QApplication> app;
                if (hostHasQt) app = std::make_unique<QApplication>(argc, argv);
                {
                    auto lib = std::make_unique<HostLibrary>(dir.path());
                    if (lib->init(0, 0) != 1) return 3;
                    if (unloadFirst) lib.reset();  // dlclose while bound
                    else (void)lib.release();      // stays loaded until the process ends
                }
                if (app) {
                    {
                        QWidget w;
                        w.show();
                        QApplication::processEvents();
                    }
                    app.reset();  // a host's application ends before the process does
                }
                std::exit(0);  // with the static destructors a real host's exit runs
                return 0;
            });
            EXPECT_EQ(status, 0) << "host with Qt " << hostHasQt << ", unloaded " << unloadFirst << "\n" << err;
            // Qt's complaints of widgets used after their application had gone.
            EXPECT_EQ(err.find("QBasicTimer"), std::string::npos) << err;
            EXPECT_EQ(err.find("QWidget"), std::string::npos) << err;
        }
    }
}

// The built library copied into a host's folder, as HostLibrary does, for a host of its own.
std::filesystem::path CopyLibraryInto(const TempDir& dir) {
    const std::filesystem::path built = TAV_LIBRARY_PATH;
    const std::filesystem::path copy = dir.path() / built.filename();
    std::filesystem::copy_file(built, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

// Whether the copy at `path` is still mapped; the probe's own reference goes at once.
bool Mapped(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) dlclose(h);
    return h != nullptr;
}

// Deployments of the suite's server, one folder for each host run at once (each loads its own
// copy of the library from there).
class HostLifetimes : public ::testing::Test {
protected:
    static constexpr int AtOnce = 10;
    void SetUp() override { dbs_.Start(); }
    void TearDown() override { dbs_.Stop(); }
    void Configure(const std::vector<std::string>& locations, int keep) {
        for (TempDir& dir : dirs_)
            dir.Write("TavCfg.ini", CommonSection(dir.dirWithSeparator(), *dbs_.server) + "ConnectTimeout=2\r\n" +
                                        "KeepAttachments=" + std::to_string(keep) + "\r\n" + DocumentsSection(locations));
    }

    DeploymentDatabases dbs_;
    std::vector<TempDir> dirs_ = std::vector<TempDir>(AtOnce);
    TempDir& dir_ = dirs_.front();
};

// A Qt host that unloads the library without DeinitSearchDLL after a choice and a database
// lookup (a kept attachment's thread is then the last to hold the library), waits until the
// library has left the process, and then changes its font, its palette and its language: every
// widget of the application hears of each, and none may be ours.
TEST_F(HostLifetimes, AQtHostChangesFontPaletteAndLanguageAfterUnloadingWithoutDeinit) {
    TAV_REQUIRE_SUITE_SERVER(dbs_.server);
    Configure({dbs_.hit->Location()}, 1);
    for (int run = 0; run < 5; ++run) {
        auto [status, err] = InChild([&] {
#if defined(__SANITIZE_ADDRESS__)
            __lsan_disable();  // the host ends without tidying its toolkit up
#endif
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            HostApplication host;
            QWidget hostWindow;
            hostWindow.show();
            std::string path;
            {
                HostLibrary lib(dir_.path());
                path = Cp1251Path(lib.path());
                if (lib.init(static_cast<uint32_t>(hostWindow.winId()), 0) != 1) return 3;
                {
                    const ClosingEveryList user;
                    GuardedBuffers chosen;
                    if (lib.Choose("14", Person, chosen) != 0) return 4;
                }
                GuardedBuffers found;
                if (lib.Search("1", Person, found) != 1) return 5;
            }  // dlclose, still bound
            if (!Mapped(path)) return 6;  // the kept attachment's thread holds it: the case asked for
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            while (Mapped(path)) {
                if (std::chrono::steady_clock::now() > until) return 7;
                QApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            QApplication::setFont(QFont("Serif", 14));
            QApplication::processEvents();
            QPalette palette;
            palette.setColor(QPalette::Window, Qt::darkGreen);
            QApplication::setPalette(palette);
            QApplication::processEvents();
            QEvent languageChange(QEvent::LanguageChange);
            QCoreApplication::sendEvent(&host.app, &languageChange);
            for (QWidget* w : QApplication::allWidgets()) QCoreApplication::postEvent(w, new QEvent(QEvent::LanguageChange));
            QApplication::processEvents();
            return 0;
        });
        EXPECT_EQ(status, 0) << "run " << run << "\n" << err;
    }
}

// A host that ends while the library's threads are still at work in the database client: the row
// comes at once from the first database, while the two after it answer through a slow link (a
// round trip of 100 ms), so that their calls are under way when the host ends, 0.3 s after a
// search of another thread or at once after a search and an unload without DeinitSearchDLL;
// with the attachments kept and not. Each host is a fresh process (client-end/EndingHost.cpp)
// whose client is the real one behind a stand-in that ends the process when a call comes in once
// the client's end has begun (client-end/ClientEnd.c).
TEST_F(HostLifetimes, NoClientCallIsMadeOnceTheProcessEnds) {
    TAV_REQUIRE_SUITE_SERVER(dbs_.server);
    constexpr int Runs = 30;
    DelayProxy slow(dbs_.server->host, std::stoi(dbs_.server->port), std::chrono::milliseconds(100));
    const std::string miss = dbs_.miss->Location();
    const std::string slowMiss = "127.0.0.1/" + std::to_string(slow.Port()) + miss.substr(miss.find(':'));
    for (const int keep : {60, 0}) {
        Configure({dbs_.hit->Location(), slowMiss, slowMiss}, keep);
        for (const bool unload : {false, true}) {
            int failures = 0;
            std::string firstError;
            for (int batch = 0; batch < Runs / AtOnce; ++batch) {
                const auto ended = InChildren(AtOnce, [&](int child) {
                    const std::filesystem::path library = CopyLibraryInto(dirs_[static_cast<std::size_t>(child)]);
#if defined(__SANITIZE_ADDRESS__)
                    // The host ends while the library's threads still hold what they work on.
                    const char* options = std::getenv("ASAN_OPTIONS");
                    setenv("ASAN_OPTIONS", (std::string(options != nullptr ? options : "") + ":detect_leaks=0").c_str(), 1);
#endif
                    execl(TAV_ENDING_HOST_PATH, TAV_ENDING_HOST_PATH, TAV_CLIENT_END_PATH, library.c_str(),
                          unload ? "unload" : "thread", Person, static_cast<char*>(nullptr));
                    return 127;
                });
                for (const auto& [status, err] : ended)
                    if (status != 0 && failures++ == 0) firstError = "status " + std::to_string(status) + "\n" + err;
            }
            EXPECT_EQ(failures, 0) << "KeepAttachments=" << keep << (unload ? ", unloaded" : ", a host thread's search")
                                   << "; the first: " << firstError;
        }
    }
}

}  // namespace
}  // namespace tavtest
