// The SQL client over the InterBase/Firebird C API. The client library is loaded at run time;
// every isc_* function is resolved once into one table and called through one checker.
#include <ibase.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <cstring>
#include <list>
#include <map>

#include "platform/Error.h"
#include "platform/data/Text.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/sqlclient/ClientLibrary.h"
#include "platform/sqlclient/ClientLibraryTesting.h"
#include "platform/sqlclient/SqlClient.h"

namespace tav::sqlclient {

namespace {

#define TAV_IB_FUNCTIONS(X)                                                                   \
    X(isc_attach_database) X(isc_detach_database) X(isc_drop_database) X(isc_start_multiple) \
    X(isc_commit_transaction) X(isc_commit_retaining) X(isc_rollback_transaction)            \
    X(isc_dsql_allocate_statement) X(isc_dsql_prepare) X(isc_dsql_describe)                  \
    X(isc_dsql_describe_bind) X(isc_dsql_execute) X(isc_dsql_execute2) X(isc_dsql_fetch)     \
    X(isc_dsql_free_statement) X(isc_dsql_execute_immediate) X(isc_dsql_sql_info)            \
    X(isc_open_blob2) X(isc_create_blob2) X(isc_get_segment) X(isc_put_segment)              \
    X(isc_close_blob) X(isc_cancel_blob) X(isc_sqlcode) X(isc_vax_integer)                   \
    X(isc_decode_sql_date) X(isc_decode_sql_time) X(isc_decode_timestamp)

// InterBase's own client has only the older isc_interprete: it takes a buffer without a size
// and advances the status pointer itself. The header marks it deprecated, so its type is ours.
using InterpreteFunction = ISC_LONG(ISC_EXPORT*)(ISC_SCHAR*, ISC_STATUS**);
constexpr std::size_t InterpreteBufferBytes = 1024;  // the API asks for at least 512

// decltype keeps the declared calling convention (ISC_EXPORT is __stdcall on Windows).
struct ClientApi {
#define TAV_IB_MEMBER(f) decltype(&::f) f = nullptr;
    TAV_IB_FUNCTIONS(TAV_IB_MEMBER)
#undef TAV_IB_MEMBER
    decltype(&::fb_interpret) fb_interpret = nullptr;
    InterpreteFunction isc_interprete = nullptr;
    std::unique_ptr<os::DynamicLibrary> library;
};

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
    if (api->fb_interpret == nullptr && api->isc_interprete == nullptr)
        throw ClientLibraryError(library->Name() + " lacks fb_interpret and isc_interprete");
    api->library = std::move(library);
    return api;
}

// The first candidate that loads and has every function; a library that loads but lacks one
// (an old gds32.dll beside a newer fbclient.dll) gives way to the next name.
std::unique_ptr<ClientApi> LoadFirstComplete(const std::vector<std::string>& candidates, const std::string& shownName) {
    std::string reasons;
    for (const std::string& name : candidates) {
        try {
            return ResolveTable(std::make_unique<os::DynamicLibrary>(name));
        } catch (const Error& e) {
            reasons += reasons.empty() ? "" : "; ";
            reasons += e.what();
        }
    }
    throw ClientLibraryError("The database client library " + shownName + " could not be loaded (" + reasons + ")");
}

// A client library stays loaded for the life of the process: unloading the Firebird client
// while its own threads are still winding down is not safe. Callers are on the host's one
// calling thread, so the table takes no lock.
std::shared_ptr<const ClientApi> LoadClient(const std::string& vendorLib) {
    static std::map<std::string, std::shared_ptr<const ClientApi>> loaded;
    if (auto it = loaded.find(vendorLib); it != loaded.end()) return it->second;
    std::shared_ptr<const ClientApi> api = LoadFirstComplete(ClientLibraryCandidates(vendorLib), vendorLib);
    loaded.emplace(vendorLib, api);
    return api;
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

bool Failed(const ISC_STATUS* status) { return status[0] == 1 && status[1] != 0; }

// The one way into the client: runs the call with a fresh status vector and raises the
// server's text (with the failing statement) when it reports an error. Codes in `accepted` are
// answers, not errors (the end of a blob, a partial segment); the code is returned.
template <class Call>
ISC_STATUS Invoke(const ClientApi& api, std::string_view sql, Call&& call,
                  std::initializer_list<ISC_STATUS> accepted = {}) {
    ISC_STATUS_ARRAY status{};
    ISC_STATUS rc = call(status);
    if (Failed(status)) {
        for (ISC_STATUS a : accepted)
            if (status[1] == a) return a;
        throw ServerError(Interpret(api, status), std::string(sql), api.isc_sqlcode(status));
    }
    return rc;
}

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

// The layout the client expects for each database of isc_start_multiple.
struct TransactionBlock {
    FB_API_HANDLE* database;
    long tpbLength;
    const char* tpb;
};

bool IsTrue(const std::string& v) { return text::SameTextAscii(v, "True"); }

void AppendDpb(std::string& dpb, char tag, std::string_view value, const char* what) {
    if (value.size() > 255) throw Error(std::string("The connection's ") + what + " is too long");
    dpb += tag;
    dpb += static_cast<char>(value.size());
    dpb.append(value);
}

std::string Pad2(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}
std::string DateText(const tm& t) {
    char b[32];
    std::snprintf(b, sizeof b, "%02d.%02d.%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    return b;
}
std::string TimeText(const tm& t) { return Pad2(t.tm_hour) + ":" + Pad2(t.tm_min) + ":" + Pad2(t.tm_sec); }

std::string ScaledText(std::int64_t v, int scale) {
    if (scale >= 0) {
        std::string s = std::to_string(v);
        if (v != 0) s.append(static_cast<std::size_t>(scale), '0');
        return s;
    }
    const bool negative = v < 0;
    // Through unsigned so the most negative value has a magnitude.
    std::uint64_t mag = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string digits = std::to_string(mag);
    const std::size_t places = static_cast<std::size_t>(-scale);
    if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
    digits.insert(digits.size() - places, 1, '.');
    return negative ? "-" + digits : digits;
}

constexpr std::size_t MaxColumnBytes = 65535;
constexpr std::size_t MaxBlobBytes = 256u * 1024u * 1024u;
constexpr int MaxColumns = 4096;

}  // namespace

namespace detail {

struct Session {
    std::shared_ptr<const ClientApi> api;
    AttachmentHandle db;
    // The connection's own transaction for statements outside an explicit one.
    TransactionHandle own;
    std::uint64_t ownSerial = 0;
    // A list: cursors find their transaction by serial, and starting or ending another one
    // must not move a handle under a call that is using it.
    struct Explicit {
        std::int32_t id;
        std::uint64_t serial;
        TransactionHandle handle;
    };
    std::list<Explicit> explicitTransactions;
    std::uint64_t lastSerial = 0;
    std::vector<ConnectionClient*> clients;
    int dialect = 3;
    bool commitRetain = false;
    bool trimChar = false;
    std::string tpb;

    const ClientApi& Api() const { return *api; }
    bool Connected() const { return api && static_cast<bool>(db); }
    void RequireConnected() const {
        if (!Connected()) throw Error("The database connection is not open");
    }

    TransactionHandle StartTransaction() {
        RequireConnected();
        TransactionHandle tr(api.get());
        TransactionBlock block{db.slot(), static_cast<long>(tpb.size()), tpb.data()};
        Invoke(Api(), {}, [&](ISC_STATUS* s) { return Api().isc_start_multiple(s, tr.put(), 1, &block); });
        return tr;
    }
    void Commit(TransactionHandle& tr) {
        if (!tr) return;
        if (commitRetain) {
            Invoke(Api(), {}, [&](ISC_STATUS* s) { return Api().isc_commit_retaining(s, tr.slot()); });
        } else {
            Invoke(Api(), {}, [&](ISC_STATUS* s) { return Api().isc_commit_transaction(s, tr.slot()); });
        }
    }
    void Rollback(TransactionHandle& tr) {
        if (!tr) return;
        Invoke(Api(), {}, [&](ISC_STATUS* s) { return Api().isc_rollback_transaction(s, tr.slot()); });
    }
    bool InExplicit() const { return !explicitTransactions.empty(); }
    struct TransactionRef {
        FB_API_HANDLE* handle;
        std::uint64_t serial;  // never reused, so an ended transaction is never found again
    };
    // The latest explicit transaction, or the connection's own one, started when needed.
    TransactionRef Current() {
        if (InExplicit()) return {explicitTransactions.back().handle.slot(), explicitTransactions.back().serial};
        if (!own) {
            own = StartTransaction();
            ownSerial = ++lastSerial;
        }
        return {own.slot(), ownSerial};
    }
    // The transaction of that serial while it is still active, otherwise nullptr.
    FB_API_HANDLE* Find(std::uint64_t serial) {
        if (serial == 0) return nullptr;
        if (own && serial == ownSerial) return own.slot();
        for (auto& t : explicitTransactions)
            if (t.serial == serial) return t.handle ? t.handle.slot() : nullptr;
        return nullptr;
    }
};

ConnectionClient::~ConnectionClient() { Attach(nullptr); }

void ConnectionClient::Attach(TSQLConnection* connection) {
    if (connection_ == connection) return;
    if (connection_ != nullptr) {
        auto& list = connection_->s_->clients;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    connection_ = connection;
    if (connection_ != nullptr) connection_->s_->clients.push_back(this);
}

}  // namespace detail

using detail::Session;

// A prepared statement with its described columns and the buffers they are fetched into.
class Cursor {
public:
    Cursor(TSQLConnection& connection, std::string serverSql, std::string shownSql)
        : s_(connection.session()), sql_(std::move(serverSql)), shown_(std::move(shownSql)) {
        s_.RequireConnected();
        const ClientApi& api = s_.Api();
        stmt_.SetApi(&api);
        Invoke(api, shown_, [&](ISC_STATUS* s) { return api.isc_dsql_allocate_statement(s, s_.db.slot(), stmt_.put()); });
        FB_API_HANDLE* tr = s_.Current().handle;
        const unsigned short dialect = static_cast<unsigned short>(s_.dialect);
        Invoke(api, shown_, [&](ISC_STATUS* s) {
            return api.isc_dsql_prepare(s, tr, stmt_.slot(), 0, sql_.c_str(), dialect, nullptr);
        });
        ReadStatementType();
        Describe(out_, outStore_, false);
        Describe(in_, inStore_, true);
        AllocateColumns();
    }
    ~Cursor() = default;

    int ColumnCount() const { return out_->sqld; }
    int InputCount() const { return in_->sqld; }
    bool IsSelect() const { return type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd; }
    bool IsProcedure() const { return type_ == isc_info_sql_stmt_exec_procedure; }

    std::string ColumnName(int i) const {
        const XSQLVAR& v = out_->sqlvar[i];
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max<short>(v.aliasname_length, 0)),
                                                    sizeof v.aliasname);
        if (n > 0) return std::string(v.aliasname, n);
        const std::size_t m = std::min<std::size_t>(static_cast<std::size_t>(std::max<short>(v.sqlname_length, 0)),
                                                    sizeof v.sqlname);
        return std::string(v.sqlname, m);
    }

    TFieldType ColumnType(int i) const {
        const XSQLVAR& v = out_->sqlvar[i];
        switch (v.sqltype & ~1) {
            case SQL_TEXT: return TFieldType::ftFixedChar;
            case SQL_VARYING: return TFieldType::ftString;
            case SQL_SHORT: return v.sqlscale < 0 ? TFieldType::ftBCD : TFieldType::ftSmallint;
            case SQL_LONG: return v.sqlscale < 0 ? TFieldType::ftBCD : TFieldType::ftInteger;
            case SQL_INT64: return v.sqlscale < 0 ? TFieldType::ftBCD : TFieldType::ftLargeint;
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_D_FLOAT: return TFieldType::ftFloat;
            case SQL_TYPE_DATE: return TFieldType::ftDate;
            case SQL_TYPE_TIME: return TFieldType::ftTime;
            case SQL_TIMESTAMP: return TFieldType::ftDateTime;
            case SQL_BLOB: return v.sqlsubtype == 1 ? TFieldType::ftMemo : TFieldType::ftBlob;
            default: return TFieldType::ftUnknown;
        }
    }

    // Binds the values in marker order and runs the statement; a select leaves its cursor
    // open for Fetch, a procedure call leaves its output row in the column buffers.
    void Execute(const std::vector<const TParam*>& values) {
        const ClientApi& api = s_.Api();
        cached_.clear();
        hasRow_ = false;
        Bind(values);
        const bool ownShort = !IsSelect() && !s_.InExplicit();
        TransactionHandle shortTr;
        FB_API_HANDLE* tr;
        readSerial_ = 0;
        if (ownShort) {
            // A change outside an explicit transaction is committed at once, in its own
            // transaction, so open cursors of the connection's own transaction stay open.
            shortTr = s_.StartTransaction();
            tr = shortTr.slot();
        } else {
            const Session::TransactionRef current = s_.Current();
            tr = current.handle;
            readSerial_ = current.serial;
        }
        BindBlobs(values, tr);
        if (IsProcedure() && ColumnCount() > 0) {
            Invoke(api, shown_, [&](ISC_STATUS* s) {
                return api.isc_dsql_execute2(s, tr, stmt_.slot(), SQLDA_VERSION1, in_, out_);
            });
            hasRow_ = true;
        } else {
            Invoke(api, shown_, [&](ISC_STATUS* s) { return api.isc_dsql_execute(s, tr, stmt_.slot(), SQLDA_VERSION1, in_); });
        }
        open_ = IsSelect();
        if (ownShort) {
            // Blobs of the output row must be read before the transaction ends.
            if (hasRow_) {
                shortTr_ = tr;
                struct Forget {
                    FB_API_HANDLE*& slot;
                    ~Forget() { slot = nullptr; }
                } forget{shortTr_};
                CacheRow();
            }
            s_.Commit(shortTr);
        }
    }

    // Next row into the buffers; false at the end (the cursor is then closed).
    bool Fetch() {
        if (!open_) return false;
        if (s_.Find(readSerial_) == nullptr) {
            // The server closed the cursor with its transaction; its blobs cannot be read.
            open_ = false;
            throw Error(EndedTransaction);
        }
        const ClientApi& api = s_.Api();
        ISC_STATUS rc = Invoke(api, shown_, [&](ISC_STATUS* s) { return api.isc_dsql_fetch(s, stmt_.slot(), SQLDA_VERSION1, out_); });
        if (rc == 100) {
            CloseCursor();
            hasRow_ = false;
            return false;
        }
        hasRow_ = true;
        cached_.clear();
        return true;
    }

    void CloseCursor() {
        if (!open_) return;
        open_ = false;
        ISC_STATUS_ARRAY status{};
        s_.Api().isc_dsql_free_statement(status, stmt_.slot(), DSQL_close);
    }

    bool IsNull(int i) const {
        const XSQLVAR& v = out_->sqlvar[i];
        return (v.sqltype & 1) && *v.sqlind < 0;
    }

    std::optional<std::string> Text(int i) {
        if (!cached_.empty()) return cached_[static_cast<std::size_t>(i)];
        if (IsNull(i)) return std::nullopt;
        return ReadText(i);
    }

    Variant Value(int i) {
        auto text = Text(i);
        if (!text) return std::monostate{};
        const XSQLVAR& v = out_->sqlvar[i];
        switch (v.sqltype & ~1) {
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64:
                if (v.sqlscale == 0) return static_cast<std::int64_t>(std::stoll(*text));
                return *text;
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_D_FLOAT: return std::stod(*text);
            default: return *text;
        }
    }

    void SetTrimChar(bool on) { trim_ = on; }

private:
    void ReadStatementType() {
        const ClientApi& api = s_.Api();
        const char item = isc_info_sql_stmt_type;
        char buf[16]{};
        Invoke(api, shown_, [&](ISC_STATUS* s) {
            return api.isc_dsql_sql_info(s, stmt_.slot(), 1, &item, sizeof buf, buf);
        });
        if (buf[0] != isc_info_sql_stmt_type) throw Error("The server did not tell the statement type");
        const int len = static_cast<int>(api.isc_vax_integer(buf + 1, 2));
        if (len < 1 || len > 4 || 3 + len > static_cast<int>(sizeof buf)) throw Error("The server sent a malformed statement type");
        type_ = static_cast<int>(api.isc_vax_integer(buf + 3, static_cast<short>(len)));
    }

    static XSQLDA* Allocate(std::vector<std::max_align_t>& store, int n) {
        const std::size_t bytes = XSQLDA_LENGTH(n);
        store.assign((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t), std::max_align_t{});
        auto* da = reinterpret_cast<XSQLDA*>(store.data());
        da->version = SQLDA_VERSION1;
        da->sqln = static_cast<ISC_SHORT>(n);
        return da;
    }

    void Describe(XSQLDA*& da, std::vector<std::max_align_t>& store, bool input) {
        const ClientApi& api = s_.Api();
        da = Allocate(store, 1);
        auto describe = [&] {
            Invoke(api, shown_, [&](ISC_STATUS* s) {
                return input ? api.isc_dsql_describe_bind(s, stmt_.slot(), SQLDA_VERSION1, da)
                             : api.isc_dsql_describe(s, stmt_.slot(), SQLDA_VERSION1, da);
            });
        };
        describe();
        if (da->sqld < 0 || da->sqld > MaxColumns) throw Error("The server described an impossible number of columns");
        if (da->sqld > da->sqln) {
            da = Allocate(store, da->sqld);
            describe();
            if (da->sqld < 0 || da->sqld > da->sqln) throw Error("The server described an impossible number of columns");
        }
    }

    static std::size_t FixedSize(short type) {
        switch (type) {
            case SQL_SHORT: return sizeof(ISC_SHORT);
            case SQL_LONG: return sizeof(ISC_LONG);
            case SQL_FLOAT: return sizeof(float);
            case SQL_TYPE_DATE: return sizeof(ISC_DATE);
            case SQL_TYPE_TIME: return sizeof(ISC_TIME);
            case SQL_BOOLEAN: return 1;
            case SQL_INT64: return sizeof(ISC_INT64);
            case SQL_DOUBLE:
            case SQL_D_FLOAT: return sizeof(double);
            case SQL_TIMESTAMP: return sizeof(ISC_TIMESTAMP);
            case SQL_BLOB:
            case SQL_ARRAY: return sizeof(ISC_QUAD);
            default: return 0;
        }
    }

    void AllocateColumns() {
        const int n = out_->sqld;
        columns_.assign(static_cast<std::size_t>(n), {});
        indicators_.assign(static_cast<std::size_t>(n), 0);
        for (int i = 0; i < n; ++i) {
            XSQLVAR& v = out_->sqlvar[i];
            const short type = static_cast<short>(v.sqltype & ~1);
            std::size_t size;
            if (type == SQL_TEXT || type == SQL_VARYING) {
                if (v.sqllen < 0 || static_cast<std::size_t>(v.sqllen) > MaxColumnBytes)
                    throw Error("The server described a text column of impossible length");
                size = static_cast<std::size_t>(v.sqllen) + (type == SQL_VARYING ? sizeof(ISC_SHORT) : 0);
            } else {
                size = FixedSize(type);
                if (size == 0) throw Error("Unsupported column type " + std::to_string(type) + " in " + ColumnName(i));
                if (static_cast<std::size_t>(v.sqllen) != size) throw Error("The server described column " + ColumnName(i) + " with a wrong length");
            }
            columns_[static_cast<std::size_t>(i)].assign(std::max<std::size_t>(size, 1) + sizeof(double), 0);
            v.sqldata = reinterpret_cast<ISC_SCHAR*>(AlignedData(columns_[static_cast<std::size_t>(i)]));
            v.sqlind = &indicators_[static_cast<std::size_t>(i)];
            v.sqltype = static_cast<ISC_SHORT>(type | 1);
        }
    }

    static char* AlignedData(std::vector<char>& buffer) {
        auto p = reinterpret_cast<std::uintptr_t>(buffer.data());
        const std::uintptr_t a = alignof(double);
        return buffer.data() + ((a - p % a) % a);
    }

    std::string ReadText(int i) {
        const XSQLVAR& v = out_->sqlvar[i];
        const char* d = v.sqldata;
        const short type = static_cast<short>(v.sqltype & ~1);
        switch (type) {
            case SQL_TEXT: {
                const std::string_view t(d, static_cast<std::size_t>(v.sqllen));
                return std::string(trim_ ? text::TrimRight(t) : t);
            }
            case SQL_VARYING: {
                ISC_SHORT len;
                std::memcpy(&len, d, sizeof len);
                if (len < 0 || len > v.sqllen) throw Error("The server sent a text longer than its column " + ColumnName(i));
                return std::string(d + sizeof len, static_cast<std::size_t>(len));
            }
            case SQL_SHORT: {
                ISC_SHORT x;
                std::memcpy(&x, d, sizeof x);
                return ScaledText(x, v.sqlscale);
            }
            case SQL_LONG: {
                ISC_LONG x;
                std::memcpy(&x, d, sizeof x);
                return ScaledText(x, v.sqlscale);
            }
            case SQL_INT64: {
                ISC_INT64 x;
                std::memcpy(&x, d, sizeof x);
                return ScaledText(x, v.sqlscale);
            }
            case SQL_FLOAT: {
                float x;
                std::memcpy(&x, d, sizeof x);
                char b[40];
                std::snprintf(b, sizeof b, "%.7g", static_cast<double>(x));
                return b;
            }
            case SQL_DOUBLE:
            case SQL_D_FLOAT: {
                double x;
                std::memcpy(&x, d, sizeof x);
                char b[40];
                std::snprintf(b, sizeof b, "%.15g", x);
                return b;
            }
            case SQL_TYPE_DATE: {
                ISC_DATE x;
                std::memcpy(&x, d, sizeof x);
                tm t{};
                s_.Api().isc_decode_sql_date(&x, &t);
                return DateText(t);
            }
            case SQL_TYPE_TIME: {
                ISC_TIME x;
                std::memcpy(&x, d, sizeof x);
                tm t{};
                s_.Api().isc_decode_sql_time(&x, &t);
                return TimeText(t);
            }
            case SQL_TIMESTAMP: {
                ISC_TIMESTAMP x;
                std::memcpy(&x, d, sizeof x);
                tm t{};
                s_.Api().isc_decode_timestamp(&x, &t);
                return DateText(t) + " " + TimeText(t);
            }
            case SQL_BOOLEAN: return d[0] ? "True" : "False";
            case SQL_BLOB: {
                ISC_QUAD id;
                std::memcpy(&id, d, sizeof id);
                return ReadBlob(id);
            }
            default: throw Error("Unsupported column type in " + ColumnName(i));
        }
    }

    std::string ReadBlob(ISC_QUAD id) {
        const ClientApi& api = s_.Api();
        BlobHandle blob(&api);
        FB_API_HANDLE* tr = shortTr_ != nullptr ? shortTr_ : s_.Find(readSerial_);
        if (tr == nullptr) throw Error(EndedTransaction);
        Invoke(api, shown_, [&](ISC_STATUS* s) { return api.isc_open_blob2(s, s_.db.slot(), tr, blob.put(), &id, 0, nullptr); });
        std::string bytes;
        char chunk[32768];
        for (;;) {
            unsigned short got = 0;
            const ISC_STATUS rc = Invoke(
                api, shown_, [&](ISC_STATUS* s) { return api.isc_get_segment(s, blob.slot(), &got, sizeof chunk, chunk); },
                {isc_segstr_eof, isc_segment});
            if (rc == isc_segstr_eof) break;
            if (got > sizeof chunk) throw Error("The server sent a blob segment longer than asked for");
            if (bytes.size() + got > MaxBlobBytes) throw Error("A blob value is too large");
            bytes.append(chunk, got);
        }
        return bytes;
    }

    void CacheRow() {
        cached_.clear();
        for (int i = 0; i < ColumnCount(); ++i) cached_.push_back(IsNull(i) ? std::nullopt : std::optional<std::string>(ReadText(i)));
    }

    void Bind(const std::vector<const TParam*>& values) {
        const int n = in_->sqld;
        if (static_cast<int>(values.size()) != n)
            throw Error("The statement takes " + std::to_string(n) + " parameters, " + std::to_string(values.size()) + " given");
        inputs_.assign(static_cast<std::size_t>(n), {});
        inIndicators_.assign(static_cast<std::size_t>(n), 0);
        for (int i = 0; i < n; ++i) {
            XSQLVAR& v = in_->sqlvar[i];
            auto& buf = inputs_[static_cast<std::size_t>(i)];
            short& ind = inIndicators_[static_cast<std::size_t>(i)];
            const TParam& p = *values[static_cast<std::size_t>(i)];
            const short described = static_cast<short>(v.sqltype & ~1);
            v.sqlind = &ind;
            if (p.IsNull()) {
                ind = -1;
                buf.assign(16, 0);
                v.sqldata = buf.data();
                v.sqltype = static_cast<ISC_SHORT>(described | 1);
                continue;
            }
            ind = 0;
            if (described == SQL_BLOB) {
                buf.assign(sizeof(ISC_QUAD) + sizeof(double), 0);  // filled by BindBlobs
                v.sqldata = AlignedData(buf);
                v.sqltype = SQL_BLOB | 1;
                continue;
            }
            if (const auto* i64 = std::get_if<std::int64_t>(&p.Value())) {
                buf.assign(sizeof(ISC_INT64) + sizeof(double), 0);
                v.sqldata = AlignedData(buf);
                std::memcpy(v.sqldata, i64, sizeof(ISC_INT64));
                v.sqltype = SQL_INT64 | 1;
                v.sqlscale = 0;
                v.sqllen = sizeof(ISC_INT64);
            } else if (const auto* dbl = std::get_if<double>(&p.Value())) {
                buf.assign(sizeof(double) * 2, 0);
                v.sqldata = AlignedData(buf);
                std::memcpy(v.sqldata, dbl, sizeof(double));
                v.sqltype = SQL_DOUBLE | 1;
                v.sqlscale = 0;
                v.sqllen = sizeof(double);
            } else {
                const std::string& text = std::get<std::string>(p.Value());
                if (text.size() > 32767) throw Error("The value of parameter " + p.Name() + " is too long");
                buf.assign(text.begin(), text.end());
                buf.push_back('\0');
                v.sqldata = buf.data();
                if (described != SQL_TEXT && described != SQL_VARYING) v.sqlsubtype = 0;
                v.sqltype = SQL_TEXT | 1;
                v.sqlscale = 0;
                v.sqllen = static_cast<ISC_SHORT>(text.size());
            }
        }
    }

    void BindBlobs(const std::vector<const TParam*>& values, FB_API_HANDLE* tr) {
        const ClientApi& api = s_.Api();
        for (int i = 0; i < in_->sqld; ++i) {
            XSQLVAR& v = in_->sqlvar[i];
            if ((v.sqltype & ~1) != SQL_BLOB || *v.sqlind < 0) continue;
            const std::string bytes = values[static_cast<std::size_t>(i)]->AsString();
            BlobHandle blob(&api);
            ISC_QUAD id{};
            Invoke(api, shown_, [&](ISC_STATUS* s) { return api.isc_create_blob2(s, s_.db.slot(), tr, blob.put(), &id, 0, nullptr); });
            for (std::size_t at = 0; at < bytes.size(); at += 32767) {
                const auto n = static_cast<unsigned short>(std::min<std::size_t>(32767, bytes.size() - at));
                Invoke(api, shown_, [&](ISC_STATUS* s) { return api.isc_put_segment(s, blob.slot(), n, bytes.data() + at); });
            }
            Invoke(api, shown_, [&](ISC_STATUS* s) { return api.isc_close_blob(s, blob.slot()); });
            std::memcpy(v.sqldata, &id, sizeof id);
        }
    }

    Session& s_;
    std::string sql_, shown_;
    StatementHandle stmt_;
    int type_ = 0;
    std::vector<std::max_align_t> outStore_, inStore_;
    XSQLDA* out_ = nullptr;
    XSQLDA* in_ = nullptr;
    std::vector<std::vector<char>> columns_, inputs_;
    std::vector<short> indicators_, inIndicators_;
    std::vector<std::optional<std::string>> cached_;
    static constexpr const char* EndedTransaction =
        "The transaction the statement ran in has ended; its rows can no longer be read";
    // The transaction the statement ran in, by serial: the handle's slot may be gone.
    std::uint64_t readSerial_ = 0;
    // The short transaction of a change, only while its output row is read.
    FB_API_HANDLE* shortTr_ = nullptr;
    bool open_ = false;
    bool hasRow_ = false;
    bool trim_ = false;
};

std::string RequireClientLibrary(const std::string& vendorLib) { return LoadClient(vendorLib)->library->Name(); }

testing::ResolvedClient testing::ResolveClient(const std::vector<std::string>& candidates,
                                               const std::vector<std::intptr_t>& status) {
    const std::unique_ptr<ClientApi> api = LoadFirstComplete(candidates, "under test");
    std::vector<ISC_STATUS> vector(status.begin(), status.end());
    vector.resize(std::max<std::size_t>(vector.size(), ISC_STATUS_LENGTH), 0);
    return {api->library->Name(), api->fb_interpret == nullptr, Interpret(*api, vector.data())};
}

// ---- TSQLConnection ----

TSQLConnection::TSQLConnection() : s_(std::make_unique<Session>()) {}

TSQLConnection::~TSQLConnection() {
    Close();
    for (auto* c : s_->clients) c->connection_ = nullptr;
}

detail::Session& TSQLConnection::session() { return *s_; }

int TSQLConnection::SQLDialect() const {
    const std::string d = Params.Value("SQLDialect");
    if (d == "1" || d == "2" || d == "3") return d[0] - '0';
    return 3;
}

namespace {
void ApplySettings(Session& s, const data::TStringList& p, int dialect) {
    s.dialect = dialect;
    s.commitRetain = IsTrue(p.Value("CommitRetain"));
    s.trimChar = IsTrue(p.Value("Trim Char"));
    const std::string wait = p.Value("WaitOnLocks");
    const std::string isolation = p.Value("Interbase TransIsolation");
    std::string tpb;
    tpb += static_cast<char>(isc_tpb_version3);
    tpb += static_cast<char>(isc_tpb_write);
    if (text::SameTextAscii(isolation, "RepeatableRead")) {
        tpb += static_cast<char>(isc_tpb_concurrency);
    } else {
        tpb += static_cast<char>(isc_tpb_read_committed);
        tpb += static_cast<char>(isc_tpb_rec_version);
    }
    tpb += static_cast<char>(wait.empty() || IsTrue(wait) ? isc_tpb_wait : isc_tpb_nowait);
    s.tpb = tpb;
}

std::string LocalOrRemote(const std::string& database) {
    // An empty server part names a file that the embedded engine opens.
    if (!database.empty() && database[0] == ':') return database.substr(1);
    return database;
}
}  // namespace

void TSQLConnection::Open() {
    if (Connected()) return;
    s_->api = LoadClient(VendorLib);
    const ClientApi& api = s_->Api();
    ApplySettings(*s_, Params, SQLDialect());
    const std::string database = LocalOrRemote(Params.Value("Database"));
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    AppendDpb(dpb, isc_dpb_user_name, Params.Value("User_Name"), "user name");
    AppendDpb(dpb, isc_dpb_password, Params.Value("Password"), "password");
    const std::string charset = Params.Value("ServerCharSet");
    if (!charset.empty()) AppendDpb(dpb, isc_dpb_lc_ctype, charset, "character set");
    const char dialect[] = {static_cast<char>(s_->dialect)};
    AppendDpb(dpb, isc_dpb_sql_dialect, std::string_view(dialect, 1), "dialect");
    // The client waits this long for the TCP connect and for the server's answer to its connect
    // packet; without it a server that accepts and never answers holds the caller for minutes.
    if (const std::string t = Params.Value("ConnectTimeout"); !t.empty()) {
        std::uint32_t seconds = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), seconds);
        if (ec != std::errc() || end != t.data() + t.size() || seconds == 0 || seconds > 0x7FFFFFFF)
            throw Error("The connection's connect timeout is not a number of seconds: " + t);
        const char le[] = {static_cast<char>(seconds & 0xFF), static_cast<char>((seconds >> 8) & 0xFF),
                           static_cast<char>((seconds >> 16) & 0xFF), static_cast<char>(seconds >> 24)};
        AppendDpb(dpb, isc_dpb_connect_timeout, std::string_view(le, 4), "connect timeout");
    }
    if (dpb.size() > 32767) throw Error("The connection's parameters are too long");
    s_->db.SetApi(&api);
    s_->own.SetApi(&api);
    Invoke(api, {}, [&](ISC_STATUS* s) {
        return api.isc_attach_database(s, 0, database.c_str(), s_->db.put(), static_cast<short>(dpb.size()), dpb.data());
    });
}

