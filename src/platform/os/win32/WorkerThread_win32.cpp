#include <windows.h>

#include <memory>
#include <utility>

#include "platform/Error.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/os/WorkerSignal.h"
#include "platform/os/WorkerThread.h"
#include "platform/os/win32/Win32Handles.h"

namespace tav::os {

namespace {

struct Start {
    std::function<void()> body;
    std::shared_ptr<detail::EndSignal> ended;
    HMODULE pin = nullptr;
};

DWORD WINAPI Run(LPVOID parameter) {
    HMODULE pin = nullptr;
    {
        const std::unique_ptr<Start> start(static_cast<Start*>(parameter));
        pin = start->pin;
        try {
            start->body();
        } catch (...) {
        }
        start->ended->Set();
    }
    // Drops the module's reference and ends the thread without returning into the module.
    if (pin != nullptr) FreeLibraryAndExitThread(pin, 0);
    return 0;
}

}  // namespace

struct WorkerThread::Impl {
    std::shared_ptr<detail::EndSignal> ended = std::make_shared<detail::EndSignal>();
    win32::UniqueKernelHandle thread;
    DWORD id = 0;
};

WorkerThread::WorkerThread(std::function<void()> body) : impl_(std::make_unique<Impl>()) {
    auto start = std::make_unique<Start>();
    start->body = std::move(body);
    start->ended = impl_->ended;
    // A reference of the thread's own to this module, which the thread gives back as it ends.
    start->pin = static_cast<HMODULE>(ReferenceOwnModule());
    HANDLE h = CreateThread(nullptr, 0, Run, start.get(), 0, &impl_->id);
    if (h == nullptr) {
        if (start->pin != nullptr) FreeLibrary(start->pin);
        throw Error("Cannot start a thread (error " + std::to_string(GetLastError()) + ")");
    }
    (void)start.release();  // the thread owns it now
    impl_->thread.reset(h);
}

// The handle is closed; a thread still running goes on and ends by itself. Waiting here could
// be under the loader's lock, which the ending thread needs.
WorkerThread::~WorkerThread() = default;

bool WorkerThread::Ended() const { return impl_->ended->IsSet(); }

bool WorkerThread::Join(std::chrono::milliseconds limit) {
    if (!impl_->thread) return true;
    if (impl_->id == GetCurrentThreadId()) return false;
    if (!impl_->ended->WaitFor(limit)) return false;
    // The body has returned; the rest of the wait is the thread's own exit.
    return WaitForSingleObject(impl_->thread.get(), static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
}

}  // namespace tav::os
