// The message box on Win32: the text over the owner window.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/gui/Application.h"
#include "platform/gui/MessageBox.h"
#include "platform/os/Cp1251Literal.h"
#include "support/Win32Driver.h"

using namespace tav::literals;

namespace {

using tavtest::win32::Handle32;

TEST(ShowMessageBox, ShowsTheTextOverTheOwnerWindow) {
    HWND owner = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    tav::gui::SetOwnerWindow(Handle32(owner));
    tavtest::win32::MessageBoxWatcher boxes;
    EXPECT_TRUE(tav::gui::ShowMessageBox(std::string(u8"Грешка при връзка с базата"_cp)));
    tav::gui::SetOwnerWindow(0);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, tavtest::win32::Utf16(u8"Грешка при връзка с базата"));
    EXPECT_EQ(boxes.seen()[0].caption, L"TavSearchCorresp");
    EXPECT_EQ(boxes.seen()[0].owner, owner);
    DestroyWindow(owner);
}

}  // namespace