void TSQLConnection::Close() {
    if (!s_->Connected()) return;
    // Copy: a client may leave the list while it closes.
    auto clients = s_->clients;
    for (auto* c : clients) c->ConnectionClosing();
    // What no one committed is dropped rather than committed behind the caller's back.
    s_->explicitTransactions.clear();
    try {
        s_->Commit(s_->own);
    } catch (const Error&) {
    }
    s_->own.reset();
    s_->db.reset();
}

bool TSQLConnection::Connected() const { return s_->Connected(); }
bool TSQLConnection::InTransaction() const { return s_->Connected() && s_->InExplicit(); }

void TSQLConnection::StartTransaction(const TTransactionDesc& desc) {
    TransactionHandle tr = s_->StartTransaction();
    s_->explicitTransactions.push_back({desc.TransactionID, ++s_->lastSerial, std::move(tr)});
}

namespace {
template <class End>
void EndExplicit(Session& s, const TTransactionDesc& desc, End&& end) {
    auto& list = s.explicitTransactions;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->id != desc.TransactionID) continue;
        end(it->handle);
        list.erase(std::next(it).base());
        return;
    }
}
}  // namespace

void TSQLConnection::Commit(const TTransactionDesc& desc) {
    if (!s_->Connected()) return;
    EndExplicit(*s_, desc, [&](TransactionHandle& tr) { s_->Commit(tr); });
}

