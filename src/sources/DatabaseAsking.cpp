#include "sources/DatabaseAsking.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <utility>

#include "db/IBDBXMan.h"
#include "log/ODSLog.h"
#include "platform/Error.h"
#include "platform/os/Cp1251Literal.h"
#include "sources/JobScheduler.h"
#include "sources/KeptAttachments.h"

using namespace tav::literals;

namespace tav::sources {

namespace {

// Which client function failed, and its SQL code, for whoever reads the trace: never its
// arguments or the statement, which hold the number searched for and the login.
void TraceClientCall(const std::exception& e) {
    const auto* server = dynamic_cast<const ServerError*>(&e);
    if (server == nullptr || *server->call() == '\0') return;
    log::LogPair("Client call failed", std::string(server->call()) + ", SQL code " + std::to_string(server->code()));
}

// The databases with an attachment under way in this process. A server that takes the connect
// packet and then holds the attachment (a lock, a sweep, a shutdown) would otherwise collect one
// more from every search; and a server delays a second first attachment to a database anyway.
class AttachmentsUnderWay {
public:
    // Waits until no attachment to `location` is under way, then counts this one; false when
    // `deadline` passed or `stop` said so first.
    bool Enter(const std::string& location, JobClock::time_point deadline, const std::function<bool()>& stop) {
        std::unique_lock<std::mutex> hold(m_);
        while (busy_.contains(location)) {
            if (stop() || cv_.wait_until(hold, deadline) == std::cv_status::timeout) {
                if (busy_.contains(location)) return false;
            }
        }
        busy_.insert(location);
        return true;
    }
    void Leave(const std::string& location) {
        {
            const std::lock_guard<std::mutex> hold(m_);
            busy_.erase(location);
        }
        cv_.notify_all();
    }
    // Wakes the waiters, so that one told to stop sees it.
    void Wake() {
        { const std::lock_guard<std::mutex> hold(m_); }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::set<std::string> busy_;
};

// Shared with every visit, so that a thread still waiting at the end of the process never meets
// it destroyed.
std::shared_ptr<AttachmentsUnderWay> UnderWay() {
    static const std::shared_ptr<AttachmentsUnderWay> underWay = std::make_shared<AttachmentsUnderWay>();
    return underWay;
}

class NoAnswer : public Error {
public:
    using Error::Error;
};

}  // namespace

std::string NoAnswerMessage(const std::string& location, int connectTimeout) {
    return std::string(u8"Базата данни "_cp) + location + std::string(u8" не отговори за "_cp) +
           std::to_string(connectTimeout) + std::string(u8" секунди"_cp);
}

// One database asked. Its answer (the manager, and with it the attachment and the row's open
// dataset) stays until the walk has taken it, so no more attachments are open at a time than
// databases are asked at once. With attachments kept, it first asks for the database's kept one
// and gives its own back once done.
class DatabaseAsking::Visit final : public Job {
public:
    // `fresh`: the kept attachment did not answer in time; this visit makes its own in its place.
    Visit(std::shared_ptr<const DatabaseQuery> query, std::string location, bool fresh = false)
        : query_(std::move(query)), location_(std::move(location)), fresh_(fresh) {
        // Until its statement runs, a visit let go asks the server for nothing: its attachment
        // stays fit to keep.
        interruption_->AllowCancel(false);
    }

    void Run(JobControl& control) override {
        const log::DeferredLines defer(log);
        try {
            const int timeout = std::max(query_->connectTimeout, 1);
            control.SetDeadline(JobClock::now() + std::chrono::seconds(timeout));
            if (Keepable()) TakeKept(control, timeout);
            if (!man_) Attach(timeout);
            control.ClearDeadline();
            log::LogMessage("dbMan Created");
            // The statements of the later databases wait for the first one's answer: when it holds
            // the row, they need not make the server scan at all. They wait no longer than half
            // the time the first one's fresh attachment took to be ready (a few round trips), or a
            // round trip and a half of a kept one (its answer's round trip, and a short scan), so
            // a miss over many databases still costs little more than one (measured: bench_links).
            // Prepared meanwhile, a statement then costs a round trip less once its turn comes.
            const auto grace = std::clamp(wait_, std::chrono::milliseconds(1), std::chrono::milliseconds(1000));
            man_->RaiseErrors = true;
            db::TSimpleDataSet* ds = man_->PrepareDataSet("wqCors", query_->sql);
            if (!control.AwaitTurn(grace)) return;
            interruption_->AllowCancel(true);
            man_->OpenDataSet("wqCors");
            log::LogMessage("getds executed");
            // RaiseErrors is on: a failure raises instead of answering no dataset.
            if (!ds->IsEmpty()) {
                ds->First();
                found = ds;
            }
        } catch (const std::exception& e) {
            error = e.what();
            found = nullptr;
            if (error.empty()) error = "Unknown database error";
            TraceClientCall(e);
            const auto* server = dynamic_cast<const ServerError*>(&e);
            cancelMet_ = server != nullptr && server->cancelled();
        }
        interruption_->AllowCancel(false);
        // Its answer is there: a search after this one may wait for the attachment to come back.
        if (man_ && lease_.serial != 0) kept_->Returning(location_, lease_.serial);
    }

