#include <windows.h>
#include <commctrl.h>

#include <cstdint>

#include "platform/gui/Application.h"
#include "platform/os/win32/Win32Handles.h"

namespace tav::gui {
namespace {

std::uint32_t g_owner = 0;
// The host's icon, in the library's keeping until it is replaced or released.
win32::UniqueIcon g_icon;
bool g_controlsReady = false;

HICON ToIcon(std::uint32_t handle) { return reinterpret_cast<HICON>(static_cast<std::uintptr_t>(handle)); }

}  // namespace

// Windows always has its user interface; only the common controls need loading once.
bool EnsureToolkit() {
    if (!g_controlsReady) {
        INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
        g_controlsReady = InitCommonControlsEx(&controls) != FALSE;
    }
    return true;
}

void ReleaseToolkit() {}

// Win32 prints nothing of its own.
void SetToolkitMessageSink(std::function<void(const std::string&)>) {}

bool ToolkitAvailable() { return true; }

void SetOwnerWindow(std::uint32_t handle) { g_owner = handle; }
std::uint32_t OwnerWindow() { return g_owner; }

void SetIcon(std::uint32_t handle) {
    HICON icon = ToIcon(handle);
    if (icon == g_icon.get()) return;  // the icon already held stays
    g_icon.reset(icon);
}

std::uint32_t Icon() { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(g_icon.get())); }

}  // namespace tav::gui