void TSQLConnection::Rollback(const TTransactionDesc& desc) {
    if (!s_->Connected()) return;
    EndExplicit(*s_, desc, [&](TransactionHandle& tr) { s_->Rollback(tr); });
}

void TSQLConnection::CreateDatabase() {
    Close();
    s_->api = LoadClient(VendorLib);
    const ClientApi& api = s_->Api();
    ApplySettings(*s_, Params, SQLDialect());
    auto quoted = [](const std::string& v) {
        std::string q = "'";
        for (char c : v) q += c == '\'' ? std::string("''") : std::string(1, c);
        return q + "'";
    };
    const std::string charset = Params.Value("ServerCharSet");
    for (char c : charset)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            throw Error("Invalid character set name");
    std::string sql = "CREATE DATABASE " + quoted(LocalOrRemote(Params.Value("Database"))) + " USER " +
                      quoted(Params.Value("User_Name")) + " PASSWORD " + quoted(Params.Value("Password")) +
                      " PAGE_SIZE 4096";
    if (!charset.empty()) sql += " DEFAULT CHARACTER SET " + charset;
    s_->db.SetApi(&api);
    FB_API_HANDLE tr{};
    // The statement holds the password: the error carries no statement text.
    Invoke(api, {}, [&](ISC_STATUS* s) {
        return api.isc_dsql_execute_immediate(s, s_->db.put(), &tr, 0, sql.c_str(), static_cast<unsigned short>(s_->dialect), nullptr);
    });
    // Reattach so the connection's character set and dialect apply.
    s_->db.reset();
    Open();
}

