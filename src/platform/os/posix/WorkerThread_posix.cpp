#include <dlfcn.h>

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/Error.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/os/WorkerSignal.h"
#include "platform/os/WorkerThread.h"

// glibc's registration of a thread-local destructor, which thread_local objects use.
extern "C" int __cxa_thread_atexit_impl(void (*destructor)(void*), void* object, void* dso_symbol);

namespace tav::os {

namespace {

// Lets go of the module when the thread ends, from outside it: glibc calls dlclose itself once
// the thread's start routine has returned, so no frame of this module is left on the thread when
// the last reference goes and the module is unmapped (what FreeLibraryAndExitThread does on
// Windows). The destructor is counted against the C library, the object holding dlclose, and not
// against this module, whose unload glibc would otherwise put off for good. dlclose's result is
// dropped: it is called as if it returned nothing, which the x86 calling conventions allow.
void ReleaseModuleAtThreadExit(void* handle) {
    if (handle == nullptr) return;
    auto* close = reinterpret_cast<void (*)(void*)>(reinterpret_cast<void*>(&dlclose));
    if (__cxa_thread_atexit_impl(close, handle, reinterpret_cast<void*>(&dlclose)) != 0) dlclose(handle);
}

}  // namespace

struct WorkerThread::Impl {
    std::shared_ptr<detail::EndSignal> ended = std::make_shared<detail::EndSignal>();
    std::thread thread;
};

WorkerThread::WorkerThread(std::function<void()> body) : impl_(std::make_unique<Impl>()) {
    void* pin = ReferenceOwnModule();
    try {
        impl_->thread = std::thread([pin, ended = impl_->ended, body = std::move(body)]() mutable {
            ReleaseModuleAtThreadExit(pin);
            try {
                body();
            } catch (...) {
            }
            body = nullptr;  // what the body holds goes while the module is surely still loaded
            ended->Set();
        });
    } catch (const std::system_error& e) {
        if (pin != nullptr) dlclose(pin);
        throw Error(std::string("Cannot start a thread: ") + e.what());
    }
}

WorkerThread::~WorkerThread() {
    if (impl_->thread.joinable()) impl_->thread.detach();
}

bool WorkerThread::Ended() const { return impl_->ended->IsSet(); }

bool WorkerThread::Join(std::chrono::milliseconds limit) {
    if (!impl_->thread.joinable()) return true;
    if (impl_->thread.get_id() == std::this_thread::get_id()) return false;
    if (!impl_->ended->WaitFor(limit)) return false;
    // The body has returned: what is left is the thread's own exit.
    impl_->thread.join();
    return true;
}

}  // namespace tav::os
