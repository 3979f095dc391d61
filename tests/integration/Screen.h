#pragma once
// What the user of a host sees while a call into the library runs: its message boxes (read and
// confirmed) and its results window (read, then handed to an action), on Qt's offscreen platform.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/os/CodePages.h"

namespace tavtest {

// A host's own application object, as a Qt host makes it in main (a child process of a test).
struct HostApplication {
    int argc = 1;
    char arg0[5] = "host";
    char* argv[2] = {arg0, nullptr};
    QApplication app{argc, argv};
};

// A user who closes the results window through its frame whenever it is up, while this lives.
class ClosingEveryList {
public:
    ClosingEveryList() {
        QObject::connect(&timer_, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("frmRes") && w->isVisible()) w->close();
        });
        timer_.start(20);
    }

private:
    QTimer timer_;
};

inline QString Q(std::string_view cp1251) {
    std::u16string w = tav::os::Cp1251ToUtf16(cp1251);
    return QString::fromUtf16(w.data(), static_cast<qsizetype>(w.size()));
}

struct Screen {
    Screen() = default;
    // The watch ends with the screen it writes to, shown or not.
    ~Screen() { delete watching.data(); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    std::vector<QString> messages;
    bool windowShown = false;
    QString caption;
    std::vector<std::vector<QString>> rows;  // every cell as displayed, in the grid's column order
    std::vector<QString> names, labels;        // the first and the last column of every row
    int currentRow = -1;
    QPointer<QTimer> watching;  // Watch's timer while it runs
};


// Watches the screen until the results window has been shown; call it before the export. Every
// message box is read, handed to `onMessage` if given, and confirmed. A window still up after
// five seconds is closed, so a broken test fails instead of hanging.
inline void Watch(Screen& screen, std::function<void(QDialog*)> onWindow,
                  std::function<void(QMessageBox*)> onMessage = {}) {
    auto* timer = new QTimer(qApp);  // owned by the application; stops and frees itself below
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [&screen, onWindow, onMessage, timer, ticks] {
        QWidget* w = QApplication::activeModalWidget();
        if (++*ticks > 500) {
            timer->stop();
            timer->deleteLater();
            if (w != nullptr) w->close();
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            screen.messages.push_back(box->text());
            if (onMessage) onMessage(box);
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
            return;
        }
        auto* dlg = qobject_cast<QDialog*>(w);
        if (dlg == nullptr || dlg->objectName() != "frmRes") return;
        timer->stop();
        timer->deleteLater();
        screen.windowShown = true;
        screen.caption = dlg->windowTitle();
        QAbstractItemModel* m = dlg->findChild<QTableView*>("cxGrid1")->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            std::vector<QString> row;
            for (int c = 0; c < m->columnCount(); ++c) row.push_back(m->data(m->index(r, c)).toString());
            screen.names.push_back(row.front());
            screen.labels.push_back(row.back());
            screen.rows.push_back(std::move(row));
        }
        screen.currentRow = dlg->findChild<QTableView*>("cxGrid1")->currentIndex().row();
        onWindow(dlg);
    });
    screen.watching = timer;
    timer->start(10);
}

inline void PressEnter(QDialog* d) { QTest::keyClick(d->windowHandle(), Qt::Key_Return); }
inline void CloseFrame(QDialog* d) { d->windowHandle()->close(); }

}  // namespace tavtest