void TSQLConnection::DropDatabase() {
    s_->RequireConnected();
    auto clients = s_->clients;
    for (auto* c : clients) c->ConnectionClosing();
    s_->explicitTransactions.clear();
    s_->own.reset();
    const ClientApi& api = s_->Api();
    Invoke(api, {}, [&](ISC_STATUS* s) { return api.isc_drop_database(s, s_->db.slot()); });
    s_->db.forget();
}

void TSQLConnection::ExecuteDirect(const std::string& sql) {
    s_->RequireConnected();
    const ClientApi& api = s_->Api();
    TransactionHandle shortTr;
    FB_API_HANDLE* tr;
    if (s_->InExplicit()) {
        tr = s_->Current().handle;
    } else {
        shortTr = s_->StartTransaction();
        tr = shortTr.slot();
    }
    Invoke(api, sql, [&](ISC_STATUS* s) {
        return api.isc_dsql_execute_immediate(s, s_->db.slot(), tr, 0, sql.c_str(), static_cast<unsigned short>(s_->dialect), nullptr);
    });
    if (shortTr) s_->Commit(shortTr);
}

// ---- TSimpleDataSet ----

namespace {
// Values for the markers of a statement: by name when it has :NAME markers, otherwise the
// input parameters in order.
std::vector<const TParam*> ValuesFor(const ParsedSql& parsed, TParams& params) {
    std::vector<const TParam*> values;
    if (!parsed.names.empty()) {
        for (const auto& n : parsed.names) values.push_back(&params.ParamByName(n));
        return values;
    }
    for (int i = 0; i < params.Count(); ++i) {
        const TParam& p = params.Items(i);
        if (p.ParamType() != TParamType::ptOutput && p.ParamType() != TParamType::ptResult) values.push_back(&p);
    }
    return values;
}
}  // namespace

