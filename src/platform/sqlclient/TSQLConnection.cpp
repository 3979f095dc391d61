// TSQLConnection: attaching, the explicit transactions, statements outside any dataset.
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/data/Text.h"
#include "platform/os/CodePages.h"
#include "platform/sqlclient/Session.h"
#include "platform/sqlclient/SqlClient.h"

namespace tav::sqlclient {

using namespace detail;

namespace {

constexpr int MisreadAttachAttempts = 5;

bool IsTrue(const std::string& v) { return text::SameTextAscii(v, "True"); }

void AppendDpb(std::string& dpb, char tag, std::string_view value, const char* what) {
    if (value.size() > 255) throw Error(std::string("The connection's ") + what + " is too long");
    dpb += tag;
    dpb += static_cast<char>(value.size());
    dpb.append(value);
}

}  // namespace

void TInterruption::Interrupt() {
    std::function<bool()> cancel;
    {
        const std::lock_guard<std::mutex> hold(m_);
        interrupted_ = true;
        if (!cancel_ || !cancelAllowed_) return;
        cancel = cancel_;
        ++cancelling_;
    }
    // The cancel is a call to the server: made without the lock, while Disarm waits for it.
    const bool taken = cancel();
    {
        const std::lock_guard<std::mutex> hold(m_);
        --cancelling_;
        cancelTaken_ = cancelTaken_ || taken;
    }
    cancelled_.notify_all();
}

bool TInterruption::Interrupted() const {
    const std::lock_guard<std::mutex> hold(m_);
    return interrupted_;
}

void TInterruption::ThrowIfInterrupted() const {
    if (Interrupted()) throw Error("The database work was interrupted");
}

// Work interrupted before this is refused when it begins (ThrowIfInterrupted): nothing to cancel.
void TInterruption::AllowCancel(bool on) {
    const std::lock_guard<std::mutex> hold(m_);
    cancelAllowed_ = on;
}

bool TInterruption::CancelTaken() const {
    const std::lock_guard<std::mutex> hold(m_);
    return cancelTaken_;
}

void TInterruption::Arm(std::function<bool()> cancel) {
    bool now = false;
    {
        const std::lock_guard<std::mutex> hold(m_);
        cancel_ = std::move(cancel);
        now = interrupted_ && cancelAllowed_;
    }
    if (now) Interrupt();
}

// A cancel under way ends before the attachment it names can be detached.
void TInterruption::Disarm() {
    std::unique_lock<std::mutex> hold(m_);
    cancel_ = nullptr;
    cancelled_.wait(hold, [this] { return cancelling_ == 0; });
}

// Under the lock: the detach that follows Disarm never meets an abort on a handle it freed.
void TAbort::Abort() {
    const std::lock_guard<std::mutex> hold(m_);
    aborted_ = true;
    if (abort_) abort_();
}

bool TAbort::Aborted() const {
    const std::lock_guard<std::mutex> hold(m_);
    return aborted_;
}

void TAbort::Arm(std::function<void()> abort) {
    const std::lock_guard<std::mutex> hold(m_);
    abort_ = std::move(abort);
}

void TAbort::Disarm() {
    const std::lock_guard<std::mutex> hold(m_);
    abort_ = nullptr;
}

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
    auto tpb = [&](char access) {
        std::string t;
        t += static_cast<char>(isc_tpb_version3);
        t += access;
        if (text::SameTextAscii(isolation, "RepeatableRead")) {
            t += static_cast<char>(isc_tpb_concurrency);
        } else {
            t += static_cast<char>(isc_tpb_read_committed);
            t += static_cast<char>(isc_tpb_rec_version);
        }
        t += static_cast<char>(wait.empty() || IsTrue(wait) ? isc_tpb_wait : isc_tpb_nowait);
        return t;
    };
    s.tpb = tpb(static_cast<char>(isc_tpb_write));
    // The connection's own transaction only reads: changes outside an explicit transaction run
    // in short ones of their own. A read-only transaction costs the server least (no write
    // locks, committed without a change to the transaction inventory).
    s.readTpb = tpb(static_cast<char>(isc_tpb_read));
}

std::string LocalOrRemote(const std::string& database) {
    // An empty server part names a file that the embedded engine opens.
    if (!database.empty() && database[0] == ':') return database.substr(1);
    return database;
}
}  // namespace

