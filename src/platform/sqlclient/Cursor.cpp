// The cursor: a statement prepared, described, run and fetched through the client table.
#include "platform/sqlclient/Cursor.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

namespace tav::sqlclient {

using namespace detail;

namespace {

constexpr std::size_t MaxColumnBytes = 65535;
constexpr int MaxColumns = 4096;

}  // namespace

Cursor::Cursor(TSQLConnection& connection, std::string serverSql, std::string shownSql)
    : s_(connection.session()), sql_(std::move(serverSql)), shown_(std::move(shownSql)) {
    s_.RequireConnected();
    interruption_ = connection.Interruption;
    ThrowIfInterrupted();
    const ClientApi& api = s_.Api();
    stmt_.SetApi(&api);
    TAV_IB_CALL(api, shown_, isc_dsql_allocate_statement, s_.db.slot(), stmt_.put());
    FB_API_HANDLE* tr = s_.Current().handle;
    const unsigned short dialect = static_cast<unsigned short>(s_.dialect);
    TAV_IB_CALL(api, shown_, isc_dsql_prepare, tr, stmt_.slot(), 0, sql_.c_str(), dialect, nullptr);
    ReadStatementType();
    Describe(out_, outStore_, false);
    Describe(in_, inStore_, true);
    AllocateColumns();
}

std::string Cursor::ColumnName(int i) const {
    const XSQLVAR& v = out_->sqlvar[i];
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max<short>(v.aliasname_length, 0)),
                                                sizeof v.aliasname);
    if (n > 0) return std::string(v.aliasname, n);
    const std::size_t m = std::min<std::size_t>(static_cast<std::size_t>(std::max<short>(v.sqlname_length, 0)),
                                                sizeof v.sqlname);
    return std::string(v.sqlname, m);
}

TFieldType Cursor::ColumnType(int i) const {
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

void Cursor::Execute(const std::vector<const TParam*>& values) {
    const ClientApi& api = s_.Api();
    CloseCursor();  // a cursor read to its end is still open on the server
    ThrowIfInterrupted();
    cached_.clear();
    hasRow_ = false;
    Bind(values);
    const bool ownShort = !IsSelect() && !s_.InExplicit();
    std::optional<Transaction> shortTr;
    FB_API_HANDLE* tr;
    readSerial_ = 0;
    if (ownShort) {
        // A change outside an explicit transaction is committed at once, in its own
        // transaction, so open cursors of the connection's own transaction stay open.
        shortTr.emplace(s_, s_.tpb);
        tr = shortTr->slot();
    } else {
        const Session::TransactionRef current = s_.Current();
        tr = current.handle;
        readSerial_ = current.serial;
    }
    BindBlobs(values, tr);
    if (IsProcedure() && ColumnCount() > 0) {
        TAV_IB_CALL(api, shown_, isc_dsql_execute2, tr, stmt_.slot(), SQLDA_VERSION1, in_, out_);
        hasRow_ = true;
    } else {
        TAV_IB_CALL(api, shown_, isc_dsql_execute, tr, stmt_.slot(), SQLDA_VERSION1, in_);
    }
    open_ = IsSelect();
    serverOpen_ = open_;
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
        shortTr->Commit();
    }
}

bool Cursor::Fetch() {
    if (!open_) return false;
    if (s_.Find(readSerial_) == nullptr) {
        // The server closed the cursor with its transaction; its blobs cannot be read.
        open_ = false;
        serverOpen_ = false;
        throw Error(EndedTransaction);
    }
    const ClientApi& api = s_.Api();
    ISC_STATUS rc = TAV_IB_CALL(api, shown_, isc_dsql_fetch, stmt_.slot(), SQLDA_VERSION1, out_);
    if (rc == 100) {
        // The server's cursor stays until the statement is run again or dropped, which closes
        // it as well: a close of its own here would free the statement a second time.
        open_ = false;
        hasRow_ = false;
        return false;
    }
    hasRow_ = true;
    cached_.clear();
    return true;
}

void Cursor::CloseCursor() {
    open_ = false;
    if (!serverOpen_) return;
    serverOpen_ = false;
    const ClientCall pass(ClientCall::closing);
    if (!pass.Admitted()) return;
    ISC_STATUS_ARRAY status{};
    s_.Api().isc_dsql_free_statement(status, stmt_.slot(), DSQL_close);
}

void Cursor::ReadStatementType() {
    const ClientApi& api = s_.Api();
    const char item = isc_info_sql_stmt_type;
    char buf[16]{};
    TAV_IB_CALL(api, shown_, isc_dsql_sql_info, stmt_.slot(), 1, &item, sizeof buf, buf);
    if (buf[0] != isc_info_sql_stmt_type) throw Error("The server did not tell the statement type");
    const int len = static_cast<int>(api.isc_vax_integer(buf + 1, 2));
    if (len < 1 || len > 4 || 3 + len > static_cast<int>(sizeof buf)) throw Error("The server sent a malformed statement type");
    type_ = static_cast<int>(api.isc_vax_integer(buf + 3, static_cast<short>(len)));
}

XSQLDA* Cursor::Allocate(std::vector<std::max_align_t>& store, int n) {
    const std::size_t bytes = XSQLDA_LENGTH(n);
    store.assign((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t), std::max_align_t{});
    auto* da = reinterpret_cast<XSQLDA*>(store.data());
    da->version = SQLDA_VERSION1;
    da->sqln = static_cast<ISC_SHORT>(n);
    return da;
}

void Cursor::Describe(XSQLDA*& da, std::vector<std::max_align_t>& store, bool input) {
    const ClientApi& api = s_.Api();
    da = Allocate(store, 1);
    auto describe = [&] {
        if (input) {
            TAV_IB_CALL(api, shown_, isc_dsql_describe_bind, stmt_.slot(), SQLDA_VERSION1, da);
        } else {
            TAV_IB_CALL(api, shown_, isc_dsql_describe, stmt_.slot(), SQLDA_VERSION1, da);
        }
    };
    describe();
    if (da->sqld < 0 || da->sqld > MaxColumns) throw Error("The server described an impossible number of columns");
    if (da->sqld > da->sqln) {
        da = Allocate(store, da->sqld);
        describe();
        if (da->sqld < 0 || da->sqld > da->sqln) throw Error("The server described an impossible number of columns");
    }
}

std::size_t Cursor::FixedSize(short type) {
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

void Cursor::AllocateColumns() {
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

char* Cursor::AlignedData(std::vector<char>& buffer) {
    auto p = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t a = alignof(double);
    return buffer.data() + ((a - p % a) % a);
}

void Cursor::CacheRow() {
    cached_.clear();
    for (int i = 0; i < ColumnCount(); ++i) cached_.push_back(IsNull(i) ? std::nullopt : std::optional<std::string>(ReadText(i)));
}

}  // namespace tav::sqlclient