TSimpleDataSet::TSimpleDataSet() = default;
TSimpleDataSet::~TSimpleDataSet() { Close(); }

void TSimpleDataSet::SetCommandText(std::string text) {
    Close();
    commandText_ = std::move(text);
}

void TSimpleDataSet::SetActive(bool on) {
    if (on == active_) return;
    if (!on) {
        cursor_.reset();
        rows_.clear();
        names_.clear();
        types_.clear();
        active_ = false;
        eof_ = false;
        current_ = -1;
        return;
    }
    if (connection_ == nullptr) throw Error("The dataset has no connection");
    if (!connection_->Connected()) connection_->Open();
    std::string text = commandText_;
    if (commandType_ == TCommandType::ctTable) text = "select * from " + commandText_;
    const ParsedSql parsed = ParseParams(text);
    auto cursor = std::make_unique<Cursor>(*connection_, parsed.text, text);
    cursor->SetTrimChar(connection_->session().trimChar);
    cursor->Execute(ValuesFor(parsed, params_));
    names_.clear();
    types_.clear();
    for (int i = 0; i < cursor->ColumnCount(); ++i) {
        names_.push_back(cursor->ColumnName(i));
        types_.push_back(cursor->ColumnType(i));
    }
    cursor_ = std::move(cursor);
    rows_.clear();
    active_ = true;
    // Only the first row now; the rest as they are reached, or all at once without FetchOnDemand.
    if (fetchOnDemand_) {
        FetchOne();
    } else {
        while (FetchOne()) {
        }
    }
    current_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
}

