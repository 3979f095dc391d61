#pragma once
// The message box the library shows its errors in, as the host's own error handler would have
// shown them. qt/ and win32/ implement it.
#include <string>

namespace tav::gui {

// Shows a modal message box with the text (Windows-1251) and waits for the user; on Windows over
// the owner window where there is one. False when there is no display to show it on.
bool ShowMessageBox(const std::string& text);

}  // namespace tav::gui
