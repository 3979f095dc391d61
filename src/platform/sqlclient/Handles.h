#pragma once
// Inside the SQL client only: the owners of the client's handles.
#include "platform/UniqueHandle.h"
#include "platform/sqlclient/ClientApi.h"

namespace tav::sqlclient::detail {

// A client handle is released through the loaded client's own function, so its traits carry
// the client's table; the kind says which function.
template <class Kind>
struct ClientHandleTraits {
    using pointer = FB_API_HANDLE;
    static constexpr pointer Invalid() noexcept { return FB_API_HANDLE{}; }
    const ClientApi* api = nullptr;
    void Close(pointer h) const noexcept {
        if (api == nullptr) return;
        const ClientCall pass(ClientCall::closing);
        if (!pass.Admitted()) return;
        ISC_STATUS_ARRAY status{};
        Kind::Close(*api, status, &h);
    }
};

// One owner for every kind of client handle, made with the table that releases it.
template <class Kind>
class IbHandle : public UniqueHandle<ClientHandleTraits<Kind>> {
public:
    IbHandle() = default;
    explicit IbHandle(const ClientApi* api) : UniqueHandle<ClientHandleTraits<Kind>>(FB_API_HANDLE{}, {api}) {}
    void SetApi(const ClientApi* api) { this->traits().api = api; }
};

struct AttachmentKind {
    static void Close(const ClientApi& a, ISC_STATUS* s, FB_API_HANDLE* h) { a.isc_detach_database(s, h); }
};
// A transaction nobody committed is rolled back.
struct TransactionKind {
    static void Close(const ClientApi& a, ISC_STATUS* s, FB_API_HANDLE* h) { a.isc_rollback_transaction(s, h); }
};
struct StatementKind {
    static void Close(const ClientApi& a, ISC_STATUS* s, FB_API_HANDLE* h) { a.isc_dsql_free_statement(s, h, DSQL_drop); }
};
struct BlobKind {
    static void Close(const ClientApi& a, ISC_STATUS* s, FB_API_HANDLE* h) { a.isc_close_blob(s, h); }
};
using AttachmentHandle = IbHandle<AttachmentKind>;
using TransactionHandle = IbHandle<TransactionKind>;
using StatementHandle = IbHandle<StatementKind>;
using BlobHandle = IbHandle<BlobKind>;

}  // namespace tav::sqlclient::detail
