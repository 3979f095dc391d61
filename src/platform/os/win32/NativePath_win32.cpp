#include "platform/os/CodePages.h"
#include "platform/os/NativePath.h"

namespace tav::os {

NativePath ToNativePath(std::string_view path) {
    const std::u16string wide = Cp1251ToUtf16(path);
    return NativePath(wide.begin(), wide.end());
}

std::string FromNativePath(const NativePath& path) {
    return Utf16ToCp1251(std::u16string_view(reinterpret_cast<const char16_t*>(path.data()), path.size()));
}

}  // namespace tav::os
