#pragma once
// SQL access to InterBase/Firebird databases: a connection, a client dataset that keeps the rows
// it has fetched, a query, a stored procedure and their parameters. The client library is
// loaded at run time by the connection's VendorLib name; nothing here links against it.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/data/TDataSet.h"
#include "platform/data/TStringList.h"

namespace tav::sqlclient {

enum class TFieldType {
    ftUnknown, ftString, ftFixedChar, ftSmallint, ftInteger, ftLargeint, ftFloat, ftBCD,
    ftDate, ftTime, ftDateTime, ftMemo, ftBlob
};
enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
enum class TCommandType { ctQuery, ctTable, ctStoredProc };

// Null, text (also the bytes of a binary value), integer or floating point.
using Variant = std::variant<std::monostate, std::string, std::int64_t, double>;

class TParams;

class TParam {
public:
    TParam(TParams* owner, TFieldType dataType, std::string name, TParamType paramType)
        : owner_(owner), name_(std::move(name)), dataType_(dataType), paramType_(paramType) {}

    const std::string& Name() const { return name_; }
    TFieldType DataType() const { return dataType_; }
    void SetDataType(TFieldType t) { dataType_ = t; }
    TParamType ParamType() const { return paramType_; }
    void SetParamType(TParamType t) { paramType_ = t; }
    const Variant& Value() const { return value_; }
    void SetValue(Variant v) { value_ = std::move(v); }
    bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
    void Clear() { value_ = std::monostate{}; }
    // Empty for null; integers in decimal, floating point with up to 15 significant digits.
    std::string AsString() const;
    void SetAsString(std::string text) { value_ = std::move(text); }
    void SetAsBlob(std::string bytes) {
        dataType_ = TFieldType::ftBlob;
        value_ = std::move(bytes);
    }
    // Position in the owning collection, from 0.
    int Index() const;

private:
    TParams* owner_;
    std::string name_;
    TFieldType dataType_;
    TParamType paramType_;
    Variant value_;
};

class TParams {
public:
    TParams() = default;
    TParams(const TParams& other) { Assign(other); }
    TParams& operator=(const TParams& other) {
        if (this != &other) Assign(other);
        return *this;
    }

    int Count() const { return static_cast<int>(items_.size()); }
    TParam& Items(int index);
    const TParam& Items(int index) const;
    TParam& operator[](int index) { return Items(index); }
    // By name without regard to ASCII case; nullptr when missing.
    TParam* FindParam(std::string_view name);
    TParam& ParamByName(std::string_view name);
    TParam& CreateParam(TFieldType dataType, std::string name, TParamType paramType);
    void Assign(const TParams& source);
    void Clear() { items_.clear(); }
    int IndexOf(const TParam* p) const;

private:
    std::vector<std::unique_ptr<TParam>> items_;
};

// What the connection takes to start, commit or roll back a transaction.
struct TTransactionDesc {
    std::int32_t TransactionID = 0;
    std::uint32_t GlobalID = 0;
    std::int32_t IsolationLevel = 0;
    std::int32_t CustomIsolation = 0;
};

class TSQLConnection;

// Lets another thread stop the work of the connections that share it: a connection not attached
// yet does not begin, and a statement that is running is stopped where the client can (Firebird
// 2.5 and later ask the server to cancel it). An attachment being made cannot be cut short: the
// client gives it up at the connect timeout only while it waits for the server's first answer.
class TInterruption {
public:
    void Interrupt();
    bool Interrupted() const;
    // Work that was stopped before it began raises instead of reaching the server.
    void ThrowIfInterrupted() const;
    // While off, an interruption only stops work that has not begun and asks the server for
    // nothing (for an attachment that runs no statement yet); on by default.
    void AllowCancel(bool on);
    // The server took a cancel (it had a statement to stop): unless that statement failed as
    // cancelled, the cancel might still meet the attachment's next one.
    bool CancelTaken() const;

private:
    friend class TSQLConnection;
    // The connection's way to stop its running statement, while it is attached; true when the
    // server took the request.
    void Arm(std::function<bool()> cancel);
    void Disarm();

