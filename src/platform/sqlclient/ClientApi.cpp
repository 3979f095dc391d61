// The client library is loaded at run time; every isc_* function is resolved once into one
// table, which every call goes through (Invoke, ClientApi.h).
#include "platform/sqlclient/ClientApi.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sqlclient/ClientLibrary.h"
#include "platform/sqlclient/ClientLibraryTesting.h"
#include "platform/sqlclient/SqlClient.h"

namespace tav::sqlclient {

namespace detail {

namespace {

constexpr std::size_t InterpreteBufferBytes = 1024;  // the API asks for at least 512

// The gate of every client call. Atomics only, which have nothing to destroy: a thread still in
// the client when the process's static objects go may leave it later.
constinit std::atomic<int> g_callsUnderWay{0};
constinit std::atomic<bool> g_processEnding{false};
constinit std::atomic<bool> g_closingRefused{false};
// How long the end of the process waits for the calls under way; one that takes longer (a server
// that stopped answering) is left to the client's own end.
constexpr auto CallsEndWait = std::chrono::seconds(2);
constexpr auto CallsEndPoll = std::chrono::milliseconds(5);

void WaitForCallsUnderWay(std::chrono::steady_clock::time_point until) {
    while (g_callsUnderWay.load() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(CallsEndPoll);
}

void CloseTheGate() {
    g_processEnding = true;
    const auto until = std::chrono::steady_clock::now() + CallsEndWait;
    WaitForCallsUnderWay(until);
    g_closingRefused = true;
    // A close admitted just before is let end: the client's end must not meet it under way.
    WaitForCallsUnderWay(until);
}

// The table of one loaded library, or an error naming the first function it lacks.
std::unique_ptr<ClientApi> ResolveTable(std::unique_ptr<os::DynamicLibrary> library) {
    auto api = std::make_unique<ClientApi>();
#define TAV_IB_RESOLVE(f)                                                                \
    api->f = reinterpret_cast<decltype(&::f)>(library->Symbol(#f));                     \
    if (api->f == nullptr) throw ClientLibraryError(library->Name() + " lacks " #f);
    TAV_IB_FUNCTIONS(TAV_IB_RESOLVE)
#undef TAV_IB_RESOLVE
    api->fb_interpret = reinterpret_cast<decltype(&::fb_interpret)>(library->Symbol("fb_interpret"));
    api->isc_interprete = reinterpret_cast<InterpreteFunction>(library->Symbol("isc_interprete"));
    // Firebird 2.5 and later; InterBase's client cannot stop a running statement.
    api->fb_cancel_operation = reinterpret_cast<decltype(&::fb_cancel_operation)>(library->Symbol("fb_cancel_operation"));
    if (api->fb_interpret == nullptr && api->isc_interprete == nullptr)
        throw ClientLibraryError(library->Name() + " lacks fb_interpret and isc_interprete");
    // Only Firebird's client has fb_interpret; InterBase counts its versions otherwise.
    auto major = reinterpret_cast<decltype(&::isc_get_client_major_version)>(library->Symbol("isc_get_client_major_version"));
    auto minor = reinterpret_cast<decltype(&::isc_get_client_minor_version)>(library->Symbol("isc_get_client_minor_version"));
    if (api->fb_interpret != nullptr && major != nullptr && minor != nullptr) {
        const int m = major();
        api->utf8FileNames = m > 2 || (m == 2 && minor() >= 5);
    }
    api->library = std::move(library);
    return api;
}

// The first candidate that loads and has every function; a library that loads but lacks one
// (an old gds32.dll beside a newer fbclient.dll) gives way to the next name. The error names
// the files looked for, not the name the profile asks by (gds32.dll is no file on Linux).
std::unique_ptr<ClientApi> LoadFirstComplete(const std::vector<std::string>& candidates) {
    std::string reasons;
    for (const std::string& name : candidates) {
        try {
            return ResolveTable(std::make_unique<os::DynamicLibrary>(name));
        } catch (const Error& e) {
            reasons += reasons.empty() ? "" : "; ";
            reasons += e.what();
        }
    }
    std::string names;
    for (const std::string& name : candidates) names += (names.empty() ? "" : " or ") + name;
    throw ClientLibraryError("The database client library " + names + " could not be loaded (" + reasons + ")");
}

}  // namespace

// A client library stays loaded for the life of the process: unloading the Firebird client
// while its own threads are still winding down is not safe. The databases of a search are
// asked from several threads, and hosts may search from several of their own: the table is
// looked up and filled under one lock, and a library is loaded once.
std::shared_ptr<const ClientApi> LoadClient(const std::string& vendorLib) {
    // Also when this library is unloaded or the process ends: a thread may still wait in the
    // client then, and the client's own threads may still run.
    struct Loaded {
        std::mutex lock;
        std::map<std::string, std::shared_ptr<const ClientApi>> apis;
        ~Loaded() {
            for (auto& entry : apis) entry.second->library->Keep();
        }
    };
    static Loaded loaded;
    const std::lock_guard<std::mutex> hold(loaded.lock);
    if (auto it = loaded.apis.find(vendorLib); it != loaded.apis.end()) return it->second;
    std::shared_ptr<const ClientApi> api = LoadFirstComplete(ClientLibraryCandidates(vendorLib));
    // Registered after the client's own, so it runs before them.
    static std::once_flag gateAtEnd;
    std::call_once(gateAtEnd, [] { AtProcessEnd(&CloseTheGate); });
    loaded.apis.emplace(vendorLib, api);
    return api;
}

// Counted first and checked after, so that the end either sees the call or the call sees the end.
ClientCall::ClientCall(Kind kind) noexcept : admitted_(true) {
    ++g_callsUnderWay;
    if (g_processEnding.load() && (kind == work || g_closingRefused.load())) {
        --g_callsUnderWay;
        admitted_ = false;
    }
}

ClientCall::~ClientCall() {
    if (admitted_) --g_callsUnderWay;
}

void RaiseRefused(const char* function, std::string_view sql) {
    throw ServerError("The process is ending: the database connection is closed", std::string(sql), -902, function,
                      true);
}

bool ConnectionLost(const ISC_STATUS* status) {
    static constexpr ISC_STATUS lost[] = {isc_network_error, isc_net_read_err,  isc_net_write_err,
                                          isc_conn_lost,     isc_lost_db_connection, isc_shutdown,
                                          isc_att_shutdown};
    // The vector is a list of clusters: a kind, then its value (two for a counted string).
    const ISC_STATUS* end = status + ISC_STATUS_LENGTH - 1;
    for (const ISC_STATUS* p = status; p < end && *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        if (kind == isc_arg_gds && std::find(std::begin(lost), std::end(lost), *p) != std::end(lost)) return true;
        p += kind == isc_arg_cstring ? 2 : 1;
    }
    return false;
}

std::string Interpret(const ClientApi& api, const ISC_STATUS* status) {
    std::string text;
    char line[InterpreteBufferBytes];
    auto add = [&] {
        line[sizeof line - 1] = '\0';
        if (!text.empty()) text += '\n';
        text += line;
    };
    if (api.fb_interpret != nullptr) {
        const ISC_STATUS* p = status;
        while (api.fb_interpret(line, sizeof line, &p) > 0) add();
    } else {
        // The older call wants a pointer it may move; the vector itself is not written.
        auto* p = const_cast<ISC_STATUS*>(status);
        while (api.isc_interprete(line, &p) > 0) add();
    }
    return text.empty() ? std::string("Unknown database error") : text;
}

}  // namespace detail

using namespace detail;

void BeforeTheClientEnds(void (*closeAll)()) { AtProcessEnd(closeAll); }

std::string RequireClientLibrary(const std::string& vendorLib) { return LoadClient(vendorLib)->library->Name(); }

testing::ResolvedClient testing::ResolveClient(const std::vector<std::string>& candidates,
                                               const std::vector<std::intptr_t>& status) {
    const std::unique_ptr<ClientApi> api = LoadFirstComplete(candidates);
    std::vector<ISC_STATUS> vector(status.begin(), status.end());
    vector.resize(std::max<std::size_t>(vector.size(), ISC_STATUS_LENGTH), 0);
    return {api->library->Name(), api->fb_interpret == nullptr, Interpret(*api, vector.data()), api->utf8FileNames};
}

}  // namespace tav::sqlclient
