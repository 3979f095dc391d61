#include <cstdint>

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

// The handlers, each run by an exit handler of its own (registered in the order they came).
constexpr int MostHandlers = 4;
void (*g_atEnd[MostHandlers])() = {};
int g_handlers = 0;
bool g_unloading = false;

// A shared object's exit handlers also run when it is unloaded (from its finalisation, after this
// runs); at the end of the process they run before it.
__attribute__((destructor)) void Unloading() { g_unloading = true; }

void RunAtEnd(void* which) {
    // Unloaded, the library has nothing of its own left running.
    const auto i = reinterpret_cast<std::intptr_t>(which);
    if (g_unloading || g_atEnd[i] == nullptr) return;
    // The process ends: a thread of the library's own that ends meanwhile must not unmap the
    // library under this handler and the static destructors after it.
    (void)os::ReferenceOwnModule();
    g_atEnd[i]();
}

}  // namespace

void AtProcessEnd(void (*handler)()) {
    if (g_handlers == MostHandlers) return;
    g_atEnd[g_handlers] = handler;
    (void)__cxa_atexit(&RunAtEnd, reinterpret_cast<void*>(static_cast<std::intptr_t>(g_handlers)), &__dso_handle);
    ++g_handlers;
}

}  // namespace tav::sqlclient