bool TSimpleDataSet::FetchOne() {
    if (!cursor_) return false;
    if (!cursor_->Fetch()) {
        cursor_.reset();
        return false;
    }
    std::vector<std::optional<std::string>> row;
    row.reserve(names_.size());
    for (int i = 0; i < static_cast<int>(names_.size()); ++i) row.push_back(cursor_->Text(i));
    rows_.push_back(std::move(row));
    return true;
}

int TSimpleDataSet::RecNo() const { return active_ && current_ >= 0 ? current_ + 1 : 0; }

int TSimpleDataSet::MoveBy(int n) {
    int moved = 0;
    if (!active_) return 0;
    while (n > 0) {
        const int before = current_;
        Next();
        if (current_ == before) break;
        ++moved;
        --n;
    }
    while (n < 0 && current_ > 0) {
        --current_;
        eof_ = false;
        --moved;
        ++n;
    }
    return moved;
}

TFieldType TSimpleDataSet::FieldType(int index) const { return types_.at(static_cast<std::size_t>(index)); }
std::string TSimpleDataSet::FieldName(int index) const { return names_.at(static_cast<std::size_t>(index)); }

std::string TSimpleDataSet::FieldText(int index) const {
    if (!active_ || current_ < 0) throw Error("The dataset has no current row");
    const auto& cell = rows_.at(static_cast<std::size_t>(current_)).at(static_cast<std::size_t>(index));
    return cell ? *cell : std::string();
}

