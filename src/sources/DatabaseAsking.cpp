#include "sources/DatabaseAsking.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "db/IBDBXMan.h"
#include "log/ODSLog.h"
#include "platform/Error.h"
#include "platform/os/WorkerThread.h"

namespace tav::sources {

namespace {

enum class State { Pending, Running, Answered };

// Which client function failed, and its SQL code, for whoever reads the trace: never its
// arguments or the statement, which hold the number searched for and the login.
void TraceClientCall(const std::exception& e) {
    const auto* server = dynamic_cast<const ServerError*>(&e);
    if (server == nullptr || *server->call() == '\0') return;
    log::LogPair("Client call failed", std::string(server->call()) + ", SQL code " + std::to_string(server->code()));
}

struct Visit {
    std::size_t query = 0;
    std::string location;
    State state = State::Pending;
    // Set by the calling thread: it is done with the answer, or will never take it.
    bool released = false;
    bool abandoned = false;
    bool askedByTheWalk = false;  // asked on the calling thread, which then lets it go itself
    std::shared_ptr<sqlclient::TInterruption> interruption = std::make_shared<sqlclient::TInterruption>();
    // The answer. The manager, and with it the attachment, stays until the answer is released,
    // so a row is delivered from its open dataset, and no more attachments are open at a time
    // than databases are asked at once.
    std::unique_ptr<db::TIBDBXMan> man;
    data::TDataSet* found = nullptr;
    std::string error;
    std::vector<std::string> log;
};

// Threads that outlived the search that started them, until they end.
struct Lingering {
    std::mutex m;
    std::vector<std::unique_ptr<os::WorkerThread>> threads;
    int connectTimeout = 0;  // the longest a thread of them may still wait on an attachment

    void Add(std::vector<std::unique_ptr<os::WorkerThread>> more, int timeout) {
        const std::lock_guard<std::mutex> hold(m);
        std::erase_if(threads, [](const auto& t) { return t->Ended() && t->Join(std::chrono::milliseconds(0)); });
        if (threads.empty()) connectTimeout = 0;
        for (auto& t : more)
            if (!t->Ended() || !t->Join(std::chrono::milliseconds(0))) threads.push_back(std::move(t));
        if (!threads.empty()) connectTimeout = std::max(connectTimeout, timeout);
    }
};

Lingering& LingeringThreads() {
    static Lingering lingering;
    return lingering;
}

}  // namespace

struct DatabaseAsking::Work {
    std::mutex m;
    std::condition_variable cv;
    // Deques: a thread holds a reference to its visit and query while the lock is not held.
    std::deque<DatabaseQuery> queries;
    std::deque<Visit> visits;
    std::vector<std::unique_ptr<os::WorkerThread>> threads;

    // The first visit nobody has taken yet, taken; nullptr when none is left.
    Visit* Take(std::unique_lock<std::mutex>&) {
        for (Visit& v : visits) {
            if (v.state != State::Pending || v.abandoned) continue;
            v.state = State::Running;
            return &v;
        }
        return nullptr;
    }

    // One database asked, as the walk asked it one after the other; no lock is held.
    void Ask(Visit& v) {
        const DatabaseQuery& q = queries[v.query];
        const log::DeferredLines defer(v.log);
        try {
            v.man = std::make_unique<db::TIBDBXMan>(v.location, q.user, q.password, q.connectTimeout, v.interruption);
            log::LogMessage("dbMan Created");
            v.man->RaiseErrors = true;
            db::TSimpleDataSet* ds = v.man->GetDataSet("wqCors", q.sql, true, false);
            log::LogMessage("getds executed");
            // RaiseErrors is on: a failure raises instead of answering no dataset.
            if (!ds->IsEmpty()) {
                ds->First();
                v.found = ds;
            }
        } catch (const std::exception& e) {
            v.error = e.what();
            v.found = nullptr;
            if (v.error.empty()) v.error = "Unknown database error";
            TraceClientCall(e);
        }
    }

    // Asks one database without the lock and makes its answer known.
    void Serve(std::unique_lock<std::mutex>& hold, Visit& v) {
        hold.unlock();
        Ask(v);
        hold.lock();
        v.state = State::Answered;
        cv.notify_all();
    }

