#pragma once
// What the user of a host sees while a call into the library runs: its message boxes (read and
// confirmed) and its results window (read, then handed to an action), on Qt's offscreen platform.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/os/Os.h"

namespace tavtest {

inline QString Q(std::string_view cp1251) {
    std::u16string w = tav::os::Cp1251ToUtf16(cp1251);
    return QString::fromUtf16(w.data(), static_cast<qsizetype>(w.size()));
}

struct Screen {
    std::vector<QString> messages;
    bool windowShown = false;
    QString caption;
    std::vector<QString> names, labels;  // first and last column of every row, as displayed
    int currentRow = -1;
};

// Watches the screen until the results window has been shown; call it before the export.
inline void Watch(Screen& screen, std::function<void(QDialog*)> onWindow) {
    auto* timer = new QTimer(qApp);  // owned by the application; stops and frees itself below
    QObject::connect(timer, &QTimer::timeout, [&screen, onWindow, timer] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            screen.messages.push_back(box->text());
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
            screen.names.push_back(m->data(m->index(r, 0)).toString());
            screen.labels.push_back(m->data(m->index(r, m->columnCount() - 1)).toString());
        }
        screen.currentRow = dlg->findChild<QTableView*>("cxGrid1")->currentIndex().row();
        onWindow(dlg);
    });
    timer->start(10);
}

inline void PressEnter(QDialog* d) { QTest::keyClick(d->windowHandle(), Qt::Key_Return); }
inline void CloseFrame(QDialog* d) { d->windowHandle()->close(); }

}  // namespace tavtest
