// The interactive choice through the loaded library, its window driven by real key events on
// Qt's offscreen platform: the list as the user sees it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>

#include "integration/HostLibrary.h"
#include "support/TestSupport.h"

namespace tavtest {
namespace {

struct SeenWindow {
    bool shown = false;
    QString caption;
    std::vector<std::vector<QString>> rows;  // as displayed, in the grid's column order
    int currentRow = -1;
};

// Arms a look at the modal results window once it is up, then the action on its platform window.
void WhenShown(SeenWindow& seen, std::function<void(QDialog*)> action) {
    QTimer::singleShot(0, [&seen, action] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dlg == nullptr) return;
        seen.shown = true;
        seen.caption = dlg->windowTitle();
        auto* grid = dlg->findChild<QTableView*>("cxGrid1");
        QAbstractItemModel* m = grid->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            std::vector<QString> row;
            for (int c = 0; c < m->columnCount(); ++c) row.push_back(m->data(m->index(r, c)).toString());
            seen.rows.push_back(row);
        }
        seen.currentRow = grid->currentIndex().row();
        action(dlg);
    });
}

void PressEnter(QDialog* d) { QTest::keyClick(d->windowHandle(), Qt::Key_Return); }
void CloseFrame(QDialog* d) { d->windowHandle()->close(); }

class Choose : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        dir_.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + dir_.dirWithSeparator() + "\r\n");
        lib_ = std::make_unique<HostLibrary>(dir_.path());
        ASSERT_EQ(lib_->init(0, 0), 1);
    }
    void TearDown() override {
        lib_->deinit();
        lib_.reset();
    }
    TempDir dir_;
    std::unique_ptr<HostLibrary> lib_;
};

TEST_F(Choose, EmptySourcesShowAnEmptyListAndEveryWayOfClosingGivesFalse) {
    for (auto action : {PressEnter, CloseFrame}) {
        GuardedBuffers b;
        SeenWindow seen;
        WhenShown(seen, action);
        EXPECT_EQ(lib_->Choose("", "8001015555", b), 0);
        EXPECT_TRUE(seen.shown);
        EXPECT_TRUE(seen.rows.empty());
        for (std::size_t f = 0; f < 11; ++f) EXPECT_TRUE(b.untouched(f));
    }
}

TEST_F(Choose, CaptionShowsTheNumberAsPassed) {
    GuardedBuffers b;
    SeenWindow seen;
    WhenShown(seen, CloseFrame);
    lib_->Choose("0,6789 ", "  80010155  ", b);
    // "Намерени обекти съдържащи ЕГН/EИК " with a Latin E in the second abbreviation.
    EXPECT_EQ(seen.caption, QString::fromUtf8("\xD0\x9D\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x80\xD0\xB5\xD0\xBD\xD0\xB8 "
                                              "\xD0\xBE\xD0\xB1\xD0\xB5\xD0\xBA\xD1\x82\xD0\xB8 "
                                              "\xD1\x81\xD1\x8A\xD0\xB4\xD1\x8A\xD1\x80\xD0\xB6\xD0\xB0\xD1\x89\xD0\xB8 "
                                              "\xD0\x95\xD0\x93\xD0\x9D/E\xD0\x98\xD0\x9A   80010155  "));
}

}  // namespace
}  // namespace tavtest