    // Lets the attachment of an answered visit go, on the thread that asked it.
    void Release(std::unique_lock<std::mutex>& hold, Visit& v) {
        v.released = true;
        std::unique_ptr<db::TIBDBXMan> man = std::move(v.man);
        v.found = nullptr;
        hold.unlock();
        {
            std::vector<std::string> unused;  // nothing of a closing reaches the log from here
            const log::DeferredLines defer(unused);
            man.reset();
        }
        hold.lock();
    }

    // The calling thread is done with a visit, or will never take it.
    void Drop(std::unique_lock<std::mutex>& hold, Visit& v) {
        if (v.released) return;
        if (v.state == State::Running) v.interruption->Interrupt();
        if (v.askedByTheWalk) {
            Release(hold, v);
        } else {
            v.released = true;
            cv.notify_all();
        }
    }

    void RunWorker() {
        std::unique_lock<std::mutex> hold(m);
        while (Visit* v = Take(hold)) {
            Serve(hold, *v);
            cv.wait(hold, [v] { return v->released; });
            Release(hold, *v);
        }
    }
};

DatabaseAsking::DatabaseAsking(int atOnce) : work_(std::make_shared<Work>()), atOnce_(std::max(atOnce, 1)) {}

std::size_t DatabaseAsking::Queue(DatabaseQuery query) {
    const std::lock_guard<std::mutex> hold(work_->m);
    const std::size_t index = work_->queries.size();
    for (const std::string& location : query.locations) {
        Visit v;
        v.query = index;
        v.location = location;
        work_->visits.push_back(std::move(v));
    }
    work_->queries.push_back(std::move(query));
    return index;
}

void DatabaseAsking::Start() {
    if (atOnce_ <= 1) return;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(atOnce_), work_->visits.size());
    for (std::size_t i = work_->threads.size(); i < n; ++i) {
        try {
            work_->threads.push_back(std::make_unique<os::WorkerThread>([work = work_] { work->RunWorker(); }));
        } catch (const std::exception& e) {
            // Fewer threads, or none: the walk asks what nobody took itself.
            log::LogPair("DatabaseAsking", e.what());
            break;
        }
    }
}

bool DatabaseAsking::Walk(std::size_t query, const std::function<void(data::TDataSet&)>& deliver,
                          const std::function<void(std::size_t, const std::string&)>& failed) {
    Work& w = *work_;
    std::unique_lock<std::mutex> hold(w.m);
    bool delivered = false;
    std::size_t position = 0;
    for (Visit& v : w.visits) {
        if (v.query != query) continue;
        const std::size_t at = position++;
        if (delivered) {
            // Past the row delivered: nothing more is taken from this source.
            v.abandoned = true;
            w.Drop(hold, v);
            continue;
        }
        if (v.state == State::Pending && w.threads.empty()) {
            v.state = State::Running;
            v.askedByTheWalk = true;
            w.Serve(hold, v);
        }
        w.cv.wait(hold, [&v] { return v.state == State::Answered; });
        hold.unlock();
        log::LogLines(v.log);
        std::string failure = v.error;
        if (failure.empty() && v.found != nullptr) {
            try {
                deliver(*v.found);
                delivered = true;
            } catch (const std::exception& e) {
                failure = e.what();
            }
        }
        if (!failure.empty()) failed(at, failure);
        hold.lock();
        w.Drop(hold, v);
    }
    return delivered;
}

DatabaseAsking::~DatabaseAsking() {
    int timeout = 0;
    {
        std::unique_lock<std::mutex> hold(work_->m);
        for (Visit& v : work_->visits) {
            v.abandoned = true;
            work_->Drop(hold, v);
            timeout = std::max(timeout, work_->queries[v.query].connectTimeout);
        }
    }
    LingeringThreads().Add(std::move(work_->threads), timeout);
}

bool WaitForDatabaseWork() {
    Lingering& l = LingeringThreads();
    const std::lock_guard<std::mutex> hold(l.m);
    // The detach after an attachment, and a cancelled statement's answer, take a round trip more.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(l.connectTimeout + 5);
    std::erase_if(l.threads, [&](const auto& t) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return t->Join(std::max(left, std::chrono::milliseconds(0)));
    });
    if (l.threads.empty()) l.connectTimeout = 0;
    return l.threads.empty();
}

}  // namespace tav::sources
