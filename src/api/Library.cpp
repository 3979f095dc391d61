#include "api/Library.h"

#include <memory>
#include <mutex>

#include "log/ODSLog.h"
#include "platform/gui/Application.h"
#include "platform/gui/MessageBox.h"
#include "sources/DatabaseAsking.h"
#include "sources/SearchMDT.h"

namespace tav::api {
namespace {

// The results window while bound. A host that unloads the library or ends without
// DeinitSearchDLL leaves it here; it holds no toolkit object between calls, so it goes with the
// library on whichever thread lets go of the library last.
// Host threads that search at once read it while the user-interface thread may bind or release:
// each call holds the window it started with.
struct BoundWindow {
    std::mutex lock;
    std::shared_ptr<ui::TfrmRes> form;

    std::shared_ptr<ui::TfrmRes> Get() {
        const std::lock_guard<std::mutex> hold(lock);
        return form;
    }
    std::shared_ptr<ui::TfrmRes> Exchange(std::shared_ptr<ui::TfrmRes> next) {
        const std::lock_guard<std::mutex> hold(lock);
        form.swap(next);
        return next;
    }
} g_bound;

thread_local int t_exportDepth = 0;

}  // namespace

ExportCall::ExportCall() noexcept : nested_(t_exportDepth++ > 0) {}
ExportCall::~ExportCall() { --t_exportDepth; }

std::shared_ptr<ui::TfrmRes> frmRes() { return g_bound.Get(); }

bool InitSearch(std::uint32_t AppHandle, std::uint32_t IconHandle) {
    // Another thread of the host must not pull the window from under a modal loop either.
    if (const auto form = g_bound.Get(); form && form->Showing()) return false;
    // The log is on before the toolkit starts, so that what the toolkit says while it starts
    // reaches the log rather than the host's standard error.
    log::LogEnabled = true;
    log::InitLog(false, false);
    gui::SetToolkitMessageSink([](const std::string& text) { log::LogMessage(text); });
    gui::EnsureToolkit();  // without a display the library still serves direct searches
    gui::SetOwnerWindow(AppHandle);
    gui::SetIcon(IconHandle);
    // A second binding replaces the earlier window with a fresh one.
    g_bound.Exchange(nullptr);
    g_bound.Exchange(std::make_shared<ui::TfrmRes>());
    return true;
}

void DeinitSearch() {
    if (const auto form = g_bound.Get(); form && form->Showing()) return;
    gui::SetOwnerWindow(0);
    gui::SetIcon(0);
    g_bound.Exchange(nullptr);
    gui::ReleaseToolkit();
    // Unbound, the host needs nothing of the register: its memory goes back.
    sources::ForgetTaxesRegister();
    // No thread of the library outlives the binding: what earlier searches let go ends first.
    if (!sources::WaitForDatabaseWork()) log::LogMessage("DeinitSearchDLL: a database did not answer in time");
}

void ShowMessage(const std::string& text) {
    try {
        if (!gui::ShowMessageBox(text)) log::LogPair("ShowMessage", text);
    } catch (...) {
        log::LogPair("ShowMessage", text);
    }
}

}  // namespace tav::api
