// The library's version in a section of its own, so that a tool can read it from the file
// without loading the library (the Windows DLL carries it in its version resource instead).
#include "TavVersion.h"

namespace {
[[gnu::used, gnu::section(".tav_version")]] const char LibraryVersion[] = TAV_VERSION;
}
