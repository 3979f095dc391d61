#pragma once
// The application object behind the library's windows: the toolkit, the owner window, the icon.
#include <cstdint>
#include <functional>
#include <string>

namespace tav::gui {

// Makes the toolkit ready on the calling thread, reusing the host's when it has one. False when
// no display can be reached; the library then works without windows. Never aborts the process.
bool EnsureToolkit();
// Gives up a toolkit that the library itself created.
void ReleaseToolkit();
// Where the toolkit's own diagnostics go (Windows-1251 text) while the library owns the toolkit,
// instead of the host's standard error. A host that brought its own toolkit keeps its own.
void SetToolkitMessageSink(std::function<void(const std::string&)> sink);
bool ToolkitAvailable();

// Owner of every top-level window the library creates: an X11 window id, or an HWND.
void SetOwnerWindow(std::uint32_t handle);
std::uint32_t OwnerWindow();

// The icon passes into the library's keeping: the one held before is released.
void SetIcon(std::uint32_t handle);
std::uint32_t Icon();

}  // namespace tav::gui
