#include <windows.h>

#include <cstdint>

#include "platform/gui/Application.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/MessageBoxTesting.h"
#include "platform/os/CodePages.h"

namespace tav::gui {
namespace {

testing::MessageHook g_messageHook;

HWND LiveOwner() {
    HWND owner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(OwnerWindow()));
    return owner != nullptr && IsWindow(owner) ? owner : nullptr;
}

}  // namespace

bool ShowMessageBox(const std::string& text) {
    if (g_messageHook) {
        g_messageHook(text);
        return true;
    }
    const std::u16string wide = os::Cp1251ToUtf16(text);
    HWND owner = LiveOwner();
    // Without an owner the box still holds every window of the thread, as the host's own would.
    const UINT style = MB_OK | (owner == nullptr ? MB_TASKMODAL : 0);
    return MessageBoxW(owner, reinterpret_cast<const wchar_t*>(wide.c_str()), L"TavSearchCorresp", style) != 0;
}

namespace testing {
void SetMessageHook(MessageHook hook) { g_messageHook = std::move(hook); }
}  // namespace testing

}  // namespace tav::gui
