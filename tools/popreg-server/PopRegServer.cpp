// A minimal population register: an in-process COM server of the class PopReg.PersonInfo that
// answers IPersonInfo from a small data file (PersonData.h). Enough for the tests and the demo,
// and the example of a server written on the public TavPopRegServer.h alone; what differs
// between Linux and Windows (registration, the BSTR allocator) is in Host_*.cpp.
//
//   POPREG_DATA           the data file; without it, popreg-data.txt beside the server module
//
// Find answers S_OK (0) for a person in the file, S_FALSE (1) for one who is not, and a failing
// status when the file cannot be read.
//   POPREG_REFUSE_OBJECT  set (not "0"): the class factory refuses to create the object
//   POPREG_NO_PERSONINFO  set (not "0"): the object offers IUnknown only
#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>

#include "Host.h"
#include "PersonData.h"
#include "TavPopRegServer.h"

#if defined(_WIN32)
#define POPREG_EXPORT  // the .def file names the exports without decoration
#else
#define POPREG_EXPORT __attribute__((visibility("default")))
#endif

namespace {

using HRESULT = TavHRESULT;
using BSTR = TavBSTR;
using IID = TavGUID;
using CLSID = TavGUID;
using tavcom::IClassFactory;
using tavcom::IUnknown;

constexpr HRESULT S_OK = TAV_S_OK;
constexpr HRESULT S_FALSE = TAV_S_FALSE;
constexpr HRESULT E_POINTER = TAV_E_POINTER;
constexpr HRESULT E_NOINTERFACE = TAV_E_NOINTERFACE;
constexpr HRESULT E_UNEXPECTED = TAV_E_UNEXPECTED;
constexpr HRESULT E_OUTOFMEMORY = TAV_E_OUTOFMEMORY;
constexpr HRESULT E_FAIL = TAV_E_FAIL;
constexpr HRESULT CLASS_E_NOAGGREGATION = TAV_CLASS_E_NOAGGREGATION;
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = TAV_CLASS_E_CLASSNOTAVAILABLE;
constexpr HRESULT SELFREG_E_CLASS = TAV_SELFREG_E_CLASS;
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_DATA_MISSING = static_cast<HRESULT>(0x80070002u);  // the system's "file not found"

std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

std::filesystem::path DataFile() {
    if (auto p = popreg::EnvPath("POPREG_DATA")) return *p;
    return popreg::ModulePath().parent_path() / "popreg-data.txt";
}

std::u16string Text(BSTR s) { return s ? std::u16string(s, popreg::BstrLength(s)) : std::u16string(); }

class PersonInfo final : public tavcom::IPersonInfo {
public:
    PersonInfo() { ++g_objects; }
    ~PersonInfo() { --g_objects; }

    HRESULT TAVCOM_CALL QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (iid == TAV_IID_IUnknown)
            *object = static_cast<IUnknown*>(this);
        else if (iid == TAV_IID_IPersonInfo && !popreg::EnvFlag("POPREG_NO_PERSONINFO"))
            *object = static_cast<IPersonInfo*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    std::uint32_t TAVCOM_CALL AddRef() override { return ++refs_; }
    std::uint32_t TAVCOM_CALL Release() override {
        const std::uint32_t left = --refs_;
        if (left == 0) std::unique_ptr<PersonInfo> self(this);
        return left;
    }

    HRESULT TAVCOM_CALL Find(BSTR personalNumber) override {
        try {
            popreg::Lookup found = popreg::FindPerson(DataFile(), Text(personalNumber));
            person_ = std::move(found.person);
            if (!found.readable) return E_DATA_MISSING;
            return person_ ? S_OK : S_FALSE;
        } catch (...) {
            person_.reset();
            return E_FAIL;
        }
    }

    HRESULT TAVCOM_CALL GetValue(BSTR name, BSTR* value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (!person_) return E_UNEXPECTED;
        try {
            auto it = person_->find(Text(name));
            if (it == person_->end()) return S_FALSE;
            *value = popreg::NewBstr(it->second.data(), static_cast<std::uint32_t>(it->second.size()));
            return *value ? S_OK : E_OUTOFMEMORY;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

private:
    std::atomic<std::uint32_t> refs_{1};
    std::optional<popreg::Values> person_;
};

// One factory for the whole module; its references count as locks on the module.
class Factory final : public IClassFactory {
public:
    HRESULT TAVCOM_CALL QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!(iid == TAV_IID_IUnknown) && !(iid == TAV_IID_IClassFactory)) return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    std::uint32_t TAVCOM_CALL AddRef() override { return static_cast<std::uint32_t>(++g_locks); }
    std::uint32_t TAVCOM_CALL Release() override { return static_cast<std::uint32_t>(--g_locks); }

    HRESULT TAVCOM_CALL CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        if (popreg::EnvFlag("POPREG_REFUSE_OBJECT")) return E_ACCESSDENIED;
        try {
            PersonInfo* created = std::make_unique<PersonInfo>().release();
            HRESULT hr = created->QueryInterface(iid, object);
            created->Release();
            return hr;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT TAVCOM_CALL LockServer(std::int32_t lock) override {
        if (lock)
            ++g_locks;
        else
            --g_locks;
        return S_OK;
    }
};

Factory g_factory;

}  // namespace

extern "C" {

POPREG_EXPORT HRESULT TAVCOM_CALL DllGetClassObject(const CLSID* clsid, const IID* iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (clsid == nullptr || iid == nullptr) return E_POINTER;
    if (!(*clsid == TAV_CLSID_PersonInfo)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(*iid, object);
}

POPREG_EXPORT HRESULT TAVCOM_CALL DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

POPREG_EXPORT HRESULT TAVCOM_CALL DllRegisterServer() {
    try {
        const auto module = popreg::ModulePath();
        if (module.empty()) return SELFREG_E_CLASS;
        return popreg::Register(TAV_PROGID_PersonInfo, TAV_CLSID_PersonInfo, module);
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

POPREG_EXPORT HRESULT TAVCOM_CALL DllUnregisterServer() {
    try {
        return popreg::Unregister(TAV_PROGID_PersonInfo, TAV_CLSID_PersonInfo);
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

static_assert(std::is_same_v<decltype(&DllGetClassObject), TavDllGetClassObjectFn>);
static_assert(std::is_same_v<decltype(&DllCanUnloadNow), TavDllCanUnloadNowFn>);
static_assert(std::is_same_v<decltype(&DllRegisterServer), TavDllRegisterServerFn>);

// Live server objects, for tests that watch the last reference go.
POPREG_EXPORT long TAVCOM_CALL PopRegObjectCount() { return g_objects; }

}  // extern "C"
