#pragma once
// COM as the library uses it: our own declarations, binary compatible with the system's, so that
// no Windows header reaches the subsystems. On Windows the functions forward to ole32/oleaut32;
// elsewhere a small runtime of our own (a class registry file, in-process servers loaded from
// shared objects, BSTR texts) stands in for them.
//
// The Windows headers define the status codes as macros. This header holds them off while it
// declares its own; after the Windows headers, a .cpp spells the codes without tav::com::.
//
// The types that cross to a server (GUID, the interfaces, BSTR) are those of the public
// TavPopRegServer.h, so that the library and a server written on it share one declaration.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "TavPopRegServer.h"
#include "platform/UniqueHandle.h"

#define TAV_COM_CALL TAVCOM_CALL

#pragma push_macro("S_OK")
#undef S_OK
#pragma push_macro("S_FALSE")
#undef S_FALSE
#pragma push_macro("E_NOINTERFACE")
#undef E_NOINTERFACE
#pragma push_macro("E_POINTER")
#undef E_POINTER
#pragma push_macro("E_FAIL")
#undef E_FAIL
#pragma push_macro("E_UNEXPECTED")
#undef E_UNEXPECTED
#pragma push_macro("E_OUTOFMEMORY")
#undef E_OUTOFMEMORY
#pragma push_macro("E_INVALIDARG")
#undef E_INVALIDARG
#pragma push_macro("CLASS_E_NOAGGREGATION")
#undef CLASS_E_NOAGGREGATION
#pragma push_macro("CLASS_E_CLASSNOTAVAILABLE")
#undef CLASS_E_CLASSNOTAVAILABLE
#pragma push_macro("REGDB_E_CLASSNOTREG")
#undef REGDB_E_CLASSNOTREG
#pragma push_macro("CO_E_CLASSSTRING")
#undef CO_E_CLASSSTRING
#pragma push_macro("CO_E_DLLNOTFOUND")
#undef CO_E_DLLNOTFOUND
#pragma push_macro("CO_E_ERRORINDLL")
#undef CO_E_ERRORINDLL
#pragma push_macro("SELFREG_E_CLASS")
#undef SELFREG_E_CLASS
#pragma push_macro("CO_E_NOTINITIALIZED")
#undef CO_E_NOTINITIALIZED

namespace tav::com {

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

// What a status says, for a log line: "class not registered (REGDB_E_CLASSNOTREG, 0x80040154)",
// the same words on every system; a status without words of its own gives its number only.
std::string StatusText(HRESULT hr);

inline constexpr std::uint32_t CLSCTX_INPROC_SERVER = 1;
inline constexpr std::uint32_t CLSCTX_LOCAL_SERVER = 4;

using GUID = ::TavGUID;
using CLSID = GUID;
using IID = GUID;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, as the registry writes it.
std::string GuidToString(const GUID& g);
// Accepts that form with or without the braces, any letter case; false for anything else.
bool GuidFromString(const std::string& text, GUID& out);

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The destructor is not virtual and not in the table: objects go through Release only.
using IUnknown = ::tavcom::IUnknown;
using IClassFactory = ::tavcom::IClassFactory;

// What an in-process server exports.
using DllGetClassObjectFn = HRESULT(TAV_COM_CALL*)(const CLSID& clsid, const IID& iid, void** object);
using DllCanUnloadNowFn = HRESULT(TAV_COM_CALL*)();
using DllRegisterServerFn = HRESULT(TAV_COM_CALL*)();

// Length-prefixed UTF-16: a 32-bit byte count stands before the first character, a zero
// character after the last. nullptr is the empty text.
using BSTR = char16_t*;

BSTR SysAllocString(const char16_t* text);
BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length);
std::uint32_t SysStringLen(BSTR text);
void SysFreeString(BSTR text);

HRESULT CLSIDFromProgID(const char16_t* progId, CLSID* clsid);
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, std::uint32_t context, const IID& iid,
                         void** object);
// Unloads the in-process servers that say they may go. Our own runtime also does it whenever a
// ComPtr lets go of an object's last reference; the system's keeps its own schedule.
void CoFreeUnusedLibraries();

// The class registry as an in-process server's registration writes it: the ProgID, the class
// and the server module's path.
HRESULT RegisterInprocServer(const std::string& progId, const CLSID& clsid, const std::string& modulePath);
HRESULT UnregisterInprocServer(const std::string& progId, const CLSID& clsid);
// For a ProgID that cannot be created: the registry this process reads, and each other one on
// the machine where the ProgID is registered, with its server module; empty when there is
// nothing to add.
std::string RegistrationPlaces(const std::string& progId);

// COM for the calling thread, for hosts and tests; the library itself never initialises COM.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool Initialized() const { return initialized_; }

private:
    bool initialized_ = false;
};

struct BstrTraits {
    using pointer = BSTR;
    static constexpr pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer text) noexcept { SysFreeString(text); }
};
// An owned BSTR; put() hands its slot to an out argument.
using Bstr = UniqueHandle<BstrTraits>;

// A new BSTR holding the text; raises std::bad_alloc when none can be had.
Bstr MakeBstr(std::u16string_view text);
inline std::u16string_view BstrView(BSTR text) {
    return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

namespace detail {
void LastReferenceGone();
}

// An owned interface reference: move-only, Released when it goes.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    // Takes over a reference the caller already holds.
    static ComPtr Attach(T* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    void** put_void() {
        reset();
        return reinterpret_cast<void**>(&p_);
    }
    void reset() {
        if (p_ != nullptr) {
            if (std::exchange(p_, nullptr)->Release() == 0) detail::LastReferenceGone();
        }
    }

    // A new reference to another interface of the same object; empty with the status on failure.
    template <class U>
    ComPtr<U> As(const IID& iid, HRESULT* status = nullptr) const {
        void* raw = nullptr;
        HRESULT hr = p_ ? p_->QueryInterface(iid, &raw) : E_POINTER;
        if (Succeeded(hr) && raw == nullptr) hr = E_POINTER;
        if (status) *status = hr;
        // A failing call may leave anything in the slot; it is not a reference.
        return Succeeded(hr) ? ComPtr<U>::Attach(static_cast<U*>(raw)) : ComPtr<U>();
    }

private:
    T* p_ = nullptr;
};

}  // namespace tav::com

#pragma pop_macro("S_OK")
#pragma pop_macro("S_FALSE")
#pragma pop_macro("E_NOINTERFACE")
#pragma pop_macro("E_POINTER")
#pragma pop_macro("E_FAIL")
#pragma pop_macro("E_UNEXPECTED")
#pragma pop_macro("E_OUTOFMEMORY")
#pragma pop_macro("E_INVALIDARG")
#pragma pop_macro("CLASS_E_NOAGGREGATION")
#pragma pop_macro("CLASS_E_CLASSNOTAVAILABLE")
#pragma pop_macro("REGDB_E_CLASSNOTREG")
#pragma pop_macro("CO_E_CLASSSTRING")
#pragma pop_macro("CO_E_DLLNOTFOUND")
#pragma pop_macro("CO_E_ERRORINDLL")
#pragma pop_macro("SELFREG_E_CLASS")
#pragma pop_macro("CO_E_NOTINITIALIZED")