bool TSimpleDataSet::FieldIsNull(int index) const {
    if (!active_ || current_ < 0) return true;
    return !rows_.at(static_cast<std::size_t>(current_)).at(static_cast<std::size_t>(index)).has_value();
}

bool TSimpleDataSet::IsEmpty() const { return rows_.empty(); }
bool TSimpleDataSet::Eof() const { return !active_ || eof_; }

void TSimpleDataSet::First() {
    current_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
}

void TSimpleDataSet::Next() {
    if (!active_ || eof_) return;
    if (current_ + 1 < static_cast<int>(rows_.size()) || FetchOne()) {
        ++current_;
    } else {
        eof_ = true;
    }
}

// ---- TSQLQuery ----

TSQLQuery::TSQLQuery() = default;
TSQLQuery::~TSQLQuery() { Close(); }

void TSQLQuery::SetSQL(std::string text) {
    Close();
    sql_ = std::move(text);
    ParsedSql parsed = ParseParams(sql_);
    serverSql_ = std::move(parsed.text);
    TParams fresh;
    markers_.clear();
    for (const auto& n : parsed.names) {
        TParam* p = fresh.FindParam(n);
        if (p == nullptr) p = &fresh.CreateParam(TFieldType::ftUnknown, n, TParamType::ptInput);
        markers_.push_back(p->Index());
    }
    params_ = fresh;
}

