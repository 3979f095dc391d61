#pragma once
// Inside the SQL client only (it brings in the vendor's ibase.h): the client's function table,
// its loading, and Invoke, the one way every client call is made and checked.
#include <ibase.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/os/DynamicLibrary.h"

namespace tav::sqlclient::detail {

#define TAV_IB_FUNCTIONS(X)                                                                   \
    X(isc_attach_database) X(isc_detach_database) X(isc_start_multiple)                      \
    X(isc_commit_transaction) X(isc_commit_retaining) X(isc_rollback_transaction)            \
    X(isc_rollback_retaining) X(isc_dsql_allocate_statement) X(isc_dsql_prepare)             \
    X(isc_dsql_describe)                                                                     \
    X(isc_dsql_describe_bind) X(isc_dsql_execute) X(isc_dsql_execute2) X(isc_dsql_fetch)     \
    X(isc_dsql_free_statement) X(isc_dsql_execute_immediate) X(isc_dsql_sql_info)            \
    X(isc_open_blob2) X(isc_create_blob2) X(isc_get_segment) X(isc_put_segment)              \
    X(isc_close_blob) X(isc_cancel_blob) X(isc_sqlcode) X(isc_vax_integer)                   \
    X(isc_decode_sql_date) X(isc_decode_sql_time) X(isc_decode_timestamp)

// InterBase's own client has only the older isc_interprete: it takes a buffer without a size
// and advances the status pointer itself. The header marks it deprecated, so its type is ours.
using InterpreteFunction = ISC_LONG(ISC_EXPORT*)(ISC_SCHAR*, ISC_STATUS**);

// decltype keeps the declared calling convention (ISC_EXPORT is __stdcall on Windows).
struct ClientApi {
#define TAV_IB_MEMBER(f) decltype(&::f) f = nullptr;
    TAV_IB_FUNCTIONS(TAV_IB_MEMBER)
#undef TAV_IB_MEMBER
    decltype(&::fb_interpret) fb_interpret = nullptr;
    InterpreteFunction isc_interprete = nullptr;
    decltype(&::fb_cancel_operation) fb_cancel_operation = nullptr;  // may be missing
    // Firebird 2.5 and later take a database file name in UTF-8 when the DPB says so.
    bool utf8FileNames = false;
    std::unique_ptr<os::DynamicLibrary> library;
};

// The table of the client that stands for a VendorLib name, loaded once per process.
std::shared_ptr<const ClientApi> LoadClient(const std::string& vendorLib);

// The text of a status vector through the table's message call.
std::string Interpret(const ClientApi& api, const ISC_STATUS* status);

inline bool Failed(const ISC_STATUS* status) { return status[0] == 1 && status[1] != 0; }

// Every call that may reach the server passes here while it is under way. When the process ends
// the gate closes before the client's own exit handler runs (fb_shutdown): a call that would start
// work is refused from then on as if its connection were lost, the closing of what is open still
// goes through, and the end waits briefly for the calls under way, so that no thread of ours is
// inside the client while it is finalised and nothing of ours is left open for it to close. Past
// that wait every call is refused.
class ClientCall {
public:
    enum Kind { work, closing };
    explicit ClientCall(Kind kind = work) noexcept;
    ~ClientCall();
    ClientCall(const ClientCall&) = delete;
    ClientCall& operator=(const ClientCall&) = delete;
    bool Admitted() const noexcept { return admitted_; }

private:
    bool admitted_;
};

// The error of a refused call.
[[noreturn]] void RaiseRefused(const char* function, std::string_view sql);

// Whether a failed call's status says the attachment itself is gone (a network error, a server
// shut down or restarted, an attachment ended by the server), from its codes, not its text.
bool ConnectionLost(const ISC_STATUS* status);

// The one way into the client: runs the call with a fresh status vector and raises the
// server's text (with the failing statement and the function's name) when it reports an error.
// Codes in `accepted` are answers, not errors (the end of a blob, a partial segment); the code
// is returned. Called through TAV_IB_CALL, which names the function once.
template <class Call>
ISC_STATUS Invoke(const ClientApi& api, const char* function, std::string_view sql, Call&& call,
                  std::initializer_list<ISC_STATUS> accepted = {}) {
    ISC_STATUS_ARRAY status{};
    const ClientCall pass;
    if (!pass.Admitted()) RaiseRefused(function, sql);
    ISC_STATUS rc = call(status);
    if (Failed(status)) {
        for (ISC_STATUS a : accepted)
            if (status[1] == a) return a;
        throw ServerError(Interpret(api, status), std::string(sql), api.isc_sqlcode(status), function,
                          ConnectionLost(status), status[1] == isc_cancelled);
    }
    return rc;
}

// TAV_IB_CALL(api, sql, isc_function, arguments...): the function of the client table `api`
// called with a status vector and the arguments; `sql` is the statement shown with an error
// (empty where the call's text must not be shown: it may hold a password).
#define TAV_IB_CALL(api, sql, function, ...)                                                      \
    ::tav::sqlclient::detail::Invoke((api), #function, (sql),                                    \
                                     [&](ISC_STATUS* status_) { return (api).function(status_, __VA_ARGS__); })
// The same, with codes that are answers rather than errors.
#define TAV_IB_CALL_ACCEPTING(accepted, api, sql, function, ...)                                  \
    ::tav::sqlclient::detail::Invoke(                                                            \
        (api), #function, (sql), [&](ISC_STATUS* status_) { return (api).function(status_, __VA_ARGS__); }, accepted)

}  // namespace tav::sqlclient::detail