    mutable std::mutex m_;
    std::condition_variable cancelled_;
    int cancelling_ = 0;
    bool interrupted_ = false;
    bool cancelAllowed_ = true;
    bool cancelTaken_ = false;
    std::function<bool()> cancel_;
};

// Closes the client's side of an attachment at once, from any thread, also while a call on it or
// its detach waits on a link that went silent (fb_cancel_abort): that call then fails as a lost
// connection, and the detach ends without the server.
class TAbort {
public:
    void Abort();
    bool Aborted() const;

private:
    friend class TSQLConnection;
    void Arm(std::function<void()> abort);
    void Disarm();

    mutable std::mutex m_;
    std::function<void()> abort_;
    bool aborted_ = false;
};

namespace detail {
struct Session;
// A statement user the connection closes before it detaches.
class ConnectionClient {
public:
    virtual ~ConnectionClient();
    virtual void ConnectionClosing() = 0;

protected:
    void Attach(TSQLConnection* connection);
    TSQLConnection* connection_ = nullptr;

private:
    friend class tav::sqlclient::TSQLConnection;
};
}  // namespace detail

class TSQLConnection {
public:
    TSQLConnection();
    ~TSQLConnection();
    TSQLConnection(const TSQLConnection&) = delete;
    TSQLConnection& operator=(const TSQLConnection&) = delete;

    std::string ConnectionName, DriverName, GetDriverFunc, LibraryName, VendorLib;
    bool LoginPrompt = true;
    // Database, User_Name, Password, ServerCharSet, SQLDialect, ConnectTimeout (seconds the
    // attachment waits for the server to answer; the client's own default when missing) and the
    // rest of the profile.
    data::TStringList Params;
    // Shared with the thread that may interrupt the connection's work; none: nobody can.
    std::shared_ptr<TInterruption> Interruption;
    // Shared with whoever may have to abort the attachment; armed from the attach to the end of
    // the detach.
    const std::shared_ptr<TAbort> Aborter = std::make_shared<TAbort>();

    // Attaches to Params' Database ("server:path"; ":path" or a plain path opens the file
    // locally). Raises ClientLibraryError or ServerError.
    void Open();
    void Close();
    bool Connected() const;
    // For an attachment kept between pieces of work. EndWork closes every dataset's and query's
    // statement, drops the explicit transactions and commits the connection's own one, and stays
    // attached: the next statement runs in a transaction of its own and sees what a fresh
    // attachment would. BeginWork starts that own transaction at once, a round trip that finds
    // out whether the attachment still answers. Both raise what the server said.
    // With `renew`, EndWork ends the own transaction, which only read, and begins the next piece
    // of work's one in the same round trip (WorkBegun), for one that is waiting; a plain EndWork
    // then commits that one in turn.
    void EndWork(bool renew = false);
    void BeginWork();
    bool WorkBegun() const;
    // The work from now on is stopped through `interruption`; the one before no longer reaches it.
    void HandOver(std::shared_ptr<TInterruption> interruption);
    bool InTransaction() const;
    void StartTransaction(const TTransactionDesc& desc);
    // Nothing happens for a descriptor whose transaction is not active.
    void Commit(const TTransactionDesc& desc);
    void Rollback(const TTransactionDesc& desc);

    // Runs one statement with no result, outside any dataset.
    void ExecuteDirect(const std::string& sql);

    int SQLDialect() const;
    detail::Session& session();

private:
    friend class detail::ConnectionClient;
    void ArmInterruption();
    std::unique_ptr<detail::Session> s_;
};

class Cursor;  // a prepared statement and its rows, behind the datasets

// Runs one SQL command and keeps the rows it has fetched; rows are fetched as they are reached.
class TSimpleDataSet final : public data::TDataSet, private detail::ConnectionClient {
public:
    TSimpleDataSet();
    ~TSimpleDataSet() override;

    void SetConnection(TSQLConnection* connection) { Attach(connection); }
    TSQLConnection* Connection() const { return connection_; }
    const std::string& CommandText() const { return commandText_; }
    void SetCommandText(std::string text);
    TCommandType CommandType() const { return commandType_; }
    // Another command type, as another text, drops what was prepared.
    void SetCommandType(TCommandType t) {
        if (t != commandType_) Close();
        commandType_ = t;
    }
    TParams& Params() { return params_; }
    bool FetchOnDemand() const { return fetchOnDemand_; }
    void SetFetchOnDemand(bool on) { fetchOnDemand_ = on; }

