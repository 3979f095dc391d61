#pragma once
// The results window frmRes: the list of an interactive choice's hits and its result table.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/data/TDataSource.h"
#include "platform/data/TRxMemoryData.h"
#include "platform/gui/ResultsView.h"

namespace tav::ui {

// The window's state (table, caption, status label) lives as long as the binding; its toolkit
// window only while it is shown. A host may unload the library without DeinitSearchDLL, and the
// library's last reference may then go on a thread of its own: no widget, window or window class
// of ours may be left in the host's toolkit between two calls.
class TfrmRes final : public gui::ResultsViewEvents {
public:
    // Hidden, with its table closed and empty and its status label empty.
    TfrmRes();
    ~TfrmRes() override;
    TfrmRes(const TfrmRes&) = delete;
    TfrmRes& operator=(const TfrmRes&) = delete;

    data::TRxMemoryData rxResult;
    data::TDataSource ds;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& text);
    // The status label may be set from any thread (a direct search of a host's thread): it is
    // kept here and shown by the next showing; a window of the calling thread shows it at once.
    std::string Label1() const;
    void SetLabel1(const std::string& text);

    // Makes the window on the calling thread, shows it modally and destroys it before it
    // returns; mrOk or mrCancel. Without a display it shows nothing and answers mrCancel.
    int ShowModal();
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result);
    // Whether a window can be shown: the toolkit has a display.
    bool HasWindow() const;
    bool Showing() const { return showing_.load(); }
    // The toolkit's window, made on the calling thread if there is none (nullptr without a
    // display); for tests that read it outside a showing. A showing destroys it as it ends.
    gui::ResultsView* View();

    void BitBtn1Click();
    void FormKeyDown(int key, gui::ShiftState shift);
    void cxGrid1DBTableView1EditKeyDown(int key, gui::ShiftState shift);

    static const gui::ResultsDesign& Design();

private:
    void OnButtonClick() override { BitBtn1Click(); }
    void OnKeyDown(int key, gui::ShiftState shift) override { FormKeyDown(key, shift); }
    void OnEditKeyDown(int key, gui::ShiftState shift) override { cxGrid1DBTableView1EditKeyDown(key, shift); }

    void DropView() noexcept;

    std::string caption_;
    mutable std::mutex labelLock_;
    std::string label1_;             // under labelLock_
    std::thread::id viewThread_;     // under labelLock_: the thread whose window view_ is
    int modalResult_ = gui::mrNone;
    // Read by InitSearchDLL and DeinitSearchDLL, which a host may call from other threads.
    std::atomic<bool> showing_{false};
    std::unique_ptr<gui::ResultsView> view_;
};

}  // namespace tav::ui
