#pragma once
// The library's global state: the results window while the library is bound to its host.
#include <cstdint>
#include <string>

#include "ui/ufrmRes.h"

namespace tav::api {

bool InitSearch(std::uint32_t AppHandle, std::uint32_t IconHandle);
void DeinitSearch();
// The results window, or nullptr in the Loaded state.
ui::TfrmRes* frmRes();

// Shows a message to the user and waits; without a display it goes to the event log instead.
void ShowMessage(const std::string& text);

}  // namespace tav::api
