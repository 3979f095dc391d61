// A minimal population register: an in-process COM server of the class PopReg.PersonInfo that
// answers IPersonInfo from a small data file (PersonData.h). Enough for the tests and the demo.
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

#include "Host.h"
#include "PersonData.h"
#include "lbd/PersInfoLib_TLB.h"
#include "platform/com/Com.h"

#if defined(_WIN32)
#define POPREG_EXPORT  // the .def file names the exports without decoration
#else
#define POPREG_EXPORT __attribute__((visibility("default")))
#endif

using namespace tav::com;
using tav::lbd::CLASS_PersonInfo;
using tav::lbd::IID_IPersonInfo;

namespace {

constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_DATA_MISSING = static_cast<HRESULT>(0x80070002u);  // the system's "file not found"
constexpr const char* ProgId = "PopReg.PersonInfo";

std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

std::filesystem::path DataFile() {
    if (auto p = popreg::EnvPath("POPREG_DATA")) return *p;
    return popreg::ModulePath().parent_path() / "popreg-data.txt";
}

std::u16string Text(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }

class PersonInfo final : public tav::lbd::IPersonInfo {
public:
    PersonInfo() { ++g_objects; }
    ~PersonInfo() { --g_objects; }

    HRESULT TAV_COM_CALL QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown)
            *object = static_cast<IUnknown*>(this);
        else if (iid == IID_IPersonInfo && !popreg::EnvFlag("POPREG_NO_PERSONINFO"))
            *object = static_cast<IPersonInfo*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    std::uint32_t TAV_COM_CALL AddRef() override { return ++refs_; }
    std::uint32_t TAV_COM_CALL Release() override {
        const std::uint32_t left = --refs_;
        if (left == 0) std::unique_ptr<PersonInfo> self(this);
        return left;
    }

    HRESULT TAV_COM_CALL Find(BSTR personalNumber) override {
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

    HRESULT TAV_COM_CALL GetValue(BSTR name, BSTR* value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (!person_) return E_UNEXPECTED;
        try {
            auto it = person_->find(Text(name));
            if (it == person_->end()) return S_FALSE;
            *value = SysAllocStringLen(it->second.data(), static_cast<std::uint32_t>(it->second.size()));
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
    HRESULT TAV_COM_CALL QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == IID_IClassFactory)) return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    std::uint32_t TAV_COM_CALL AddRef() override { return static_cast<std::uint32_t>(++g_locks); }
    std::uint32_t TAV_COM_CALL Release() override { return static_cast<std::uint32_t>(--g_locks); }

    HRESULT TAV_COM_CALL CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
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
    HRESULT TAV_COM_CALL LockServer(std::int32_t lock) override {
        if (lock)
            ++g_locks;
        else
            --g_locks;
        return S_OK;
    }
};

Factory g_factory;

std::string Utf8(const std::filesystem::path& p) {
    auto s = p.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace

extern "C" {

POPREG_EXPORT HRESULT TAV_COM_CALL DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!(clsid == CLASS_PersonInfo)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, object);
}

POPREG_EXPORT HRESULT TAV_COM_CALL DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

POPREG_EXPORT HRESULT TAV_COM_CALL DllRegisterServer() {
    try {
        const auto module = popreg::ModulePath();
        if (module.empty()) return SELFREG_E_CLASS;
        return RegisterInprocServer(ProgId, CLASS_PersonInfo, Utf8(module));
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

POPREG_EXPORT HRESULT TAV_COM_CALL DllUnregisterServer() {
    try {
        return UnregisterInprocServer(ProgId, CLASS_PersonInfo);
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

// Live server objects, for tests that watch the last reference go.
POPREG_EXPORT long TAV_COM_CALL PopRegObjectCount() { return g_objects; }

}  // extern "C"
