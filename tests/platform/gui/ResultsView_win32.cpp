// The Win32 view hands every key of its windows to the events first, with the shift state the
// system reports, and the focused control still gets the key.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "platform/gui/ResultsView.h"
#include "support/Win32Driver.h"
#include "ui/ufrmRes.h"

using tavtest::win32::ChildWindows;
using tavtest::win32::TimerScript;

namespace {

struct Key {
    int vk;
    bool shift, ctrl, alt;
    bool operator==(const Key&) const = default;
};

class Recorder final : public tav::gui::ResultsViewEvents {
public:
    void OnButtonClick() override { ++clicks; }
    void OnKeyDown(int vk, tav::gui::ShiftState s) override { keys.push_back({vk, s.shift, s.ctrl, s.alt}); }
    void OnEditKeyDown(int, tav::gui::ShiftState) override {}
    std::vector<Key> keys;
    int clicks = 0;
};

void SetModifiers(bool shift, bool ctrl) {
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[VK_SHIFT] = shift ? 0x80 : 0;
    state[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(state);
}

TEST(Win32ResultsView, KeyPreviewReportsEveryKeyWithItsShiftState) {
    tav::data::TRxMemoryData table({{"COR_NAME", 200}, {"COR_CITY", 200}, {"COR_ADDR", 250}, {"CORLKOBL", 20},
                                    {"CORLKDATE", 20}, {"COR_PHONE", 50}, {"COR_MOBPHONE", 50}, {"COR_EMAIL", 50},
                                    {"COR_PASPDATA", 20}, {"COR_MOLNAME", 250}, {"COR_PCODE", 10}, {"APPID", 20}});
    table.Open();
    for (const char* name : {"one", "two"}) {
        table.Append();
        table.SetFieldText("COR_NAME", name);
        table.Post();
    }
    Recorder events;
    auto view = tav::gui::ResultsView::Create(tav::ui::TfrmRes::Design(), table, events);
    ASSERT_NE(view, nullptr);
    HWND form = static_cast<HWND>(view->NativeWindow());
    HWND grid = ChildWindows(form, WC_LISTVIEWW).at(0);
    const LPARAM alt = 1 | (static_cast<LPARAM>(1) << 29);
    // One key per tick: the shift state is read when the key is taken from the queue.
    TimerScript script(
        {[&] { PostMessageW(grid, WM_KEYDOWN, VK_ESCAPE, 1); },
         [&] {
             SetModifiers(true, false);
             PostMessageW(grid, WM_KEYDOWN, VK_RETURN, 1);
         },
         [&] {
             SetModifiers(false, true);
             PostMessageW(form, WM_KEYDOWN, 'A', 1);
         },
         [&] {
             SetModifiers(false, false);
             PostMessageW(grid, WM_SYSKEYDOWN, VK_RETURN, alt);
         },
         // The grid still gets the key: Up moves its row, and the table follows.
         [&] { PostMessageW(grid, WM_KEYDOWN, VK_UP, 1); },
         [&] { view->EndModal(tav::gui::mrOk); }},
        [&] { view->EndModal(tav::gui::mrCancel); });
    EXPECT_EQ(view->ShowModal(), tav::gui::mrOk);
    SetModifiers(false, false);
    const std::vector<Key> expected = {{VK_ESCAPE, false, false, false},
                                       {VK_RETURN, true, false, false},
                                       {'A', false, true, false},
                                       {VK_RETURN, false, false, true},
                                       {VK_UP, false, false, false}};
    EXPECT_EQ(events.keys, expected);
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_EQ(events.clicks, 0);
}

TEST(Win32ResultsView, EndModalOutsideAShowingDoesNothing) {
    tav::data::TRxMemoryData table({{"COR_NAME", 200}, {"COR_CITY", 200}, {"COR_ADDR", 250}, {"CORLKOBL", 20},
                                    {"CORLKDATE", 20}, {"COR_PHONE", 50}, {"COR_MOBPHONE", 50}, {"COR_EMAIL", 50},
                                    {"COR_PASPDATA", 20}, {"COR_MOLNAME", 250}, {"COR_PCODE", 10}, {"APPID", 20}});
    Recorder events;
    auto view = tav::gui::ResultsView::Create(tav::ui::TfrmRes::Design(), table, events);
    ASSERT_NE(view, nullptr);
    view->EndModal(tav::gui::mrOk);
    EXPECT_FALSE(view->Visible());
    // A closed table shows an empty grid.
    TimerScript script({[&] { PostMessageW(static_cast<HWND>(view->NativeWindow()), WM_CLOSE, 0, 0); }},
                       [&] { view->EndModal(99); });
    EXPECT_EQ(view->ShowModal(), tav::gui::mrCancel);
    HWND grid = ChildWindows(static_cast<HWND>(view->NativeWindow()), WC_LISTVIEWW).at(0);
    EXPECT_EQ(SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0), 0);
}

}  // namespace
