#include "platform/com/Com.h"

#include <windows.h>
#include <oleauto.h>

namespace tav::com {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

BSTR SysAllocString(const char16_t* text) {
    return reinterpret_cast<BSTR>(::SysAllocString(reinterpret_cast<const OLECHAR*>(text)));
}

BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length) {
    return reinterpret_cast<BSTR>(::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text), length));
}

std::uint32_t SysStringLen(BSTR text) { return ::SysStringLen(reinterpret_cast<::BSTR>(text)); }

void SysFreeString(BSTR text) { ::SysFreeString(reinterpret_cast<::BSTR>(text)); }

}  // namespace tav::com
