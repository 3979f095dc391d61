#include <windows.h>
#include <objbase.h>

#include "platform/com/Com.h"

namespace tav::com {

static_assert(sizeof(tav::com::GUID) == sizeof(::GUID));

HRESULT CLSIDFromProgID(const char16_t* progId, CLSID* clsid) {
    if (progId == nullptr || clsid == nullptr) return E_INVALIDARG;
    return ::CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(progId), reinterpret_cast<::CLSID*>(clsid));
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, std::uint32_t context, const IID& iid,
                         void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Our IUnknown has the system's table layout and calling convention.
    HRESULT hr = ::CoCreateInstance(reinterpret_cast<const ::CLSID&>(clsid), reinterpret_cast<::IUnknown*>(outer),
                                    context, reinterpret_cast<const ::IID&>(iid), object);
    if (FAILED(hr)) *object = nullptr;
    return hr;
}

void CoFreeUnusedLibraries() { ::CoFreeUnusedLibraries(); }

namespace detail {
// The system unloads its servers on its own schedule.
void LastReferenceGone() {}
}  // namespace detail

ComApartment::ComApartment() {
    ::HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    initialized_ = SUCCEEDED(hr);
}

ComApartment::~ComApartment() {
    if (initialized_) ::CoUninitialize();
}

}  // namespace tav::com
