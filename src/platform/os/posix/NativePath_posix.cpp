#include "platform/os/CodePages.h"
#include "platform/os/NativePath.h"

namespace tav::os {

// UTF-8, not the locale's code set: a host that never called setlocale reports ASCII, and Linux
// file systems (and Qt's file names) are UTF-8 whatever the locale says.
NativePath ToNativePath(std::string_view path) { return Cp1251ToUtf8(path); }
std::string FromNativePath(const NativePath& path) { return Utf8ToCp1251(path); }

}  // namespace tav::os
