// The results window as Win32 builds it (ResultsWindow.h), driven by posted key and mouse
// messages inside its own modal loop.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>

#include "platform/gui/Application.h"
#include "platform/os/Cp1251Literal.h"
#include "support/Win32Driver.h"
#include "ui/ResultsWindow.h"

using namespace tav::literals;
using tavtest::win32::ChildWindows;
using tavtest::win32::TimerScript;
using tavtest::win32::Utf16;
using tavtest::win32::Utf8;
using tavtest::win32::WindowText;

namespace tavtest::ui {

namespace {

// The list view's width for a column the design gives none, as the grid it stands for has it.
constexpr int GridDefaultColumnWidth = 64;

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

}  // namespace

void ResultsWindow::SetUpTestSuite() {}
void ResultsWindow::TearDownTestSuite() {}

void ResultsWindow::SetUp() {
    ASSERT_TRUE(tav::gui::EnsureToolkit());
    tav::gui::SetOwnerWindow(0);
    tav::gui::SetIcon(0);
}

void ResultsWindow::TearDown() {
    SetModifiers(false, false);
    tav::gui::SetOwnerWindow(0);
    tav::gui::SetIcon(0);
}

int ResultsWindow::ShowAnd(TfrmRes& form, std::vector<std::function<void()>> steps) {
    const TimerScript script(std::move(steps), [&form] { form.View()->EndModal(LeftOpen); });
    const int result = form.ShowModal();
    SetModifiers(false, false);
    return result;
}

ResultsWindow::Layout ResultsWindow::ReadLayout(TfrmRes& form) {
    Layout l;
    HWND hwnd = Form(form);
    l.title = Utf8(WindowText(hwnd));
    RECT outer{};
    GetWindowRect(hwnd, &outer);
    l.width = outer.right - outer.left;
    l.height = outer.bottom - outer.top;
    HWND grid = Grid(form);
    l.selectsWholeRows = (SendMessageW(grid, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT) != 0;
    HWND header = reinterpret_cast<HWND>(SendMessageW(grid, LVM_GETHEADER, 0, 0));
    const int columns = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < columns; ++i) {
        wchar_t text[128] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = text;
        column.cchTextMax = 128;
        EXPECT_TRUE(SendMessageW(grid, LVM_GETCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column)));
        l.headers.push_back(Utf8(text));
        l.widths.push_back(column.cx);
    }
    l.defaultWidth = GridDefaultColumnWidth;
    const RECT panel = InParent(Panel(form));
    l.panelHeight = panel.bottom - panel.top;
    const RECT label = InParent(Label(form));
    l.labelLeft = label.left;
    l.labelTop = label.top;
    l.labelText = Utf8(WindowText(Label(form)));
    // The label is drawn in red on the panel's colour.
    HDC dc = GetDC(Label(form));
    SendMessageW(Panel(form), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(Label(form)));
    l.labelRed = GetTextColor(dc) == RGB(255, 0, 0);
    ReleaseDC(Label(form), dc);
    const RECT button = InParent(Button(form));
    l.buttonLeft = button.left;
    l.buttonTop = button.top;
    l.buttonWidth = button.right - button.left;
    l.buttonHeight = button.bottom - button.top;
    l.buttonText = Utf8(WindowText(Button(form)));
    return l;
}

std::string ResultsWindow::Caption(TfrmRes& form) { return Utf8(WindowText(Form(form))); }
std::string ResultsWindow::LabelText(TfrmRes& form) { return Utf8(WindowText(Label(form))); }

// The keyboard delivers Enter to the control that has the focus: the grid, or the form itself.
std::vector<std::string> ResultsWindow::EnterWays() { return {"on the grid", "on the form"}; }

void ResultsWindow::PressEnter(TfrmRes& form, std::size_t way, Modifier modifier) {
    const bool alt = modifier == Modifier::Alt;
    SetModifiers(modifier == Modifier::Shift, modifier == Modifier::Ctrl);
    PostMessageW(way == 0 ? Grid(form) : Form(form), alt ? WM_SYSKEYDOWN : WM_KEYDOWN, VK_RETURN, KeyData(alt));
}

std::vector<std::string> ResultsWindow::CloseWays() {
    return {"WM_CLOSE", "system menu Close", "Alt+F4", "Alt+F4 on the grid"};
}

void ResultsWindow::Close(TfrmRes& form, std::size_t way) {
    switch (way) {
        case 0: PostMessageW(Form(form), WM_CLOSE, 0, 0); break;
        case 1: PostMessageW(Form(form), WM_SYSCOMMAND, SC_CLOSE, 0); break;
        case 2: PostMessageW(Form(form), WM_SYSKEYDOWN, VK_F4, KeyData(true)); break;
        // As the keyboard delivers it: to the control that has the focus.
        default: PostMessageW(Grid(form), WM_SYSKEYDOWN, VK_F4, KeyData(true)); break;
    }
}

