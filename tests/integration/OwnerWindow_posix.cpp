// A Qt host on a real X server (Xvfb): the library reuses the host's QApplication, and its
// results window becomes a transient child of the host's window given by its X11 id.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "integration/Child.h"
#include "integration/HostLibrary.h"
#include "integration/Screen.h"
#include "support/TestSupport.h"

namespace tavtest {
namespace {

// An X server of the test's own, on a display number it picks itself.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buf[32] = {};
        ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        if (n > 0) display_ = ":" + std::string(buf, static_cast<std::size_t>(n - (buf[n - 1] == '\n' ? 1 : 0)));
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

TEST(OwnerWindow, ResultsWindowIsATransientChildOfTheHostWindow) {
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempDir dir;
    dir.Write("TavCfg.ini", "[Common]\r\n");
    auto [status, err] = InChild([&] {
        setenv("DISPLAY", x.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        HostApplication host;
        QWidget hostWindow;
        hostWindow.show();
        const auto hostId = static_cast<std::uint32_t>(hostWindow.winId());
        HostLibrary lib(dir.path());
        if (lib.init(hostId, 0) != 1) return 3;
        if (QCoreApplication::instance() != &host.app) return 4;  // the host's application, reused
        int result = 10;
        // Looked for until it is up, however slowly a loaded machine maps it; after ten seconds
        // without it the result stays 10 and whatever dialog is up is closed, so nothing hangs.
        QTimer poll;
        int ticks = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dlg == nullptr) {
                if (++ticks <= 500) return;
                poll.stop();
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* shown = qobject_cast<QDialog*>(w); shown != nullptr && shown->isVisible()) shown->reject();
                return;
            }
            poll.stop();
            QWindow* parent = dlg->windowHandle() ? dlg->windowHandle()->transientParent() : nullptr;
            result = parent == nullptr ? 5 : (parent->winId() == hostId ? 0 : 6);
            QTest::keyClick(dlg->windowHandle(), Qt::Key_Return);
        });
        poll.start(20);
        GuardedBuffers b;
        lib.Choose("", "1", b);
        lib.deinit();
        return result;
    });
    EXPECT_EQ(status, 0) << "5: no transient parent, 6: another parent, 10: no window seen\n" << err;
}

}  // namespace
}  // namespace tavtest
