// The results window on Qt's offscreen platform (ResultsWindow.h), driven through its platform
// window as the system delivers keys.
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
#include <memory>

#include "platform/gui/Application.h"
#include "ui/ResultsWindow.h"

namespace tavtest::ui {

namespace {

QDialog* Dialog(TfrmRes& form) { return static_cast<QDialog*>(form.View()->NativeWindow()); }
QTableView* Grid(TfrmRes& form) { return Dialog(form)->findChild<QTableView*>("cxGrid1"); }
QWindow* Window(TfrmRes& form) { return Dialog(form)->windowHandle(); }
std::string Utf8(const QString& text) { return text.toStdString(); }

// One step per turn of the window's event loop; the fallback ends a showing left open.
class Steps {
public:
    Steps(QDialog* dialog, std::vector<std::function<void()>> steps, int result) : steps_(std::move(steps)) {
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            if (next_ < steps_.size()) {
                const auto step = steps_[next_++];
                step();
            } else {
                tick_.stop();
            }
        });
        tick_.start(0);
        fallback_.setSingleShot(true);
        QObject::connect(&fallback_, &QTimer::timeout, [dialog, result] {
            if (dialog->isVisible()) dialog->done(result);
        });
        fallback_.start(3000);
    }

private:
    std::vector<std::function<void()>> steps_;
    std::size_t next_ = 0;
    QTimer tick_, fallback_;
};

}  // namespace

void ResultsWindow::SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(tav::gui::EnsureToolkit());
}
void ResultsWindow::TearDownTestSuite() { tav::gui::ReleaseToolkit(); }
void ResultsWindow::SetUp() {}
void ResultsWindow::TearDown() {}

int ResultsWindow::ShowAnd(TfrmRes& form, std::vector<std::function<void()>> steps) {
    const Steps script(Dialog(form), std::move(steps), LeftOpen);
    return form.ShowModal();
}

ResultsWindow::Layout ResultsWindow::ReadLayout(TfrmRes& form) {
    QDialog* dlg = Dialog(form);
    Layout l;
    l.title = Utf8(dlg->windowTitle());
    l.width = dlg->width();
    l.height = dlg->height();
    QTableView* grid = Grid(form);
    l.selectsWholeRows = grid->selectionBehavior() == QAbstractItemView::SelectRows;
    for (int i = 0; i < grid->model()->columnCount(); ++i) {
        l.headers.push_back(Utf8(grid->model()->headerData(i, Qt::Horizontal).toString()));
        l.widths.push_back(grid->columnWidth(i));
    }
    l.defaultWidth = grid->horizontalHeader()->defaultSectionSize();
    l.panelHeight = dlg->findChild<QWidget*>("Panel1")->height();
    const auto* label = dlg->findChild<QLabel*>("Label1");
    l.labelLeft = label->pos().x();
    l.labelTop = label->pos().y();
    l.labelText = Utf8(label->text());
    l.labelRed = label->palette().color(QPalette::WindowText) == QColor(Qt::red);
    const auto* button = dlg->findChild<QPushButton*>("BitBtn1");
    l.buttonLeft = button->geometry().left();
    l.buttonTop = button->geometry().top();
    l.buttonWidth = button->geometry().width();
    l.buttonHeight = button->geometry().height();
    l.buttonText = Utf8(button->text());
    return l;
}

std::string ResultsWindow::Caption(TfrmRes& form) { return Utf8(Dialog(form)->windowTitle()); }
std::string ResultsWindow::LabelText(TfrmRes& form) { return Utf8(Dialog(form)->findChild<QLabel*>("Label1")->text()); }

std::vector<std::string> ResultsWindow::EnterWays() { return {"Return", "Enter of the keypad"}; }

void ResultsWindow::PressEnter(TfrmRes& form, std::size_t way, Modifier modifier) {
    const Qt::KeyboardModifiers modifiers[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier};
    QTest::keyClick(Window(form), way == 0 ? Qt::Key_Return : Qt::Key_Enter, modifiers[static_cast<int>(modifier)]);
}

std::vector<std::string> ResultsWindow::CloseWays() { return {"the frame's close"}; }
void ResultsWindow::Close(TfrmRes& form, std::size_t) { Window(form)->close(); }
void ResultsWindow::PressEscape(TfrmRes& form) { QTest::keyClick(Window(form), Qt::Key_Escape); }
void ResultsWindow::PressUp(TfrmRes& form) { QTest::keyClick(Window(form), Qt::Key_Up); }
void ResultsWindow::ClickButton(TfrmRes& form) {
    QTest::mouseClick(Dialog(form)->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
}

bool ResultsWindow::Visible(TfrmRes& form) { return Dialog(form)->isVisible(); }
int ResultsWindow::WindowsLeft() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->objectName() == QLatin1String("frmRes") ? 1 : 0;
    return n;
}
int ResultsWindow::GridRow(TfrmRes& form) { return Grid(form)->currentIndex().row(); }

std::string ResultsWindow::Cell(TfrmRes& form, int row, int column) {
    QAbstractItemModel* m = Grid(form)->model();
    return Utf8(m->data(m->index(row, column)).toString());
}

// The designed size is the outer one, as the Windows window has it.
TEST_F(ResultsWindow, ShownItsFrameHasTheDesignedOuterSize) {
    TfrmRes form;
    QSize frame, inner;
    QMargins margins;
    ShowAnd(form, {[&] {
        QDialog* dlg = Dialog(form);
        frame = dlg->frameGeometry().size();
        inner = dlg->size();
        margins = dlg->windowHandle()->frameMargins();
        dlg->done(tav::gui::mrCancel);
    }});
    EXPECT_EQ(frame, QSize(761, 288));
    // A platform without frames would make this check say nothing.
    EXPECT_FALSE(margins.isNull());
    EXPECT_EQ(inner, QSize(761 - margins.left() - margins.right(), 288 - margins.top() - margins.bottom()));
}

}  // namespace tavtest::ui
