// The application object on Win32: the icon in the library's keeping.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/gui/Application.h"
#include "support/Win32Driver.h"
#include "ui/ufrmRes.h"

namespace {

using tavtest::win32::Handle32;
using tavtest::win32::NewIcon;
using tavtest::win32::IconAlive;

TEST(Application, DestroysTheHeldIconWhenItIsReplacedOrReleased) {
    HICON first = NewIcon(), second = NewIcon();
    ASSERT_TRUE(IconAlive(first));
    ASSERT_TRUE(IconAlive(second));
    tav::gui::SetIcon(Handle32(first));
    EXPECT_EQ(tav::gui::Icon(), Handle32(first));
    tav::gui::SetIcon(Handle32(second));
    EXPECT_FALSE(IconAlive(first));
    EXPECT_TRUE(IconAlive(second));
    tav::gui::SetIcon(Handle32(second));  // the same icon again is kept
    EXPECT_TRUE(IconAlive(second));
    tav::gui::SetIcon(0);
    EXPECT_FALSE(IconAlive(second));
    EXPECT_EQ(tav::gui::Icon(), 0u);
    tav::gui::SetIcon(0);  // nothing held: nothing to release
}

// A handle that is no icon is still taken over like one: the icon held before is destroyed, the
// results window still builds, and letting the handle go again destroys no icon of the host's.
TEST(Application, AnInvalidIconHandleFailsNothing) {
    HICON held = NewIcon(), hosts = NewIcon();
    ASSERT_TRUE(IconAlive(held));
    ASSERT_TRUE(IconAlive(hosts));
    tav::gui::SetIcon(Handle32(held));
    tav::gui::SetIcon(0x55);
    EXPECT_FALSE(IconAlive(held));
    EXPECT_EQ(tav::gui::Icon(), 0x55u);
    {
        tav::ui::TfrmRes form;
        EXPECT_TRUE(form.HasWindow());
    }
    tav::gui::SetIcon(0);
    EXPECT_EQ(tav::gui::Icon(), 0u);
    EXPECT_TRUE(IconAlive(hosts));
    DestroyIcon(hosts);
}

}  // namespace
