// The results window as Win32 builds it, driven by posted key and mouse messages inside its own
// modal loop.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>

#include "platform/gui/Application.h"
#include "platform/os/Cp1251Literal.h"
#include "support/Win32Driver.h"
#include "ui/ufrmRes.h"

using namespace tav::literals;
using tav::ui::TfrmRes;
using tavtest::win32::ChildWindows;
using tavtest::win32::TimerScript;
using tavtest::win32::Utf16;
using tavtest::win32::WindowText;

namespace {

constexpr int LeftOpen = 99;

HWND Form(TfrmRes& form) { return static_cast<HWND>(form.View()->NativeWindow()); }
HWND Grid(TfrmRes& form) { return ChildWindows(Form(form), WC_LISTVIEWW).at(0); }
HWND Panel(TfrmRes& form) { return ChildWindows(Form(form), L"TavSearchCorresp.TPanel").at(0); }
HWND Button(TfrmRes& form) { return ChildWindows(Panel(form), WC_BUTTONW).at(0); }
HWND Label(TfrmRes& form) { return ChildWindows(Panel(form), WC_STATICW).at(0); }

// A child's rectangle in its parent's client coordinates.
RECT InParent(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

int SelectedRow(HWND grid) { return static_cast<int>(SendMessageW(grid, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); }

void SetModifiers(bool shift, bool ctrl) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
}

// lParam of a key message: repeat count 1, and the context bit when Alt is down.
LPARAM KeyData(bool alt) { return 1 | (alt ? (static_cast<LPARAM>(1) << 29) : 0); }

class ResultsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tav::gui::EnsureToolkit());
        tav::gui::SetOwnerWindow(0);
        tav::gui::SetIcon(0);
    }
    void TearDown() override {
        SetModifiers(false, false);
        tav::gui::SetOwnerWindow(0);
        tav::gui::SetIcon(0);
    }

    // Shows the window; the steps run one by one while it is up. LeftOpen when the steps did not end it.
    static int ShowAnd(TfrmRes& form, std::vector<std::function<void()>> steps) {
        TimerScript script(std::move(steps), [&form] { form.View()->EndModal(LeftOpen); });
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
    HWND hwnd = Form(form);
    EXPECT_EQ(WindowText(hwnd), Utf16(u8"Намерени %s"));
    RECT outer{};
    GetWindowRect(hwnd, &outer);
    EXPECT_EQ(outer.right - outer.left, 761);
    EXPECT_EQ(outer.bottom - outer.top, 288);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    for (LONG_PTR s : {WS_THICKFRAME, WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX}) EXPECT_NE(style & s, 0) << s;
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);

    HWND grid = Grid(form);
    EXPECT_EQ(GetWindowLongPtrW(grid, GWL_STYLE) & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_NE(SendMessageW(grid, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT, 0);
    const char8_t* headers[] = {u8"Име",       u8"Населено място",     u8"Адрес",   u8"Лична карта - Област",
                                u8"Лична карта - дата", u8"Телефон", u8"Моб. телефон", u8"Ел. поща",
                                u8"Документ съмол.",    u8"МОЛ",     u8"Пощенски код", u8"Местоположение"};
    const int widths[] = {200, 120, 250, 64, 64, 100, 100, 150, 150, 250, 50, 150};
    HWND header = reinterpret_cast<HWND>(SendMessageW(grid, LVM_GETHEADER, 0, 0));
    ASSERT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 12);
    for (int i = 0; i < 12; ++i) {
        wchar_t text[128] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = text;
        column.cchTextMax = 128;
        ASSERT_TRUE(SendMessageW(grid, LVM_GETCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column)));
        EXPECT_EQ(std::wstring(text), Utf16(headers[i])) << i;
        EXPECT_EQ(column.cx, widths[i]) << i;
    }
    LOGFONTW font{};
    ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(grid, WM_GETFONT, 0, 0)), sizeof font, &font), 0);
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_EQ(std::wstring(font.lfFaceName), L"MS Sans Serif");

    RECT client{};
    GetClientRect(hwnd, &client);
    const RECT panel = InParent(Panel(form));
    EXPECT_EQ(panel.bottom - panel.top, 36);
    EXPECT_EQ(panel.bottom, client.bottom);
    EXPECT_EQ(panel.right - panel.left, client.right);
    const RECT gridRect = InParent(grid);
    EXPECT_EQ(gridRect.top, 0);
    EXPECT_EQ(gridRect.bottom, panel.top);

    const RECT label = InParent(Label(form));
    EXPECT_EQ(label.left, 8);
    EXPECT_EQ(label.top, 13);
    EXPECT_EQ(WindowText(Label(form)), L"");
    const RECT button = InParent(Button(form));
    EXPECT_EQ(button.left, 663);
    EXPECT_EQ(button.top, 6);
    EXPECT_EQ(button.right - button.left, 86);
    EXPECT_EQ(button.bottom - button.top, 25);
    EXPECT_EQ(WindowText(Button(form)), Utf16(u8"Избери"));

    // The label is drawn in red on the panel's colour.
    HDC dc = GetDC(Label(form));
    SendMessageW(Panel(form), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(Label(form)));
    EXPECT_EQ(GetTextColor(dc), RGB(255, 0, 0));
    ReleaseDC(Label(form), dc);

    form.SetLabel1(std::string(u8"Няма връзка с ЛБД!"_cp));
    EXPECT_EQ(WindowText(Label(form)), Utf16(u8"Няма връзка с ЛБД!"));
    EXPECT_GT(InParent(Label(form)).right, 8);
}

