// The results window on Qt's offscreen platform, driven through its platform window as the
// system delivers keys.
#include "ui/ufrmRes.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/gui/Application.h"
#include "platform/os/Cp1251Literal.h"

using namespace tav::literals;
using tav::ui::TfrmRes;

namespace {

QString Utf8(const char8_t* s) { return QString::fromUtf8(reinterpret_cast<const char*>(s)); }

class ResultsWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(tav::gui::EnsureToolkit());
    }
    static void TearDownTestSuite() { tav::gui::ReleaseToolkit(); }

    static QDialog* Dialog(TfrmRes& form) { return static_cast<QDialog*>(form.View()->NativeWindow()); }

    // Shows the window, runs the action once it is up, and gives the modal result; 99 when the
    // action left the window open.
    static int ShowAnd(TfrmRes& form, std::function<void(QDialog*)> action) {
        QDialog* dlg = Dialog(form);
        QTimer::singleShot(0, dlg, [dlg, action] { action(dlg); });
        QTimer::singleShot(3000, dlg, [dlg] { if (dlg->isVisible()) dlg->done(99); });
        return form.ShowModal();
    }

    static void AddRows(TfrmRes& form, std::initializer_list<const char*> names) {
        form.rxResult.Open();
        for (const char* n : names) {
            form.rxResult.Append();
            form.rxResult.SetFieldText("COR_NAME", n);
            form.rxResult.Post();
        }
    }
};

TEST_F(ResultsWindow, HasTheDesignedLayout) {
    TfrmRes form;
    ASSERT_TRUE(form.HasWindow());
    QDialog* dlg = Dialog(form);
    EXPECT_EQ(dlg->windowTitle(), Utf8(u8"Намерени %s"));
    EXPECT_EQ(dlg->size(), QSize(761, 288));
    auto* grid = dlg->findChild<QTableView*>("cxGrid1");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    const char8_t* headers[] = {u8"Име",      u8"Населено място",  u8"Адрес",   u8"Лична карта - Област",
                                u8"Лична карта - дата", u8"Телефон", u8"Моб. телефон", u8"Ел. поща",
                                u8"Документ съмол.",    u8"МОЛ",     u8"Пощенски код", u8"Местоположение"};
    const int widths[] = {200, 120, 250, -1, -1, 100, 100, 150, 150, 250, 50, 150};
    ASSERT_EQ(grid->model()->columnCount(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(grid->model()->headerData(i, Qt::Horizontal).toString(), Utf8(headers[i])) << i;
        if (widths[i] > 0) {
            EXPECT_EQ(grid->columnWidth(i), widths[i]) << i;
        }
    }
    auto* panel = dlg->findChild<QWidget*>("Panel1");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->height(), 36);
    auto* label = dlg->findChild<QLabel*>("Label1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->pos(), QPoint(8, 13));
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
    auto* button = dlg->findChild<QPushButton*>("BitBtn1");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), QRect(663, 6, 86, 25));
    EXPECT_EQ(button->text(), Utf8(u8"Избери"));
    form.SetLabel1(std::string(u8"Няма връзка с ЛБД!"_cp));
    EXPECT_EQ(label->text(), Utf8(u8"Няма връзка с ЛБД!"));
}

TEST_F(ResultsWindow, EnterWithAnyModifierEndsWithOkAlsoWhenEmpty) {
    const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier};
    for (auto key : {Qt::Key_Return, Qt::Key_Enter})
        for (auto m : mods) {
            TfrmRes form;
            int r = ShowAnd(form, [key, m](QDialog* d) { QTest::keyClick(d->windowHandle(), key, m); });
            EXPECT_EQ(r, tav::gui::mrOk) << key << " " << m;
            EXPECT_FALSE(Dialog(form)->isVisible());
        }
}

TEST_F(ResultsWindow, EscapeDoesNothingAndClosingIsCancel) {
    TfrmRes form;
    bool openAfterEscape = false;
    int r = ShowAnd(form, [&](QDialog* d) {
        QTest::keyClick(d->windowHandle(), Qt::Key_Escape);
        QApplication::processEvents();
        openAfterEscape = d->isVisible();
        d->windowHandle()->close();
    });
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(r, tav::gui::mrCancel);
}

TEST_F(ResultsWindow, ButtonEndsWithOk) {
    TfrmRes form;
    AddRows(form, {"a"});
    int r = ShowAnd(form, [](QDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton); });
    EXPECT_EQ(r, tav::gui::mrOk);
}

TEST_F(ResultsWindow, GridStartsOnTheLastRowAndTheTableFollowsTheUser) {
    TfrmRes form;
    AddRows(form, {"one", "two", "three"});
    int startRow = -1;
    int r = ShowAnd(form, [&](QDialog* d) {
        startRow = d->findChild<QTableView*>("cxGrid1")->currentIndex().row();
        QTest::keyClick(d->windowHandle(), Qt::Key_Up);
        QTest::keyClick(d->windowHandle(), Qt::Key_Return);
    });
    EXPECT_EQ(r, tav::gui::mrOk);
    EXPECT_EQ(startRow, 2);
    EXPECT_EQ(form.rxResult.FieldByName("COR_NAME"), "two");
}

TEST_F(ResultsWindow, ShowsTextsCutToTheirColumnsAndKeepsCaptionAndLabelBetweenShowings) {
    TfrmRes form;
    AddRows(form, {""});
    form.rxResult.SetFieldText("COR_NAME", std::string(230, 'x'));
    form.rxResult.SetFieldText("COR_CITY", std::string(u8"Пловдив"_cp));
    form.SetLabel1("kept");
    form.SetCaption("caption");
    QString name, city;
    ShowAnd(form, [&](QDialog* d) {
        auto* m = d->findChild<QTableView*>("cxGrid1")->model();
        name = m->data(m->index(0, 0)).toString();
        city = m->data(m->index(0, 1)).toString();
        d->windowHandle()->close();
    });
    EXPECT_EQ(name.size(), 200);
    EXPECT_EQ(city, Utf8(u8"Пловдив"));
    ShowAnd(form, [](QDialog* d) { d->windowHandle()->close(); });
    EXPECT_EQ(Dialog(form)->windowTitle(), "caption");
    EXPECT_EQ(Dialog(form)->findChild<QLabel*>("Label1")->text(), "kept");
}

}  // namespace

namespace {
// The designed size is the outer one, as the Windows window has it.
TEST_F(ResultsWindow, ShownItsFrameHasTheDesignedOuterSize) {
    TfrmRes form;
    QSize frame, inner;
    QMargins margins;
    ShowAnd(form, [&](QDialog* dlg) {
        frame = dlg->frameGeometry().size();
        inner = dlg->size();
        margins = dlg->windowHandle()->frameMargins();
        dlg->done(tav::gui::mrCancel);
    });
    EXPECT_EQ(frame, QSize(761, 288));
    // A platform without frames would make this check say nothing.
    EXPECT_FALSE(margins.isNull());
    EXPECT_EQ(inner, QSize(761 - margins.left() - margins.right(), 288 - margins.top() - margins.bottom()));
}
}  // namespace
