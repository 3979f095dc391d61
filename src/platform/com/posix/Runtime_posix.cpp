#include <memory>
#include <mutex>
#include <vector>

#include "platform/Error.h"
#include "platform/com/Com.h"
#include "platform/com/posix/ClassRegistry.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/os/NativePath.h"

namespace tav::com {
namespace {

struct LoadedServer {
    std::string path;
    os::DynamicLibrary library;
    DllGetClassObjectFn getClassObject;
    DllCanUnloadNowFn canUnloadNow;  // a server without it stays loaded until the process ends
};

// The in-process servers loaded so far. Host threads search at once, each with COM of its own:
// the table is used under its lock, held from finding a server until its object is made (so that
// no other thread unloads the server meanwhile), and recursive for a server that makes objects of
// another while it makes its own. A server stays loaded while it has objects (it answers
// DllCanUnloadNow with S_FALSE) and is unloaded at the first check after its last one went.
class ServerTable {
public:
    std::recursive_mutex lock;

    ~ServerTable() {
        FreeUnused();
        gone_ = true;
        // What is left still has live objects; unloading it now would pull code from under them.
        for (auto& s : servers_) s.release();
    }

    static bool Gone() { return gone_; }

    // The loaded server of that path, loading it when needed; nullptr with the status set.
    LoadedServer* Get(const std::string& path, HRESULT& status) {
        for (auto& s : servers_)
            if (s->path == path) return s.get();
        try {
            // The registry file names the server in UTF-8, the loader takes the library's text.
            os::DynamicLibrary library(os::FromNativePath(path));
            auto get = reinterpret_cast<DllGetClassObjectFn>(library.Symbol("DllGetClassObject"));
            auto can = reinterpret_cast<DllCanUnloadNowFn>(library.Symbol("DllCanUnloadNow"));
            if (get == nullptr) {
                status = CO_E_ERRORINDLL;
                return nullptr;
            }
            servers_.push_back(std::make_unique<LoadedServer>(LoadedServer{path, std::move(library), get, can}));
            return servers_.back().get();
        } catch (const ClientLibraryError&) {
            status = CO_E_DLLNOTFOUND;
        } catch (...) {
            status = E_OUTOFMEMORY;
        }
        return nullptr;
    }

    void FreeUnused() {
        // Unloaded only once the table no longer names them.
        std::vector<std::unique_ptr<LoadedServer>> unload;
        for (auto it = servers_.begin(); it != servers_.end();) {
            if ((*it)->canUnloadNow != nullptr && (*it)->canUnloadNow() == S_OK) {
                unload.push_back(std::move(*it));
                it = servers_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    std::vector<std::unique_ptr<LoadedServer>> servers_;
    static inline bool gone_ = false;
};

ServerTable& Servers() {
    static ServerTable table;
    return table;
}

std::optional<std::string> Narrow(const char16_t* text) {
    std::string out;
    for (; *text != u'\0'; ++text) {
        if (*text >= 0x80) return std::nullopt;  // ProgIDs are ASCII
        out.push_back(static_cast<char>(*text));
    }
    return out;
}

}  // namespace

HRESULT CLSIDFromProgID(const char16_t* progId, CLSID* clsid) {
    if (progId == nullptr || clsid == nullptr) return E_INVALIDARG;
    try {
        auto name = Narrow(progId);
        if (!name) return CO_E_CLASSSTRING;
        auto found = registry::ClassOfProgId(*name);
        if (!found) return CO_E_CLASSSTRING;
        *clsid = *found;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, std::uint32_t context, const IID& iid,
                         void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    HRESULT hr = S_OK;
    try {
        auto path = registry::ServerOfClass(clsid);
        if (!path) return REGDB_E_CLASSNOTREG;
        const std::lock_guard<std::recursive_mutex> hold(Servers().lock);
        LoadedServer* server = Servers().Get(*path, hr);
        if (server == nullptr) return hr;

        void* raw = nullptr;
        hr = server->getClassObject(clsid, IID_IClassFactory, &raw);
        if (Succeeded(hr) && raw != nullptr) {
            auto factory = ComPtr<IClassFactory>::Attach(static_cast<IClassFactory*>(raw));
            raw = nullptr;
            hr = factory->CreateInstance(nullptr, iid, &raw);
            if (Succeeded(hr) && raw == nullptr) hr = E_NOINTERFACE;
            if (Succeeded(hr)) *object = raw;
        } else if (Succeeded(hr)) {
            hr = CLASS_E_CLASSNOTAVAILABLE;
        }
    } catch (...) {
        hr = E_OUTOFMEMORY;
    }
    // A server whose object was refused may have nothing left alive.
    if (Failed(hr)) CoFreeUnusedLibraries();
    return hr;
}

void CoFreeUnusedLibraries() {
    if (ServerTable::Gone()) return;
    const std::lock_guard<std::recursive_mutex> hold(Servers().lock);
    Servers().FreeUnused();
}

namespace detail {
void LastReferenceGone() { CoFreeUnusedLibraries(); }
}  // namespace detail

// Nothing to set up: the runtime serves every thread as it is.
ComApartment::ComApartment() : initialized_(true) {}
ComApartment::~ComApartment() = default;

}  // namespace tav::com
