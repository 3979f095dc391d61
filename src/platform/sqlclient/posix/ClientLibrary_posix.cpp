#include "platform/data/Text.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/sqlclient/ClientLibrary.h"

// The C++ runtime's registration of an exit handler for the shared object `dso` (what atexit
// does for the object that calls it; a sanitizer's atexit forgets the object).
extern "C" int __cxa_atexit(void (*handler)(void*), void* argument, void* dso);
extern "C" __attribute__((visibility("hidden"))) void* __dso_handle;

namespace tav::sqlclient {

// The profile names the Windows client; here the Firebird client stands in for it.
std::vector<std::string> ClientLibraryCandidates(const std::string& vendorLib) {
    if (text::SameTextAscii(vendorLib, "gds32.dll") || text::SameTextAscii(vendorLib, "fbclient.dll"))
        return {"libfbclient.so.2"};
    return {vendorLib};
}

namespace {

void (*g_atEnd)() = nullptr;
bool g_unloading = false;

// A shared object's exit handlers also run when it is unloaded (from its finalisation, after this
// runs); at the end of the process they run before it.
__attribute__((destructor)) void Unloading() { g_unloading = true; }

void RunAtEnd(void*) {
    // Unloaded, the library has nothing of its own left running.
    if (g_unloading || g_atEnd == nullptr) return;
    // The process ends: a thread of the library's own that ends meanwhile must not unmap the
    // library under this handler and the static destructors after it.
    (void)os::ReferenceOwnModule();
    g_atEnd();
}

}  // namespace

void AtProcessEnd(void (*handler)()) {
    g_atEnd = handler;
    (void)__cxa_atexit(&RunAtEnd, nullptr, &__dso_handle);
}

}  // namespace tav::sqlclient
