#pragma once
// The library's global state: the results window while the library is bound to its host.
#include <cstdint>
#include <memory>
#include <string>

#include "ui/ufrmRes.h"

namespace tav::api {

// Lives for one export call on the calling thread. While the library waits in a modal loop (the
// results window, a message box), the host's own messages still run there, and a handler may
// call an export again: that nested call must leave the window, the table and the buffers as
// the outer call holds them.
class ExportCall {
public:
    ExportCall() noexcept;
    ~ExportCall();
    ExportCall(const ExportCall&) = delete;
    ExportCall& operator=(const ExportCall&) = delete;
    bool Nested() const noexcept { return nested_; }

private:
    bool nested_;
};

bool InitSearch(std::uint32_t AppHandle, std::uint32_t IconHandle);
void DeinitSearch();
// The results window, or nullptr in the Loaded state. A call keeps the one it started with.
std::shared_ptr<ui::TfrmRes> frmRes();

// Shows a message to the user and waits; without a display it goes to the event log instead.
void ShowMessage(const std::string& text);

}  // namespace tav::api
