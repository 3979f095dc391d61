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
// databases are asked at once.
class DatabaseAsking::Visit final : public Job {
public:
    Visit(std::shared_ptr<const DatabaseQuery> query, std::string location)
        : query_(std::move(query)), location_(std::move(location)) {}

    void Run(JobControl& control) override {
        const log::DeferredLines defer(log);
        try {
            const int timeout = std::max(query_->connectTimeout, 1);
            const auto deadline = JobClock::now() + std::chrono::seconds(timeout);
            control.SetDeadline(deadline);
            const auto attachFrom = JobClock::now();
            {
                if (!underWay_->Enter(location_, deadline, [this] { return interruption_->Interrupted(); }))
                    throw NoAnswer(NoAnswerMessage(location_, timeout));
                struct Leave {
                    AttachmentsUnderWay& u;
                    const std::string& l;
                    ~Leave() { u.Leave(l); }
                } leave{*underWay_, location_};
                // The client's own timeout comes a second later, so that a server which never
                // answers is always reported as what it is.
                man_ = std::make_unique<db::TIBDBXMan>(location_, query_->user, query_->password, timeout + 1,
                                                       interruption_);
            }
            control.ClearDeadline();
            log::LogMessage("dbMan Created");
            // The statements of the later databases wait for the first one's answer: when it holds
            // the row, they need not make the server scan at all. They wait no longer than half
            // the time the first one's attachment took (a few round trips), so a miss over many
            // databases still costs little more than one (measured: bench_links).
            const auto attach = std::chrono::duration_cast<std::chrono::milliseconds>(JobClock::now() - attachFrom);
            const auto grace = std::clamp(attach / 2, std::chrono::milliseconds(1), std::chrono::milliseconds(1000));
            if (!control.AwaitTurn(grace)) return;
            man_->RaiseErrors = true;
            db::TSimpleDataSet* ds = man_->GetDataSet("wqCors", query_->sql, true, false);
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
        }
    }

    void Release() override {
        std::vector<std::string> unused;  // nothing of a closing reaches the log from here
        const log::DeferredLines defer(unused);
        found = nullptr;
        man_.reset();
    }

    void Interrupt() override {
        interruption_->Interrupt();
        underWay_->Wake();
    }

    const std::string& location() const { return location_; }

    // The answer, read by the walk once the scheduler says it is there.
    data::TDataSet* found = nullptr;
    std::string error;
    std::vector<std::string> log;

private:
    std::shared_ptr<const DatabaseQuery> query_;
    std::string location_;
    std::shared_ptr<AttachmentsUnderWay> underWay_ = UnderWay();
    std::shared_ptr<sqlclient::TInterruption> interruption_ = std::make_shared<sqlclient::TInterruption>();
    std::unique_ptr<db::TIBDBXMan> man_;
};

DatabaseAsking::DatabaseAsking(int atOnce) : scheduler_(std::make_unique<JobScheduler>(atOnce)) {}

std::size_t DatabaseAsking::Queue(DatabaseQuery query) {
    const std::size_t index = queued_.size();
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
    const Queued& q = queued_.at(query);
    bool delivered = false;
    for (std::size_t k = 0; k < q.visits.size(); ++k) {
        const auto& [job, visit] = q.visits[k];
        if (delivered) {
            scheduler_->Abandon(job);
            continue;
        }
        if (!scheduler_->Await(job)) {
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
        if (delivered)
            for (std::size_t later = k + 1; later < q.visits.size(); ++later) scheduler_->Abandon(q.visits[later].first);
        scheduler_->Done(job);
        if (!failure.empty()) failed(k, failure);
    }
    return delivered;
}

DatabaseAsking::~DatabaseAsking() = default;

bool WaitForDatabaseWork() { return WaitForJobThreads(); }

}  // namespace tav::sources