    void SetActive(bool on);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    // Prepares the command on the server without running it: Open then only runs it. Closing,
    // or another command text, drops what was prepared.
    void Prepare();
    // Current record number from 1; 0 when the set has no row or is inactive.
    int RecNo() const;
    // Moves by n rows (backwards for negative n) and tells how far it went.
    int MoveBy(int n);
    // Rows fetched so far.
    int FetchedCount() const { return static_cast<int>(rows_.size()); }
    TFieldType FieldType(int index) const;

    bool Active() const override { return active_; }
    int FieldCount() const override { return static_cast<int>(names_.size()); }
    std::string FieldName(int index) const override;
    std::string FieldText(int index) const override;
    bool FieldIsNull(int index) const override;
    bool IsEmpty() const override;
    bool Eof() const override;
    void First() override;
    void Next() override;

private:
    void ConnectionClosing() override { Close(); }
    bool FetchOne();

    std::string commandText_;
    TCommandType commandType_ = TCommandType::ctQuery;
    TParams params_;
    bool fetchOnDemand_ = true;
    bool active_ = false;
    bool eof_ = false;
    int current_ = -1;
    std::unique_ptr<Cursor> cursor_;
    std::unique_ptr<Cursor> prepared_;
    std::vector<std::string> names_;
    std::vector<TFieldType> types_;
    std::vector<std::vector<std::optional<std::string>>> rows_;
};

// A statement with named parameters (:NAME), executed prepared or directly.
class TSQLQuery final : private detail::ConnectionClient {
public:
    TSQLQuery();
    ~TSQLQuery() override;
    void SetConnection(TSQLConnection* connection) { Attach(connection); }
    TSQLConnection* Connection() const { return connection_; }
    const std::string& SQL() const { return sql_; }
    // Replaces the statement text and makes the parameter collection that of its :NAME markers.
    void SetSQL(std::string text);
    TParams& Params() { return params_; }
    void Prepare();
    bool Prepared() const { return static_cast<bool>(cursor_); }
    // Executes the prepared statement with the parameter values; output values come back into
    // the parameters named after the output columns.
    void ExecSQL();
    // Executes the text as it stands, without parameters.
    void ExecSQLDirect();
    void Close();
    bool Active() const { return static_cast<bool>(cursor_); }

private:
    void ConnectionClosing() override { Close(); }
    std::string sql_;
    std::string serverSql_;
    std::vector<int> markers_;  // parameter index for each marker, in order
    TParams params_;
    std::unique_ptr<Cursor> cursor_;
};

// A stored procedure: its parameters come from the server's system tables.
class TSQLStoredProc final : private detail::ConnectionClient {
public:
    TSQLStoredProc();
    ~TSQLStoredProc() override;
    void SetConnection(TSQLConnection* connection) { Attach(connection); }
    const std::string& StoredProcName() const { return name_; }
    void SetStoredProcName(std::string name);
    TParams& Params() { return params_; }
    void Prepare();
    void ExecProc();
    void Close();

private:
    void ConnectionClosing() override { Close(); }
    std::string name_;
    TParams params_;
    bool prepared_ = false;
    std::unique_ptr<Cursor> cursor_;
    std::vector<int> inputs_, outputs_;
};

// Loads the client library that stands for a VendorLib name (once per process) and names the
// file that was loaded; raises ClientLibraryError naming what is missing.
std::string RequireClientLibrary(const std::string& vendorLib);

// Once a client is loaded: `closeAll` runs at the end of the process before the client's calls
// are refused (Linux, where the end runs while the library's threads may still call the client),
// and before what was registered earlier, so what it closes still reaches the server and the
// client's own end meets no open work. Nothing on Windows, whose end stops the threads first.
void BeforeTheClientEnds(void (*closeAll)());

// Marker positions of a statement with :NAME parameters, and its text with ? in their place.
struct ParsedSql {
    std::string text;
    std::vector<std::string> names;  // one per marker
};
ParsedSql ParseParams(std::string_view sql);

}  // namespace tav::sqlclient
