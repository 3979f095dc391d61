// The results window's cases, run by both platforms' suites (ResultsWindow.h).
#include "ui/ResultsWindow.h"

#include <thread>

#include "platform/gui/Application.h"
#include "platform/os/Cp1251Literal.h"

using namespace tav::literals;

namespace tavtest::ui {

namespace {
// In C++20 a u8 literal is made of char8_t and does not convert to const char*. The cast leaves
// the bytes as they are, so the result compares directly with the UTF-8 texts the platform readers
// return.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
}  // namespace

// Appends and posts one row per name, filling COR_NAME alone. The last row stays the current one
// of the table, which the cases use: the grid is expected to start there, and a later SetFieldText
// without Append writes into it.
void ResultsWindow::AddRows(TfrmRes& form, std::initializer_list<const char*> names) {
    form.rxResult.Open();
    for (const char* n : names) {
        form.rxResult.Append();
        form.rxResult.SetFieldText("COR_NAME", n);
        form.rxResult.Post();
    }
}

TEST_F(ResultsWindow, HasTheDesignedLayout) {
    TfrmRes form;
    // ReadLayout works on the window's own handles, so the case stops here when there is none.
    ASSERT_TRUE(form.HasWindow());
    const Layout layout = ReadLayout(form);
    // The %s belongs to the title as designed: it stands there unfilled until SetCaption gives
    // another text.
    EXPECT_EQ(layout.title, U8(u8"Намерени %s"));
    EXPECT_EQ(layout.width, 761);
    EXPECT_EQ(layout.height, 288);
    EXPECT_TRUE(layout.selectsWholeRows);
    // The order is the column index that Cell takes: 0 is the name, 1 the town, 3 and 4 the
    // identity card's region and date, 11 the last.
    const char8_t* headers[] = {u8"Име",      u8"Населено място",  u8"Адрес",   u8"Лична карта - Област",
                                u8"Лична карта - дата", u8"Телефон", u8"Моб. телефон", u8"Ел. поща",
                                u8"Документ съмол.",    u8"МОЛ",     u8"Пощенски код", u8"Местоположение"};
    // 0: the design gives the column none, the grid's own width holds.
    const int widths[] = {200, 120, 250, 0, 0, 100, 100, 150, 150, 250, 50, 150};
    // Both sizes are asserted, not just expected, because the loop below indexes the vectors up to
    // 11.
    ASSERT_EQ(layout.headers.size(), 12u);
    ASSERT_EQ(layout.widths.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(layout.headers[i], U8(headers[i])) << i;
        // Column 0 must be 200 wide; column 3 has 0 in the table, so it must equal what the
        // platform reports as its default.
        EXPECT_EQ(layout.widths[i], widths[i] > 0 ? widths[i] : layout.defaultWidth) << i;
    }
    EXPECT_EQ(layout.panelHeight, 36);
    EXPECT_EQ(layout.labelLeft, 8);
    EXPECT_EQ(layout.labelTop, 13);
    EXPECT_EQ(layout.labelText, "");
    EXPECT_TRUE(layout.labelRed);
    EXPECT_EQ(layout.buttonLeft, 663);
    EXPECT_EQ(layout.buttonTop, 6);
    EXPECT_EQ(layout.buttonWidth, 86);
    EXPECT_EQ(layout.buttonHeight, 25);
    EXPECT_EQ(layout.buttonText, U8(u8"Избери"));
    // The label is set on a window that has not been shown, and the Cyrillic text must come back
    // as the same text in UTF-8.
    form.SetLabel1(std::string(u8"Няма връзка с ЛБД!"_cp));
    EXPECT_EQ(LabelText(form), U8(u8"Няма връзка с ЛБД!"));
}

TEST_F(ResultsWindow, EnterWithAnyModifierEndsWithOkAlsoWhenEmpty) {
    const Modifier modifiers[] = {Modifier::None, Modifier::Shift, Modifier::Ctrl, Modifier::Alt};
    const std::vector<std::string> ways = EnterWays();
    for (std::size_t way = 0; way < ways.size(); ++way) {
        for (const Modifier m : modifiers) {
            // A new form for each pair of way and modifier, so no result is carried over from the
            // showing before. No rows are added, which makes the grid empty in all of them.
            TfrmRes form;
            const int r = ShowAnd(form, {[&] { PressEnter(form, way, m); }});
            EXPECT_EQ(r, tav::gui::mrOk) << ways[way] << " " << static_cast<int>(m);
            EXPECT_EQ(form.ModalResult(), tav::gui::mrOk);
            // The form is still alive here: the window has to go when the showing ends, not when
            // the form is destroyed.
            EXPECT_EQ(WindowsLeft(), 0);
        }
    }
}

TEST_F(ResultsWindow, EscapeLeavesItOpenAndEveryWayOfClosingIsCancel) {
    const std::vector<std::string> ways = CloseWays();
    for (std::size_t way = 0; way < ways.size(); ++way) {
        TfrmRes form;
        AddRows(form, {"a"});
        bool openAfterEscape = false;
        // Visibility is read in a step of its own, since a posted key is handled only after the
        // step that posted it has returned. The flag starts as false, so a step that never ran
        // fails the case. The result alone could not tell an Escape that closed the window from
        // the closing that follows.
        const int r = ShowAnd(form, {[&] { PressEscape(form); }, [&] { openAfterEscape = Visible(form); },
                                     [&] { Close(form, way); }});
        EXPECT_TRUE(openAfterEscape) << ways[way];
        EXPECT_EQ(r, tav::gui::mrCancel) << ways[way];
        EXPECT_EQ(WindowsLeft(), 0) << ways[way];  // destroyed as the showing ended
    }
}

TEST_F(ResultsWindow, AClickOnTheButtonEndsWithOk) {
    TfrmRes form;
    AddRows(form, {"a"});
    EXPECT_EQ(ShowAnd(form, {[&] { ClickButton(form); }}), tav::gui::mrOk);
}

TEST_F(ResultsWindow, GridStartsOnTheLastRowAndTheTableFollowsTheUser) {
    TfrmRes form;
    AddRows(form, {"one", "two", "three"});
    int startRow = -1;
    const int r = ShowAnd(form, {[&] {
                                     // Read before the key goes out: the last of three rows is
                                     // index 2, and Up then leads to index 1, "two".
                                     startRow = GridRow(form);
                                     PressUp(form);
                                 },
                                 [&] { PressEnter(form, 0, Modifier::None); }});
    EXPECT_EQ(r, tav::gui::mrOk);
    EXPECT_EQ(startRow, 2);
    // Asked of the table after the window is gone, so the move in the grid must have reached the
    // table during the showing.
    EXPECT_EQ(form.rxResult.FieldByName("COR_NAME"), "two");
}

TEST_F(ResultsWindow, ShowsTextsCutToTheirColumnsAndKeepsCaptionAndLabelBetweenShowings) {
    TfrmRes form;
    AddRows(form, {""});
    // Writes into the row AddRows left current. 230 characters go in and 200 are expected back in
    // the cell, so the cut itself is seen.
    form.rxResult.SetFieldText("COR_NAME", std::string(230, 'x'));
    form.rxResult.SetFieldText("COR_CITY", std::string(u8"Пловдив"_cp));
    form.rxResult.SetFieldText("APPID", "Documents");
    form.SetLabel1("kept");
    form.SetCaption(std::string(u8"Намерени обекти"_cp));
    std::string name, city, cardRegion, cardDate, appid;
    ShowAnd(form, {[&] {
        name = Cell(form, 0, 0);
        city = Cell(form, 0, 1);
        // Columns 3 and 4 were given no text and must read as empty.
        cardRegion = Cell(form, 0, 3);
        cardDate = Cell(form, 0, 4);
        appid = Cell(form, 0, 11);
        Close(form, 0);
    }});
    EXPECT_EQ(name, std::string(200, 'x'));
    EXPECT_EQ(city, U8(u8"Пловдив"));
    EXPECT_EQ(cardRegion, "");
    EXPECT_EQ(cardDate, "");
    EXPECT_EQ(appid, "Documents");
    // The same form is shown a second time; the caption and label set before the first showing
    // must still be there afterwards.
    EXPECT_EQ(ShowAnd(form, {[&] { Close(form, 0); }}), tav::gui::mrCancel);
    EXPECT_EQ(Caption(form), U8(u8"Намерени обекти"));
    EXPECT_EQ(LabelText(form), "kept");
}

// A direct search on another thread of the host sets the label; the window shows it the next time
// it is shown, made on the showing's own thread.
TEST_F(ResultsWindow, ALabelSetOnAnotherThreadIsShownByTheNextShowing) {
    TfrmRes form;
    // Joined at once: the thread that set the text has ended before the window is shown, and the
    // two never touch the form at the same time.
    std::thread([&form] { form.SetLabel1(std::string(u8"Няма връзка с ЛБД!"_cp)); }).join();
    EXPECT_EQ(WindowsLeft(), 0);
    std::string shown;
    ShowAnd(form, {[&] {
        shown = LabelText(form);
        Close(form, 0);
    }});
    EXPECT_EQ(shown, U8(u8"Няма връзка с ЛБД!"));
    EXPECT_EQ(WindowsLeft(), 0);
}

}  // namespace tavtest::ui