TEST_F(ResultsWindow, GridGrowsWithTheWindow) {
    TfrmRes form;
    HWND hwnd = Form(form);
    SetWindowPos(hwnd, nullptr, 0, 0, 1000, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(hwnd, &client);
    const RECT grid = InParent(Grid(form));
    EXPECT_EQ(grid.right - grid.left, client.right);
    EXPECT_EQ(grid.bottom - grid.top, client.bottom - 36);
    EXPECT_EQ(InParent(Panel(form)).top, client.bottom - 36);
    EXPECT_EQ(InParent(Button(form)).left, 663);
}

TEST_F(ResultsWindow, EnterWithAnyModifierEndsWithOkAlsoWhenEmpty) {
    const struct {
        bool shift, ctrl, alt;
    } mods[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
    for (const auto& m : mods) {
        for (bool toForm : {false, true}) {
            TfrmRes form;
            const int r = ShowAnd(form, {[&] {
                                      SetModifiers(m.shift, m.ctrl);
                                      HWND target = toForm ? Form(form) : Grid(form);
                                      PostMessageW(target, m.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, VK_RETURN, KeyData(m.alt));
                                  }});
            SetModifiers(false, false);
            EXPECT_EQ(r, tav::gui::mrOk) << m.shift << m.ctrl << m.alt << toForm;
            EXPECT_EQ(form.ModalResult(), tav::gui::mrOk);
            EXPECT_FALSE(IsWindowVisible(Form(form)));
        }
    }
}

TEST_F(ResultsWindow, EscapeLeavesItOpenAndEveryWayOfClosingIsCancel) {
    const struct {
        const char* what;
        std::function<void(HWND)> close;
    } ways[] = {
        {"WM_CLOSE", [](HWND w) { PostMessageW(w, WM_CLOSE, 0, 0); }},
        {"system menu Close", [](HWND w) { PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Alt+F4", [](HWND w) { PostMessageW(w, WM_SYSKEYDOWN, VK_F4, KeyData(true)); }},
        // As the keyboard delivers it: to the control that has the focus.
        {"Alt+F4 on the grid",
         [](HWND w) { PostMessageW(ChildWindows(w, WC_LISTVIEWW).at(0), WM_SYSKEYDOWN, VK_F4, KeyData(true)); }},
    };
    for (const auto& way : ways) {
        TfrmRes form;
        AddRows(form, {"a"});
        bool openAfterEscape = false;
        const int r = ShowAnd(form, {[&] { PostMessageW(Grid(form), WM_KEYDOWN, VK_ESCAPE, KeyData(false)); },
                                     [&] { openAfterEscape = IsWindowVisible(Form(form)) != FALSE; },
                                     [&] { way.close(Form(form)); }});
        EXPECT_TRUE(openAfterEscape) << way.what;
        EXPECT_EQ(r, tav::gui::mrCancel) << way.what;
        EXPECT_TRUE(IsWindow(Form(form))) << way.what;  // hidden, not destroyed
        EXPECT_FALSE(IsWindowVisible(Form(form))) << way.what;
    }
}

TEST_F(ResultsWindow, AClickOnTheButtonEndsWithOk) {
    TfrmRes form;
    AddRows(form, {"a"});
    const int r = ShowAnd(form, {[&] {
        HWND button = Button(form);
        PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
        PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
    }});
    EXPECT_EQ(r, tav::gui::mrOk);
}

TEST_F(ResultsWindow, TabGoesFromTheGridToTheButtonAndSpacePressesIt) {
    TfrmRes form;
    AddRows(form, {"a"});
    HWND focusAtStart = nullptr, focusAfterTab = nullptr;
    const int r = ShowAnd(form, {[&] {
                                     focusAtStart = GetFocus();
                                     PostMessageW(Grid(form), WM_KEYDOWN, VK_TAB, KeyData(false));
                                 },
                                 [&] {
                                     focusAfterTab = GetFocus();
                                     PostMessageW(Button(form), WM_KEYDOWN, VK_SPACE, KeyData(false));
                                     PostMessageW(Button(form), WM_KEYUP, VK_SPACE, KeyData(false) | (3u << 30));
                                 }});
    EXPECT_EQ(focusAtStart, Grid(form));
    EXPECT_EQ(focusAfterTab, Button(form));
    EXPECT_EQ(r, tav::gui::mrOk);
}

TEST_F(ResultsWindow, GridStartsOnTheLastRowAndTheTableFollowsTheUser) {
    TfrmRes form;
    AddRows(form, {"one", "two", "three"});
    int startRow = -1;
    const int r = ShowAnd(form, {[&] {
                                     startRow = SelectedRow(Grid(form));
                                     PostMessageW(Grid(form), WM_KEYDOWN, VK_UP, KeyData(false));
                                     PostMessageW(Grid(form), WM_KEYDOWN, VK_RETURN, KeyData(false));
                                 }});
    EXPECT_EQ(r, tav::gui::mrOk);
    EXPECT_EQ(startRow, 2);
    EXPECT_EQ(form.rxResult.FieldByName("COR_NAME"), "two");
}

TEST_F(ResultsWindow, SelectingARowMakesItTheTablesCurrentRow) {
    TfrmRes form;
    AddRows(form, {"one", "two", "three"});
    int selectedAfterClick = -1;
    const int r = ShowAnd(form, {[&] {
                                     RECT row{};
                                     row.left = LVIR_LABEL;
                                     SendMessageW(Grid(form), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
                                     const LPARAM at = MAKELPARAM(row.left + 5, (row.top + row.bottom) / 2);
                                     PostMessageW(Grid(form), WM_LBUTTONDOWN, MK_LBUTTON, at);
                                     PostMessageW(Grid(form), WM_LBUTTONUP, 0, at);
                                 },
                                 [&] {
                                     selectedAfterClick = SelectedRow(Grid(form));
                                     PostMessageW(Form(form), WM_CLOSE, 0, 0);
                                 }});
    EXPECT_EQ(r, tav::gui::mrCancel);
    EXPECT_EQ(selectedAfterClick, 0);
    EXPECT_EQ(form.rxResult.RecNo(), 0);
    EXPECT_EQ(form.rxResult.FieldByName("COR_NAME"), "one");
}

TEST_F(ResultsWindow, ShowsTextsCutToTheirColumnsAndKeepsCaptionAndLabelBetweenShowings) {
    TfrmRes form;
    AddRows(form, {""});
    form.rxResult.SetFieldText("COR_NAME", std::string(230, 'x'));
    form.rxResult.SetFieldText("COR_CITY", std::string(u8"Пловдив"_cp));
    form.rxResult.SetFieldText("APPID", "Documents");
    form.SetLabel1("kept");
    form.SetCaption(std::string(u8"Намерени обекти"_cp));
    std::wstring name, city, lkObl, lkDate, appid;
    ShowAnd(form, {[&] {
        HWND grid = Grid(form);
        name = tavtest::win32::GridCell(grid, 0, 0);
        city = tavtest::win32::GridCell(grid, 0, 1);
        lkObl = tavtest::win32::GridCell(grid, 0, 3);
        lkDate = tavtest::win32::GridCell(grid, 0, 4);
        appid = tavtest::win32::GridCell(grid, 0, 11);
        PostMessageW(Form(form), WM_CLOSE, 0, 0);
    }});
    EXPECT_EQ(name, std::wstring(200, L'x'));
    EXPECT_EQ(city, Utf16(u8"Пловдив"));
    EXPECT_EQ(lkObl, L"");
    EXPECT_EQ(lkDate, L"");
    EXPECT_EQ(appid, L"Documents");
    EXPECT_EQ(ShowAnd(form, {[&] { PostMessageW(Form(form), WM_CLOSE, 0, 0); }}), tav::gui::mrCancel);
    EXPECT_EQ(WindowText(Form(form)), Utf16(u8"Намерени обекти"));
    EXPECT_EQ(WindowText(Label(form)), L"kept");
}

TEST_F(ResultsWindow, OwnerAndTheThreadsOtherWindowsAreDisabledWhileItIsShown) {
    auto topLevel = [](const wchar_t* title) {
        return CreateWindowExW(0, WC_STATICW, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 100, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    };
    HWND owner = topLevel(L"owner");
    HWND other = topLevel(L"other");
    HWND disabledBefore = topLevel(L"disabled before");
    EnableWindow(disabledBefore, FALSE);
    tav::gui::SetOwnerWindow(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(owner)));
    TfrmRes form;
    bool ownerEnabled = true, otherEnabled = true, formEnabled = false;
    HWND shownOwner = nullptr;
    RECT shown{};
    const int r = ShowAnd(form, {[&] {
        ownerEnabled = IsWindowEnabled(owner) != FALSE;
        otherEnabled = IsWindowEnabled(other) != FALSE;
        formEnabled = IsWindowEnabled(Form(form)) != FALSE;
        shownOwner = GetWindow(Form(form), GW_OWNER);
        GetWindowRect(Form(form), &shown);
        PostMessageW(Grid(form), WM_KEYDOWN, VK_RETURN, KeyData(false));
    }});
    EXPECT_EQ(r, tav::gui::mrOk);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_FALSE(otherEnabled);
    EXPECT_TRUE(formEnabled);
    EXPECT_EQ(shownOwner, owner);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowEnabled(other));
    EXPECT_FALSE(IsWindowEnabled(disabledBefore));
    // Centred on the screen.
    EXPECT_NEAR((shown.left + shown.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((shown.top + shown.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
    for (HWND w : {owner, other, disabledBefore}) DestroyWindow(w);
}

TEST_F(ResultsWindow, OwnerIsEnabledAgainWhenTheHostQuits) {
    HWND owner = CreateWindowExW(0, WC_STATICW, L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 100, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    tav::gui::SetOwnerWindow(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(owner)));
    TfrmRes form;
    const int r = ShowAnd(form, {[] { PostQuitMessage(3); }});
    EXPECT_EQ(r, tav::gui::mrCancel);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(IsWindowVisible(Form(form)));
    // The quit message is left for the host's own loop.
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    DestroyWindow(owner);
}

TEST_F(ResultsWindow, AnOwnerThatIsNoWindowIsIgnored) {
    tav::gui::SetOwnerWindow(0x1234);
    TfrmRes form;
    HWND shownOwner = reinterpret_cast<HWND>(1);
    const int r = ShowAnd(form, {[&] {
        shownOwner = GetWindow(Form(form), GW_OWNER);
        PostMessageW(Grid(form), WM_KEYDOWN, VK_RETURN, KeyData(false));
    }});
    EXPECT_EQ(r, tav::gui::mrOk);
    EXPECT_EQ(shownOwner, nullptr);
}

TEST_F(ResultsWindow, ShowsTheHeldIconOrTheStandardApplicationIcon) {
    HICON standard = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    HICON own = CopyIcon(standard);
    for (HICON held : {static_cast<HICON>(nullptr), own}) {
        tav::gui::SetIcon(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(held)));
        TfrmRes form;
        HICON big = nullptr, small = nullptr;
        ShowAnd(form, {[&] {
            big = reinterpret_cast<HICON>(SendMessageW(Form(form), WM_GETICON, ICON_BIG, 0));
            small = reinterpret_cast<HICON>(SendMessageW(Form(form), WM_GETICON, ICON_SMALL, 0));
            PostMessageW(Form(form), WM_CLOSE, 0, 0);
        }});
        EXPECT_EQ(big, held ? held : standard);
        EXPECT_EQ(small, held ? held : standard);
    }
}

TEST_F(ResultsWindow, ReleasesEveryWindowFontAndClassItMade) {
    auto showOnce = [](TfrmRes& form) {
        form.rxResult.Open();
        form.rxResult.Append();
        form.rxResult.SetFieldText("COR_NAME", "a");
        form.rxResult.Post();
        form.SetLabel1("status");
        ShowAnd(form, {[&] { PostMessageW(Form(form), WM_CLOSE, 0, 0); }});
    };
    {
        TfrmRes warmUp;  // what the system caches for the first window of its kind is not ours
        showOnce(warmUp);
    }
    const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const DWORD userBefore = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    std::vector<HWND> windows;
    HFONT font = nullptr;
    {
        TfrmRes form;
        showOnce(form);
        windows = ChildWindows(Form(form), L"");
        windows.push_back(Form(form));
        font = reinterpret_cast<HFONT>(SendMessageW(Grid(form), WM_GETFONT, 0, 0));
        ASSERT_GE(windows.size(), 5u);
        ASSERT_NE(GetObjectType(font), 0u);
    }
    for (HWND w : windows) EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(GetObjectType(font), 0u);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    HMODULE self = GetModuleHandleW(nullptr);
    EXPECT_FALSE(GetClassInfoExW(self, L"TavSearchCorresp.TfrmRes", &wc));
    EXPECT_FALSE(GetClassInfoExW(self, L"TavSearchCorresp.TPanel", &wc));
    // Where the system counts the process's objects, the counts are back where they were.
    if (gdiBefore != 0) {
        EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdiBefore);
    }
    if (userBefore != 0) {
        EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), userBefore);
    }
}

}  // namespace