void TSQLConnection::Open() {
    if (Connected()) return;
    if (Interruption) Interruption->ThrowIfInterrupted();
    s_->api = LoadClient(VendorLib);
    const ClientApi& api = s_->Api();
    ApplySettings(*s_, Params, SQLDialect());
    std::string database = LocalOrRemote(Params.Value("Database"));
    // A file name beyond ASCII reaches the server whole only in UTF-8, said so in the DPB, and the
    // client then reads the log-in as UTF-8 too. An older client knows no such flag: it gets the
    // configuration's own bytes.
    const bool utf8 = api.utf8FileNames && !text::IsAscii(database);
    auto named = [utf8](const std::string& v) { return utf8 ? os::Cp1251ToUtf8(v) : v; };
    database = named(database);
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    if (utf8) AppendDpb(dpb, isc_dpb_utf8_filename, {}, "file name flag");
    AppendDpb(dpb, isc_dpb_user_name, named(Params.Value("User_Name")), "user name");
    AppendDpb(dpb, isc_dpb_password, named(Params.Value("Password")), "password");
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
    // The Firebird 3 client now and then misreads its own parameter block when several threads
    // of a process attach at the same moment; such an attach never reached the server, so it is
    // made again rather than reported.
    for (int attempt = 1;; ++attempt) {
        try {
            TAV_IB_CALL(api, std::string_view(), isc_attach_database, 0, database.c_str(), s_->db.put(), static_cast<short>(dpb.size()), dpb.data());
            break;
        } catch (const ServerError& e) {
            if (attempt >= MisreadAttachAttempts || std::string_view(e.what()).find("Invalid clumplet buffer structure") == std::string_view::npos)
                throw;
            s_->db.reset();
        }
    }
    ArmInterruption();
}

void TSQLConnection::ArmInterruption() {
    const ClientApi& api = s_->Api();
    if (api.fb_cancel_operation != nullptr) {
        Aborter->Arm([api = s_->api, handle = *s_->db.slot()]() mutable {
            ISC_STATUS_ARRAY status{};
            api->fb_cancel_operation(status, &handle, fb_cancel_abort);
        });
    }
    if (Interruption && api.fb_cancel_operation != nullptr) {
        Interruption->Arm([&api, handle = *s_->db.slot()]() mutable {
            // The server says "nothing to cancel" when no statement of the attachment runs.
            const ClientCall pass;
            if (!pass.Admitted()) return false;
            ISC_STATUS_ARRAY status{};
            api.fb_cancel_operation(status, &handle, fb_cancel_raise);
            return !Failed(status);
        });
    }
}

void TSQLConnection::HandOver(std::shared_ptr<TInterruption> interruption) {
    if (Interruption) Interruption->Disarm();
    Interruption = std::move(interruption);
    if (s_->Connected()) ArmInterruption();
}

void TSQLConnection::EndWork(bool renew) {
    s_->RequireConnected();
    auto clients = s_->clients;
    for (auto* c : clients) c->ConnectionClosing();
    s_->explicitTransactions.clear();
    if (renew && s_->own && !s_->own->Ended()) {
        // A new serial: nothing of the work before finds the transaction again.
        s_->own->EndAndRenew();
        s_->ownSerial = ++s_->lastSerial;
        return;
    }
    // Committed in full whatever CommitRetain says: no transaction outlasts the work. One whose
    // commit failed is rolled back as it goes.
    std::optional<Transaction> own = std::move(s_->own);
    s_->own.reset();
    if (own && !own->Ended()) own->CommitAndEnd();
}

bool TSQLConnection::WorkBegun() const { return s_->Connected() && s_->own && !s_->own->Ended(); }

void TSQLConnection::BeginWork() {
    s_->RequireConnected();
    (void)s_->Current();
}

void TSQLConnection::Close() {
    if (!s_->Connected()) return;
    if (Interruption) Interruption->Disarm();
    // What no one committed is dropped rather than committed behind the caller's back; the own
    // transaction, which only reads, is committed.
    try {
        EndWork();
    } catch (const Error&) {
    }
    s_->own.reset();
    s_->db.reset();
    Aborter->Disarm();
}

bool TSQLConnection::Connected() const { return s_->Connected(); }
bool TSQLConnection::InTransaction() const { return s_->Connected() && s_->InExplicit(); }

void TSQLConnection::StartTransaction(const TTransactionDesc& desc) {
    Transaction tr(*s_, s_->tpb);
    s_->explicitTransactions.push_back({desc.TransactionID, ++s_->lastSerial, std::move(tr)});
}

namespace {
template <class End>
void EndExplicit(Session& s, const TTransactionDesc& desc, End&& end) {
    auto& list = s.explicitTransactions;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->id != desc.TransactionID) continue;
        end(it->transaction);
        list.erase(std::next(it).base());
        return;
    }
}
}  // namespace

void TSQLConnection::Commit(const TTransactionDesc& desc) {
    if (!s_->Connected()) return;
    EndExplicit(*s_, desc, [](Transaction& tr) { tr.Commit(); });
}

void TSQLConnection::Rollback(const TTransactionDesc& desc) {
    if (!s_->Connected()) return;
    EndExplicit(*s_, desc, [](Transaction& tr) { tr.Rollback(); });
}

void TSQLConnection::ExecuteDirect(const std::string& sql) {
    s_->RequireConnected();
    const ClientApi& api = s_->Api();
    // Outside an explicit transaction the statement runs in a short one of its own.
    std::optional<Transaction> shortTr;
    if (!s_->InExplicit()) shortTr.emplace(*s_, s_->tpb);
    FB_API_HANDLE* tr = shortTr ? shortTr->slot() : s_->Current().handle;
    TAV_IB_CALL(api, sql, isc_dsql_execute_immediate, s_->db.slot(), tr, 0, sql.c_str(), static_cast<unsigned short>(s_->dialect), nullptr);
    if (shortTr) shortTr->Commit();
}

}  // namespace tav::sqlclient
