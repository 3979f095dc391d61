#pragma once
// Inside the SQL client only: the owners of the client's handles.
#include <utility>

#include "platform/sqlclient/ClientApi.h"

namespace tav::sqlclient::detail {

// One move-only owner for every kind of client handle; the kind says how it is released.
template <class Kind>
class IbHandle {
public:
    IbHandle() = default;
    explicit IbHandle(const ClientApi* api) : api_(api) {}
    ~IbHandle() { reset(); }
    IbHandle(IbHandle&& o) noexcept : api_(o.api_), h_(std::exchange(o.h_, FB_API_HANDLE{})) {}
    IbHandle& operator=(IbHandle&& o) noexcept {
        if (this != &o) {
            reset();
            api_ = o.api_;
            h_ = std::exchange(o.h_, FB_API_HANDLE{});
        }
        return *this;
    }
    IbHandle(const IbHandle&) = delete;
    IbHandle& operator=(const IbHandle&) = delete;

    FB_API_HANDLE* put() {
        reset();
        return &h_;
    }
    FB_API_HANDLE* slot() { return &h_; }
    explicit operator bool() const { return h_ != FB_API_HANDLE{}; }
    void reset() noexcept {
        if (h_ != FB_API_HANDLE{} && api_ != nullptr) {
            ISC_STATUS_ARRAY status{};
            Kind::Close(*api_, status, &h_);
        }
        h_ = FB_API_HANDLE{};
    }
    void SetApi(const ClientApi* api) { api_ = api; }
    // The client has already released it (a dropped database).
    void forget() { h_ = FB_API_HANDLE{}; }

private:
    const ClientApi* api_ = nullptr;
    FB_API_HANDLE h_{};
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
