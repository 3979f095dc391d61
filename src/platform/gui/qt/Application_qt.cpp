#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QLibraryInfo>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/os/CodePages.h"
#include "platform/os/Environment.h"

namespace tav::gui {
namespace {

std::function<void(const std::string&)> g_toolkitSink;

void ToToolkitSink(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (!g_toolkitSink) return;
    try {
        g_toolkitSink("Qt: " + os::Utf16ToCp1251(message.toStdU16String()));
    } catch (...) {
    }
}

// While the library owns the toolkit, what Qt prints goes to the sink, not into the host's
// standard error; the handler held before comes back when the library lets go.
class MessageRouting {
public:
    void Take() {
        if (!taken_) previous_ = qInstallMessageHandler(&ToToolkitSink);
        taken_ = true;
    }
    void Give() {
        if (!taken_) return;
        taken_ = false;
        // Someone who installed a handler of their own meanwhile keeps it.
        QtMessageHandler current = qInstallMessageHandler(previous_);
        if (current != &ToToolkitSink) qInstallMessageHandler(current);
    }

private:
    bool taken_ = false;
    QtMessageHandler previous_ = nullptr;
};

// A toolkit the library made itself. If the process ends or unloads the library while it still
// exists, it is left alone: Qt's own statics may already be gone by then. The message handler
// goes back in any case, since it points into this library.
struct OwnApplication {
    std::unique_ptr<QApplication> app;
    MessageRouting messages;
    ~OwnApplication() {
        (void)app.release();
        messages.Give();
    }
} g_own;
std::uint32_t g_owner = 0;
std::uint32_t g_icon = 0;

// Qt aborts the process when its platform cannot reach a display, so look first. libxcb is what
// Qt's xcb platform stands on; it is loaded only for this test.
bool X11DisplayReachable() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    void* lib = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(lib, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(lib, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(lib, "xcb_disconnect"));
    bool ok = false;
    if (connect && hasError && disconnect) {
        void* c = connect(display, nullptr);
        if (c != nullptr) {
            ok = hasError(c) == 0;
            disconnect(c);
        }
    }
    dlclose(lib);
    return ok;
}

bool WaylandReachable() {
    const std::string name = os::GetEnv("WAYLAND_DISPLAY").value_or("");
    if (name.empty()) return false;
    const std::string path = name.front() == '/' ? name : os::GetEnv("XDG_RUNTIME_DIR").value_or("") + "/" + name;
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

bool PluginPresent(const std::string& platform) {
    std::vector<std::string> dirs = {QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()};
    const std::string extra = os::GetEnv("QT_PLUGIN_PATH").value_or("");
    for (std::size_t start = 0; start <= extra.size();) {
        std::size_t colon = extra.find(':', start);
        if (colon == std::string::npos) colon = extra.size();
        if (colon > start) dirs.push_back(extra.substr(start, colon - start));
        start = colon + 1;
    }
    for (const auto& d : dirs)
        if (access((d + "/platforms/libq" + platform + ".so").c_str(), R_OK) == 0) return true;
    return false;
}

// The platform the library's own QApplication is to use: the first of the requested ones (or of
// wayland and xcb) whose plugin is there and whose display answers. Empty when none is, since
// Qt ends the process when it cannot start its platform.
std::string ChoosePlatform() {
    const std::string requested = os::GetEnv("QT_QPA_PLATFORM").value_or("");
    std::vector<std::string> candidates;
    for (std::size_t start = 0; start < requested.size();) {
        std::size_t semi = requested.find(';', start);
        if (semi == std::string::npos) semi = requested.size();
        if (semi > start) candidates.push_back(requested.substr(start, semi - start));
        start = semi + 1;
    }
    if (candidates.empty()) candidates = {"wayland", "xcb"};
    for (const auto& c : candidates) {
        const std::string plugin = c.substr(0, c.find(':'));
        if (!PluginPresent(plugin)) continue;
        if (plugin == "offscreen" || plugin == "minimal") return c;
        if (plugin == "xcb" && X11DisplayReachable()) return c;
        if (plugin == "wayland" && WaylandReachable()) return c;
    }
    return {};
}

}  // namespace

bool EnsureToolkit() {
    if (QCoreApplication::instance() != nullptr) return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    static std::string platform;
    platform = ChoosePlatform();
    if (platform.empty()) return false;
    // The arguments must outlive the application object.
    static int argc = 3;
    static char arg0[] = "TavSearchCorresp";
    static char arg1[] = "-platform";
    static char* argv[] = {arg0, arg1, nullptr, nullptr};
    argc = 3;
    argv[2] = platform.data();
    // Qt prints some of its warnings while the application object starts.
    g_own.messages.Take();
    try {
        g_own.app = std::make_unique<QApplication>(argc, argv);
    } catch (...) {
        g_own.messages.Give();
        throw;
    }
    return true;
}

void ReleaseToolkit() {
    g_own.app.reset();
    g_own.messages.Give();
}

void SetToolkitMessageSink(std::function<void(const std::string&)> sink) { g_toolkitSink = std::move(sink); }

bool ToolkitAvailable() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void SetOwnerWindow(std::uint32_t handle) { g_owner = handle; }
std::uint32_t OwnerWindow() { return g_owner; }

// On Linux an icon handle is an opaque value of the host's: the library keeps it and lets go of
// it when it is replaced; its windows show the standard application icon.
void SetIcon(std::uint32_t handle) { g_icon = handle; }
std::uint32_t Icon() { return g_icon; }

}  // namespace tav::gui