    void Release() override {
        std::vector<std::string> unused;  // nothing of a closing reaches the log from here
        const log::DeferredLines defer(unused);
        found = nullptr;
        std::unique_ptr<db::TIBDBXMan> keep;
        // A cancel the server took and no statement met might meet the next lookup's.
        if (man_ && lease_.serial != 0 && (!interruption_->CancelTaken() || cancelMet_)) {
            try {
                sqlclient::TSQLConnection& connection = man_->GetConnection();
                connection.HandOver(nullptr);
                // A lookup right after this one (a host searching twice in a row) may be waiting:
                // the round trip that ends this lookup's transaction begins its one, a round trip
                // less for it. Otherwise that one is committed too (Finish, once the place has
                // gone to the next database), and the attachment idles with none.
                const auto from = JobClock::now();
                connection.EndWork(query_->keepSeconds > 0);
                if (connection.WorkBegun()) {
                    roundTrip_ = std::chrono::duration_cast<std::chrono::milliseconds>(JobClock::now() - from);
                    if (!kept_->HandOn(Key(), lease_.serial, man_, Keeping())) finishing_ = true;
                    return;
                }
                keep = std::move(man_);
            } catch (const std::exception&) {
            }
        }
        man_.reset();
        if (lease_.serial != 0) kept_->Give(Key(), lease_.serial, std::move(keep), Keeping());
    }

    void Finish() override {
        if (!finishing_) return;
        std::vector<std::string> unused;
        const log::DeferredLines defer(unused);
        std::unique_ptr<db::TIBDBXMan> keep;
        try {
            if (kept_->HandOn(Key(), lease_.serial, man_, Keeping())) return;
            man_->GetConnection().EndWork();
            keep = std::move(man_);
        } catch (const std::exception&) {
        }
        man_.reset();
        kept_->Give(Key(), lease_.serial, std::move(keep), Keeping());
    }

    void Interrupt() override {
        interruption_->Interrupt();
        underWay_->Wake();
        // Let go, it comes back soon: the next search may wait for it.
        if (const std::uint64_t serial = holding_.load(); serial != 0) kept_->Returning(location_, serial);
    }

    const std::string& location() const { return location_; }
    // The deadline that passed was the one for the kept attachment's first answer.
    bool KeptGaveNoAnswer(JobClock::time_point missed) const {
        const JobClock::time_point probe = probeUntil_.load();
        return probe != JobClock::time_point{} && missed == probe;
    }

    // The answer, read by the walk once the scheduler says it is there.
    data::TDataSet* found = nullptr;
    std::string error;
    std::vector<std::string> log;

private:
    // Kept are attachments to a server; a file opened by the embedded engine would stay locked
    // for the process meanwhile.
    bool Keepable() const { return query_->keepSeconds > 0 && !location_.empty() && location_[0] != ':'; }
    AttachmentKey Key() const { return {location_, query_->user, query_->password}; }
    KeptAttachments::Keeping Keeping() const {
        return {made_, roundTrip_, query_->keepSeconds, query_->connectTimeout, query_->source};
    }

    // The database's kept attachment, if it has one, made ready for the lookup: starting the
    // lookup's transaction finds out whether it still answers. One that the server or the
    // network dropped meanwhile is closed without a word, and a fresh one is made in its place.
    void TakeKept(JobControl& control, int timeout) {
        lease_ = kept_->Take(Key(), std::chrono::seconds(timeout), fresh_);
        holding_ = lease_.serial;
        if (!lease_.man) return;
        man_ = std::move(lease_.man);
        made_ = lease_.made;
        roundTrip_ = lease_.roundTrip;
        man_->GetConnection().HandOver(interruption_);
        if (interruption_->Interrupted()) return;  // let go already: it goes back as it came
        if (lease_.begun) {
            // The lookup before began this one's transaction as it ended its own, and has just
            // heard from the server.
            wait_ = roundTrip_ * 3 / 2;
            return;
        }
        // A link that went silent would hold the first request for minutes: the walk gives it up
        // after a few times what the attachment once took, and asks a fresh one (KeptGaveNoAnswer).
        const auto wait = std::clamp(4 * made_, std::chrono::milliseconds(1000),
                                     std::chrono::milliseconds(std::chrono::seconds(timeout)));
        const JobClock::time_point probe = JobClock::now() + wait;
        probeUntil_ = probe;
        control.SetDeadline(probe);
        try {
            const auto from = JobClock::now();
            man_->GetConnection().BeginWork();
            roundTrip_ = std::chrono::duration_cast<std::chrono::milliseconds>(JobClock::now() - from);
            wait_ = roundTrip_ * 3 / 2;
            return;
        } catch (const ServerError& e) {
            if (!e.connectionLost()) throw;
        }
        {
            std::vector<std::string> unused;
            const log::DeferredLines defer(unused);
            man_.reset();
        }
        made_ = std::chrono::milliseconds(0);
        roundTrip_ = std::chrono::milliseconds(0);
        control.SetDeadline(JobClock::now() + std::chrono::seconds(timeout));
    }