void ResultsWindow::PressEscape(TfrmRes& form) { PostMessageW(Grid(form), WM_KEYDOWN, VK_ESCAPE, KeyData(false)); }
void ResultsWindow::PressUp(TfrmRes& form) { PostMessageW(Grid(form), WM_KEYDOWN, VK_UP, KeyData(false)); }

void ResultsWindow::ClickButton(TfrmRes& form) {
    HWND button = Button(form);
    PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
    PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
}

bool ResultsWindow::Visible(TfrmRes& form) { return IsWindowVisible(Form(form)) != FALSE; }
int ResultsWindow::WindowsLeft() {
    return static_cast<int>(tavtest::win32::ThreadWindows(L"TavSearchCorresp.TfrmRes").size());
}
int ResultsWindow::GridRow(TfrmRes& form) { return SelectedRow(Grid(form)); }
std::string ResultsWindow::Cell(TfrmRes& form, int row, int column) {
    return Utf8(tavtest::win32::GridCell(Grid(form), row, column));
}

// What the layout's shared case cannot say of every platform: the frame's styles, the class's
// background, the grid's report mode and font, the panel and the grid filling the client area.
TEST_F(ResultsWindow, IsAResizableWindowOfReportGridAndPanel) {
    TfrmRes form;
    ASSERT_TRUE(form.HasWindow());
    HWND hwnd = Form(form);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    for (LONG_PTR s : {WS_THICKFRAME, WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX}) EXPECT_NE(style & s, 0) << s;
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
    HWND grid = Grid(form);
    EXPECT_EQ(GetWindowLongPtrW(grid, GWL_STYLE) & LVS_TYPEMASK, LVS_REPORT);
    LOGFONTW font{};
    ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(grid, WM_GETFONT, 0, 0)), sizeof font, &font), 0);
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_EQ(std::wstring(font.lfFaceName), L"MS Sans Serif");
    RECT client{};
    GetClientRect(hwnd, &client);
    const RECT panel = InParent(Panel(form));
    EXPECT_EQ(panel.bottom, client.bottom);
    EXPECT_EQ(panel.right - panel.left, client.right);
    const RECT gridRect = InParent(grid);
    EXPECT_EQ(gridRect.top, 0);
    EXPECT_EQ(gridRect.bottom, panel.top);
    // The label grows with its text.
    form.SetLabel1(std::string(u8"Няма връзка с ЛБД!"_cp));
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

TEST_F(ResultsWindow, TabGoesFromTheGridToTheButtonAndSpacePressesIt) {
    TfrmRes form;
    AddRows(form, {"a"});
    HWND focusAtStart = nullptr, focusAfterTab = nullptr, grid = nullptr, button = nullptr;
    const int r = ShowAnd(form, {[&] {
                                     grid = Grid(form);
                                     button = Button(form);
                                     focusAtStart = GetFocus();
                                     PostMessageW(Grid(form), WM_KEYDOWN, VK_TAB, KeyData(false));
                                 },
                                 [&] {
                                     focusAfterTab = GetFocus();
                                     PostMessageW(Button(form), WM_KEYDOWN, VK_SPACE, KeyData(false));
                                     PostMessageW(Button(form), WM_KEYUP, VK_SPACE, KeyData(false) | (3u << 30));
                                 }});
    EXPECT_EQ(focusAtStart, grid);
    EXPECT_EQ(focusAfterTab, button);
    EXPECT_EQ(r, tav::gui::mrOk);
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
    EXPECT_EQ(WindowsLeft(), 0);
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

// Between two showings nothing of the window is registered with the system: a DLL unloaded by a
// thread of its own leaves no class behind for a copy loaded again to meet.
TEST_F(ResultsWindow, NoWindowClassOutlivesAShowing) {
    TfrmRes form;
    AddRows(form, {"a"});
    bool registeredWhileShown = false;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    HMODULE self = GetModuleHandleW(nullptr);
    ShowAnd(form, {[&] {
        registeredWhileShown = GetClassInfoExW(self, L"TavSearchCorresp.TfrmRes", &wc) != FALSE;
        PostMessageW(Form(form), WM_CLOSE, 0, 0);
    }});
    EXPECT_TRUE(registeredWhileShown);
    EXPECT_FALSE(GetClassInfoExW(self, L"TavSearchCorresp.TfrmRes", &wc));
    EXPECT_FALSE(GetClassInfoExW(self, L"TavSearchCorresp.TPanel", &wc));
    EXPECT_EQ(WindowsLeft(), 0);
}

}  // namespace tavtest::ui
