#include <dlfcn.h>

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/gui/Application.h"
#include "platform/gui/ApplicationTesting.h"
#include "platform/os/Os.h"

namespace tav::gui {
namespace {

// A toolkit the library made itself. If the process ends or unloads the library while it still
// exists, it is left alone: Qt's own statics may already be gone by then.
struct OwnApplication {
    std::unique_ptr<QApplication> app;
    ~OwnApplication() { (void)app.release(); }
} g_own;
std::uint32_t g_owner = 0;
std::uint32_t g_icon = 0;
testing::MessageHook g_messageHook;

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

bool DisplayAvailable() {
    std::string platform = os::GetEnv("QT_QPA_PLATFORM").value_or("");
    if (platform.rfind("offscreen", 0) == 0 || platform.rfind("minimal", 0) == 0 || platform.rfind("vnc", 0) == 0)
        return true;
    if (platform.rfind("wayland", 0) == 0) return os::GetEnv("WAYLAND_DISPLAY").has_value();
    if (platform.empty() && os::GetEnv("WAYLAND_DISPLAY").has_value() && !os::GetEnv("DISPLAY").has_value())
        return true;
    return X11DisplayReachable();
}

}  // namespace

bool EnsureToolkit() {
    if (QCoreApplication::instance() != nullptr) return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (!DisplayAvailable()) return false;
    static int argc = 1;
    static char arg0[] = "TavSearchCorresp";
    static char* argv[] = {arg0, nullptr};
    g_own.app = std::make_unique<QApplication>(argc, argv);
    return true;
}

void ReleaseToolkit() { g_own.app.reset(); }

bool ToolkitAvailable() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void SetOwnerWindow(std::uint32_t handle) { g_owner = handle; }
std::uint32_t OwnerWindow() { return g_owner; }

// On Linux an icon handle is an opaque value of the host's: the library keeps it and lets go of
// it when it is replaced; its windows show the standard application icon.
void SetIcon(std::uint32_t handle) { g_icon = handle; }
std::uint32_t Icon() { return g_icon; }

bool ShowMessageBox(const std::string& text) {
    if (g_messageHook) {
        g_messageHook(text);
        return true;
    }
    if (!ToolkitAvailable()) return false;
    std::u16string wide = os::Cp1251ToUtf16(text);
    QMessageBox box(QMessageBox::Information, QStringLiteral("TavSearchCorresp"),
                    QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size())), QMessageBox::Ok);
    box.exec();
    return true;
}

namespace testing {
void SetMessageHook(MessageHook hook) { g_messageHook = std::move(hook); }
}  // namespace testing

}  // namespace tav::gui
