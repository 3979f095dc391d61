// The host's own standard error belongs to the host: what the toolkit says while the library
// owns it goes to the event log; a host that brought its own toolkit keeps its own handler.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QtGlobal>
#include <string>

#include "integration/Child.h"
#include "integration/HostLibrary.h"
#include "integration/SampleRegisters.h"
#include "integration/Screen.h"
#include "support/TestSupport.h"

namespace tavtest {
namespace {

// Init, a direct search, the window shown and closed, Deinit, with the environment a desktop
// session may lack. The toolkit also speaks once in the middle (as it does of fonts, screens
// or paths), through its own channel.
int BoundSession(const std::filesystem::path& dir) {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    HostLibrary lib(dir);
    if (lib.init(0, 0) != 1) return 3;
    GuardedBuffers b;
    if (lib.Search("4", Company, b) != 1) return 4;
    Screen seen;
    Watch(seen, PressEnter);
    if (lib.Choose("4", Company, b) != 1 || !seen.windowShown) return 5;
    qWarning("toolkit-warning-while-bound");
    lib.deinit();
    return 0;
}

class Silence : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + dir_.dirWithSeparator() + "\r\n");
        dir_.Write("RBR.DBF", SampleTaxesRegister());
    }
    TempDir dir_;
};

TEST_F(Silence, TheHostsStandardErrorStaysEmptyThroughABoundSession) {
    auto [status, err] = InChild([&] {
        unsetenv("TAV_DEBUG_OUTPUT");
        return BoundSession(dir_.path());
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "");
}

TEST_F(Silence, WhatTheToolkitSaysReachesTheEventLog) {
    auto [status, err] = InChild([&] {
        setenv("TAV_DEBUG_OUTPUT", "stderr", 1);  // the event log's own lines, on standard error
        return BoundSession(dir_.path());
    });
    EXPECT_EQ(status, 0);
    const std::size_t at = err.find("Qt: toolkit-warning-while-bound");
    ASSERT_NE(at, std::string::npos) << err;
    // As one line of the log, after its time stamp.
    const std::size_t lineStart = err.rfind('\n', at) == std::string::npos ? 0 : err.rfind('\n', at) + 1;
    EXPECT_EQ(err.substr(lineStart + 2, 1), ".") << err.substr(lineStart, at - lineStart);
}

std::string g_hostHeard;
void HostHandler(QtMsgType, const QMessageLogContext&, const QString& text) { g_hostHeard += text.toStdString() + "\n"; }

TEST_F(Silence, AHostWithItsOwnToolkitKeepsItsOwnMessageHandler) {
    auto [status, err] = InChild([&] {
        unsetenv("TAV_DEBUG_OUTPUT");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        int argc = 1;
        char arg0[] = "host";
        char* argv[] = {arg0, nullptr};
        QApplication app(argc, argv);
        qInstallMessageHandler(&HostHandler);
        {
            HostLibrary lib(dir_.path());
            if (lib.init(0, 0) != 1) return 3;
            qWarning("heard-while-bound");
            lib.deinit();
        }
        qWarning("heard-after");
        return g_hostHeard == "heard-while-bound\nheard-after\n" ? 0 : 6;
    });
    EXPECT_EQ(status, 0) << err;
}

TEST_F(Silence, TheHostsHandlerComesBackWhenTheLibraryLetsGoOfItsToolkit) {
    auto [status, err] = InChild([&] {
        unsetenv("TAV_DEBUG_OUTPUT");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qInstallMessageHandler(&HostHandler);  // a host without a toolkit of its own
        HostLibrary lib(dir_.path());
        if (lib.init(0, 0) != 1) return 3;
        qWarning("not-for-the-host");
        lib.deinit();
        qWarning("for-the-host");
        return g_hostHeard == "for-the-host\n" ? 0 : 6;
    });
    EXPECT_EQ(status, 0) << err;
}

}  // namespace
}  // namespace tavtest