void TSQLQuery::Prepare() {
    if (cursor_) return;
    if (connection_ == nullptr) throw Error("The query has no connection");
    if (!connection_->Connected()) connection_->Open();
    if (sql_.empty()) throw Error("The query has no statement text");
    cursor_ = std::make_unique<Cursor>(*connection_, serverSql_, sql_);
    cursor_->SetTrimChar(connection_->session().trimChar);
}

void TSQLQuery::ExecSQL() {
    Prepare();
    std::vector<const TParam*> values;
    for (int m : markers_) values.push_back(&params_.Items(m));
    cursor_->Execute(values);
    if (cursor_->IsProcedure()) {
        for (int i = 0; i < cursor_->ColumnCount(); ++i) {
            const std::string name = cursor_->ColumnName(i);
            TParam* p = params_.FindParam(name);
            if (p == nullptr) p = &params_.CreateParam(cursor_->ColumnType(i), name, TParamType::ptOutput);
            p->SetValue(cursor_->Value(i));
        }
    }
    cursor_->CloseCursor();
}

void TSQLQuery::ExecSQLDirect() {
    if (connection_ == nullptr) throw Error("The query has no connection");
    if (!connection_->Connected()) connection_->Open();
    if (sql_.empty()) throw Error("The query has no statement text");
    connection_->ExecuteDirect(sql_);
}

void TSQLQuery::Close() { cursor_.reset(); }

// ---- TSQLStoredProc ----

TSQLStoredProc::TSQLStoredProc() = default;
TSQLStoredProc::~TSQLStoredProc() { Close(); }

void TSQLStoredProc::SetStoredProcName(std::string name) {
    Close();
    name_ = std::move(name);
    prepared_ = false;
    params_.Clear();
}

namespace {
TFieldType FromSystemType(int type, int scale, int subType) {
    switch (type) {
        case 7: return scale < 0 ? TFieldType::ftBCD : TFieldType::ftSmallint;
        case 8: return scale < 0 ? TFieldType::ftBCD : TFieldType::ftInteger;
        case 16: return scale < 0 ? TFieldType::ftBCD : TFieldType::ftLargeint;
        case 10:
        case 11:
        case 27: return TFieldType::ftFloat;
        case 12: return TFieldType::ftDate;
        case 13: return TFieldType::ftTime;
        case 35: return TFieldType::ftDateTime;
        case 14: return TFieldType::ftFixedChar;
        case 37: return TFieldType::ftString;
        case 261: return subType == 1 ? TFieldType::ftMemo : TFieldType::ftBlob;
        default: return TFieldType::ftUnknown;
    }
}

}  // namespace

void TSQLStoredProc::Prepare() {
    if (prepared_) return;
    if (connection_ == nullptr) throw Error("The stored procedure has no connection");
    if (!connection_->Connected()) connection_->Open();
    std::string upper = name_;
    std::transform(upper.begin(), upper.end(), upper.begin(), text::UpperAscii);
    // The name becomes part of a statement: only a plain identifier is taken.
    const bool plain = !upper.empty() && upper.size() <= 63 && std::all_of(upper.begin(), upper.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    });
    if (!plain) throw Error("Invalid stored procedure name: " + name_);

    TParams key;
    key.CreateParam(TFieldType::ftString, "NAME", TParamType::ptInput).SetAsString(upper);
    const std::vector<const TParam*> keyValue{&key.Items(0)};
    {
        Cursor exists(*connection_, "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ?", "RDB$PROCEDURES");
        exists.Execute(keyValue);
        if (!exists.Fetch() || exists.Text(0).value_or("0") == "0") throw Error("Stored procedure " + name_ + " not found");
        exists.CloseCursor();
    }
    TParams found;
    std::vector<int> inputs, outputs;
    {
        Cursor list(*connection_,
                    "SELECT P.RDB$PARAMETER_NAME, P.RDB$PARAMETER_TYPE, F.RDB$FIELD_TYPE, F.RDB$FIELD_SCALE, "
                    "F.RDB$FIELD_SUB_TYPE FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
                    "P.RDB$FIELD_SOURCE WHERE P.RDB$PROCEDURE_NAME = ? ORDER BY P.RDB$PARAMETER_TYPE, "
                    "P.RDB$PARAMETER_NUMBER",
                    "RDB$PROCEDURE_PARAMETERS");
        list.Execute(keyValue);
        while (list.Fetch()) {
            const std::string pname(text::TrimRight(list.Text(0).value_or("")));
            const bool out = list.Text(1).value_or("0") == "1";
            const TFieldType t = FromSystemType(std::stoi(list.Text(2).value_or("0")), std::stoi(list.Text(3).value_or("0")),
                                                std::stoi(list.Text(4).value_or("0")));
            TParam& p = found.CreateParam(t, pname, out ? TParamType::ptOutput : TParamType::ptInput);
            (out ? outputs : inputs).push_back(p.Index());
        }
    }
    std::string sql = "EXECUTE PROCEDURE " + upper;
    if (!inputs.empty()) {
        sql += " (";
        for (std::size_t i = 0; i < inputs.size(); ++i) sql += i ? ", ?" : "?";
        sql += ")";
    }
    cursor_ = std::make_unique<Cursor>(*connection_, sql, sql);
    cursor_->SetTrimChar(connection_->session().trimChar);
    params_ = found;
    inputs_ = std::move(inputs);
    outputs_ = std::move(outputs);
    prepared_ = true;
}

void TSQLStoredProc::ExecProc() {
    Prepare();
    if (!cursor_) throw Error("The stored procedure is not prepared");
    std::vector<const TParam*> values;
    for (int i : inputs_) values.push_back(&params_.Items(i));
    cursor_->Execute(values);
    const int n = std::min<int>(cursor_->ColumnCount(), static_cast<int>(outputs_.size()));
    for (int k = 0; k < n; ++k) params_.Items(outputs_[static_cast<std::size_t>(k)]).SetValue(cursor_->Value(k));
}

void TSQLStoredProc::Close() {
    cursor_.reset();
    prepared_ = false;
}

}  // namespace tav::sqlclient
