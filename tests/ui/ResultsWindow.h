#pragma once
// The results window (ui/ufrmRes), one body of cases for both platforms (ufrmRes.cpp): the designed layout,
// Enter with any modifier, the grid on the last row, the texts cut to their columns. Each
// platform drives its own window the way its system delivers the user's keys and clicks, and
// reads what the window shows (ufrmRes_posix.cpp: Qt's offscreen platform; ufrmRes_win32.cpp:
// messages posted to the Win32 window inside its own modal loop), and adds the cases only its
// window has.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/ufrmRes.h"

namespace tavtest::ui {

using tav::ui::TfrmRes;

class ResultsWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // What ShowAnd answers when its steps did not end the showing.
    static constexpr int LeftOpen = 99;
    // Shows the window; the steps run one by one while it is up, each after the window has
    // handled what the one before did. A window the steps leave open is ended with LeftOpen.
    static int ShowAnd(TfrmRes& form, std::vector<std::function<void()>> steps);
    static void AddRows(TfrmRes& form, std::initializer_list<const char*> names);

    // The window as it is built, before it is shown; texts as UTF-8.
    struct Layout {
        std::string title;
        int width = 0, height = 0;  // the outer size on Windows; on Qt the window's before its frame is known
        bool selectsWholeRows = false;
        std::vector<std::string> headers;
        std::vector<int> widths;
        int defaultWidth = 0;  // the grid's own width for a column the design gives none
        int panelHeight = 0;
        int labelLeft = 0, labelTop = 0;
        std::string labelText;
        bool labelRed = false;
        int buttonLeft = 0, buttonTop = 0, buttonWidth = 0, buttonHeight = 0;
        std::string buttonText;
    };
    static Layout ReadLayout(TfrmRes& form);
    static std::string Caption(TfrmRes& form);
    static std::string LabelText(TfrmRes& form);

    // The user, inside a step. Enter and closing each have the platform's ways, by number.
    enum class Modifier { None, Shift, Ctrl, Alt };
    static std::vector<std::string> EnterWays();
    static void PressEnter(TfrmRes& form, std::size_t way, Modifier modifier);
    static std::vector<std::string> CloseWays();
    static void Close(TfrmRes& form, std::size_t way);
    static void PressEscape(TfrmRes& form);
    static void PressUp(TfrmRes& form);
    static void ClickButton(TfrmRes& form);

    // What the window shows.
    static bool Visible(TfrmRes& form);
    // The results windows of the toolkit on this thread: none once a showing has ended, since a
    // host may unload the library before its next call.
    static int WindowsLeft();
    static int GridRow(TfrmRes& form);
    static std::string Cell(TfrmRes& form, int row, int column);
};

}  // namespace tavtest::ui