    void Attach(int timeout) {
        const auto from = JobClock::now();
        const auto deadline = from + std::chrono::seconds(timeout);
        if (!underWay_->Enter(location_, deadline, [this] { return interruption_->Interrupted(); }))
            throw NoAnswer(NoAnswerMessage(location_, timeout));
        struct Leave {
            AttachmentsUnderWay& u;
            const std::string& l;
            ~Leave() { u.Leave(l); }
        } leave{*underWay_, location_};
        // The client's own timeout comes a second later, so that a server which never answers is
        // always reported as what it is.
        man_ = std::make_unique<db::TIBDBXMan>(location_, query_->user, query_->password, timeout + 1, interruption_);
        made_ = std::chrono::duration_cast<std::chrono::milliseconds>(JobClock::now() - from);
        wait_ = made_ / 2;
    }

    std::shared_ptr<const DatabaseQuery> query_;
    std::string location_;
    bool fresh_;
    std::shared_ptr<AttachmentsUnderWay> underWay_ = UnderWay();
    std::shared_ptr<KeptAttachments> kept_ = Kept();
    std::shared_ptr<sqlclient::TInterruption> interruption_ = std::make_shared<sqlclient::TInterruption>();
    std::unique_ptr<db::TIBDBXMan> man_;
    KeptAttachments::Lease lease_;
    std::atomic<std::uint64_t> holding_{0};  // lease_.serial, for the calling thread
    std::chrono::milliseconds made_{0};   // how long its attachment took to make
    std::chrono::milliseconds roundTrip_{0};  // a kept attachment's latest request
    std::chrono::milliseconds wait_{0};       // how long the later databases wait for this one
    bool finishing_ = false;  // released with a transaction begun that nobody waited for
    bool cancelMet_ = false;
    // Read by the calling thread when a deadline passed, which may be while this one is set.
    std::atomic<JobClock::time_point> probeUntil_{JobClock::time_point{}};
};

DatabaseAsking::DatabaseAsking(int atOnce) : scheduler_(std::make_unique<JobScheduler>(atOnce)) {}

std::size_t DatabaseAsking::Queue(DatabaseQuery query) {
    const std::size_t index = queued_.size();
    if (!query.source.empty())
        Kept()->Configured(query.source, query.locations, query.user, query.password, query.keepSeconds);
    Queued q;
    q.query = std::make_shared<const DatabaseQuery>(std::move(query));
    longestTimeout_ = std::max(longestTimeout_, q.query->connectTimeout);
    for (const std::string& location : q.query->locations) {
        auto visit = std::make_shared<Visit>(q.query, location);
        q.visits.emplace_back(scheduler_->Add(visit, index), visit);
    }
    queued_.push_back(std::move(q));
    // The detach after an attachment, and a cancelled statement's answer, take a round trip more.
    scheduler_->SetLingerLimit(std::chrono::seconds(longestTimeout_ + 5));
    return index;
}

void DatabaseAsking::Start() { scheduler_->Start(); }

bool DatabaseAsking::Walk(std::size_t query, const std::function<void(data::TDataSet&)>& deliver,
                          const std::function<void(std::size_t, const std::string&)>& failed) {
    Queued& q = queued_.at(query);
    bool delivered = false;
    for (std::size_t k = 0; k < q.visits.size(); ++k) {
        auto& [job, visit] = q.visits[k];
        JobClock::time_point missed{};
        bool answered = scheduler_->Await(job, &missed);
        if (!answered && visit->KeptGaveNoAnswer(missed)) {
            // A link cut without a word: the kept attachment is given up silently, and the
            // database asked once more on a fresh one.
            scheduler_->Abandon(job);
            visit = std::make_shared<Visit>(q.query, visit->location(), true);
            job = scheduler_->Add(visit, query);
            scheduler_->Start();
            answered = scheduler_->Await(job);
        }
        if (!answered) {
            scheduler_->Abandon(job);
            log::LogPair("No answer", visit->location());
            failed(k, NoAnswerMessage(visit->location(), std::max(q.query->connectTimeout, 1)));
            continue;
        }
        log::LogLines(visit->log);
        std::string failure = visit->error;
        if (failure.empty() && visit->found != nullptr) {
            try {
                deliver(*visit->found);
                delivered = true;
            } catch (const std::exception& e) {
                failure = e.what();
            }
        }
        // Those after a row are let go before the next of them could begin its statement.
        if (delivered) {
            std::vector<std::size_t> later;
            for (std::size_t l = k + 1; l < q.visits.size(); ++l) later.push_back(q.visits[l].first);
            scheduler_->Abandon(later);
        }
        scheduler_->Done(job);
        if (delivered) return true;
        if (!failure.empty()) failed(k, failure);
    }
    return false;
}

DatabaseAsking::~DatabaseAsking() = default;

bool WaitForDatabaseWork() {
    const bool closed = Kept()->CloseAll();
    return WaitForJobThreads() && closed;
}

}  // namespace tav::sources
