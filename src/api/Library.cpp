#include "api/Library.h"

#include <memory>

#include "log/ODSLog.h"
#include "platform/gui/Application.h"

namespace tav::api {
namespace {

// The results window while bound. A host that unloads the library or ends without
// DeinitSearchDLL leaves it here; it is destroyed then only while its toolkit still exists.
struct BoundWindow {
    std::unique_ptr<ui::TfrmRes> form;
    ~BoundWindow() {
        if (form && gui::WindowsOutliveToolkit()) (void)form.release();
    }
} g_bound;

}  // namespace

ui::TfrmRes* frmRes() { return g_bound.form.get(); }

bool InitSearch(std::uint32_t AppHandle, std::uint32_t IconHandle) {
    // A host that calls in again while the window is shown (from a message it handles) must not
    // pull the window from under its own modal loop.
    if (g_bound.form && g_bound.form->Showing()) return false;
    gui::EnsureToolkit();  // without a display the library still serves direct searches
    gui::SetOwnerWindow(AppHandle);
    gui::SetIcon(IconHandle);
    // A second binding replaces the earlier window with a fresh one.
    g_bound.form.reset();
    g_bound.form = std::make_unique<ui::TfrmRes>();
    log::LogEnabled = true;
    log::InitLog(false, false);
    return true;
}

void DeinitSearch() {
    if (g_bound.form && g_bound.form->Showing()) return;
    gui::SetOwnerWindow(0);
    gui::SetIcon(0);
    g_bound.form.reset();
    gui::ReleaseToolkit();
}

void ShowMessage(const std::string& text) {
    try {
        if (!gui::ShowMessageBox(text)) log::LogPair("ShowMessage", text);
    } catch (...) {
        log::LogPair("ShowMessage", text);
    }
}

}  // namespace tav::api
