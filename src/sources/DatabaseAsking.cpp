#include "sources/DatabaseAsking.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "db/IBDBXMan.h"
#include "log/ODSLog.h"
#include "platform/Error.h"
#include "platform/os/WorkerThread.h"

namespace tav::sources {

namespace {

using Clock = std::chrono::steady_clock;
using walk::Do;

// Which client function failed, and its SQL code, for whoever reads the trace: never its
// arguments or the statement, which hold the number searched for and the login.
void TraceClientCall(const std::exception& e) {
    const auto* server = dynamic_cast<const ServerError*>(&e);
    if (server == nullptr || *server->call() == '\0') return;
    log::LogPair("Client call failed", std::string(server->call()) + ", SQL code " + std::to_string(server->code()));
}

// An attachment's client objects. The machine lets one client call run on it at a time; only an
// interruption or an abort comes from another thread, each through its own shared object.
struct Conn {
    std::unique_ptr<db::TIBDBXMan> man;
    std::shared_ptr<sqlclient::TInterruption> interruption = std::make_shared<sqlclient::TInterruption>();
    std::shared_ptr<sqlclient::TAbort> aborter;
    db::TSimpleDataSet* ds = nullptr;
};

struct Task {
    walk::Action action;
    std::shared_ptr<Conn> conn;
    std::shared_ptr<sqlclient::TInterruption> interruption;
    std::shared_ptr<sqlclient::TAbort> aborter;
};

class Runner : public std::enable_shared_from_this<Runner> {
public:
    std::mutex m;
    std::condition_variable cv;
    walk::Machine machine;
    std::vector<std::string> hostLog;  // lines for the next calling thread to write
    // Set at the end of the process: the client is not called again (it may be finalised).
    std::atomic<bool> ending{false};

    walk::Ms Now() const { return std::chrono::duration_cast<walk::Ms>(Clock::now() - epoch_); }
    Clock::time_point At(walk::Ms t) const { return epoch_ + t; }
    Conn* Attachment(walk::AttId id) {
        const auto it = conns_.find(id);
        return it == conns_.end() ? nullptr : it->second.get();
    }

    // Carries out what the machine decided: queues its client calls and starts the threads they
    // need (the lock is let go meanwhile). True when the machine was told something else while the
    // lock was let go: a walk about to wait must ask it again, or it might wait for what happened.
    bool Dispatch(std::unique_lock<std::mutex>& hold) {
        const std::uint64_t mine = ++changes_;
        for (walk::Action& a : machine.TakeActions()) {
            Task t;
            std::shared_ptr<Conn>& conn = conns_[a.att];
            if (!conn) conn = std::make_shared<Conn>();
            t.conn = conn;
            // The next lookup's work is stopped through an interruption of its own (written here,
            // under the lock, while no call of the attachment runs).
            if (a.what == Do::End) {
                conn->interruption = std::make_shared<sqlclient::TInterruption>();
                conn->interruption->AllowCancel(false);
            }
            t.interruption = conn->interruption;
            t.aborter = conn->aborter;
            t.action = std::move(a);
            tasks_.push_back(std::move(t));
        }
        cv.notify_all();
        // A thread whose body has returned needs nobody: let go, it ends on its own. (Joined here it
        // might meet DeinitSearchDLL joining it too.)
        std::erase_if(threads_, [](const auto& t) { return t->Ended(); });
        const bool clock = !clockRunning_ && machine.NextDeadline(Now()).has_value();
        if (clock) clockRunning_ = true;
        const int need = static_cast<int>(tasks_.size()) - free_;
        if (need > 0) free_ += need;
        if (need <= 0 && !clock) return false;
        hold.unlock();
        std::vector<std::string> lines;
        int started = 0;
        for (int i = 0; i < need + (clock ? 1 : 0); ++i) {
            const bool isClock = clock && i == need;
            std::shared_ptr<os::WorkerThread> thread;
            try {
                thread = std::make_shared<os::WorkerThread>([self = shared_from_this(), isClock] {
                    if (isClock)
                        self->Tick();
                    else
                        self->Work();
                });
            } catch (const std::exception& e) {
                const log::DeferredLines defer(lines);
                log::LogPair("DatabaseAsking", e.what());
            }
            hold.lock();
            if (thread) {
                threads_.push_back(std::move(thread));
                started += isClock ? 0 : 1;
            } else if (isClock) {
                clockRunning_ = false;
            } else {
                --free_;
            }
            hold.unlock();
        }
        // Without a thread of its own a call runs here: it may wait, but it is made.
        for (int i = started; i < need; ++i) RunQueued();
        hold.lock();
        hostLog.insert(hostLog.end(), lines.begin(), lines.end());
        return changes_ != mine;
    }

    // The end of a close: the client objects go.
    void Drop(walk::AttId id) { conns_.erase(id); }

private:
    void Work() {
        std::unique_lock<std::mutex> hold(m);
        for (;;) {
            if (tasks_.empty()) {
                --free_;
                return;
            }
            Task t = std::move(tasks_.front());
            tasks_.pop_front();
            --free_;
            hold.unlock();
            walk::Outcome out = Run(t);
            hold.lock();
            Feed(t, std::move(out));
            ++free_;
            Dispatch(hold);
        }
    }

    void RunQueued() {
        std::unique_lock<std::mutex> hold(m);
        if (tasks_.empty()) return;
        Task t = std::move(tasks_.front());
        tasks_.pop_front();
        hold.unlock();
        walk::Outcome out = Run(t);
        hold.lock();
        Feed(t, std::move(out));
    }

    void Feed(const Task& t, walk::Outcome out) {
        if (t.action.what == Do::Interrupt || t.action.what == Do::Abort) return;
        if (t.action.what == Do::Close || (t.action.what == Do::Attach && out.result != walk::Result::Ok)) Drop(t.action.att);
        machine.Done(t.action.att, std::move(out), Now());
        ++changes_;
    }

    // Ticks the machine while anything is timed and no call does (the idle limit of what is kept).
    void Tick() {
        std::unique_lock<std::mutex> hold(m);
        for (;;) {
            const auto next = machine.NextDeadline(Now());
            if (!next || ending) {
                clockRunning_ = false;
                return;
            }
            cv.wait_until(hold, At(*next));
            machine.Tick(Now());
            clockRunning_ = true;  // Dispatch starts no second one
            Dispatch(hold);
        }
    }

    walk::Outcome Run(Task& t);

    Clock::time_point epoch_ = Clock::now();
    std::map<walk::AttId, std::shared_ptr<Conn>> conns_;
    std::deque<Task> tasks_;
    int free_ = 0;  // threads started or between tasks, not running one
    bool clockRunning_ = false;
    std::uint64_t changes_ = 0;  // what the machine was told, counted
    std::vector<std::shared_ptr<os::WorkerThread>> threads_;

    friend bool sources::WaitForDatabaseWork();
};

std::shared_ptr<Runner> TheRunner() {
    static const std::shared_ptr<Runner> runner = std::make_shared<Runner>();
    return runner;
}

// How long the end of the process waits for what is attached to close.
constexpr auto ClosingAtTheEnd = std::chrono::seconds(1);

// At the end of the process, before the client refuses calls: what is attached is closed as at
// DeinitSearchDLL, for a short while. A statement or transaction left open (a host that ends right
// after a search, before its attachment was given back) makes the client's own end crash.
constinit std::atomic<Runner*> g_atTheEnd{nullptr};  // while EndOfProcess holds it

void CloseAtTheEnd() {
    Runner* runner = g_atTheEnd.load();
    if (runner == nullptr) return;
    Runner& r = *runner;
    std::unique_lock<std::mutex> hold(r.m);
    if (r.machine.Empty()) return;
    r.machine.DeinitBegan(r.Now());
    r.Dispatch(hold);
    const auto until = std::min(r.At(r.machine.DeinitBound()), Clock::now() + ClosingAtTheEnd);
    r.cv.wait_until(hold, until, [&] { return r.machine.Empty(); });
    r.machine.DeinitEnded();
}

// Made after the first attachment (after the client's own static objects, so destroyed before
// them at the end of the process): from then on the client is left alone, and what is still
// attached is dropped with the process.
struct EndOfProcess {
    explicit EndOfProcess(std::shared_ptr<Runner> r) : runner(std::move(r)) { g_atTheEnd = runner.get(); }
    std::shared_ptr<Runner> runner;
    ~EndOfProcess() {
        g_atTheEnd = nullptr;
        runner->ending = true;
        runner->cv.notify_all();
    }
};

// Detaches; at the end of the process, when the client may be gone, drops the client's objects
// without a call.
void Detach(Conn& c, bool ending) {
    std::vector<std::string> unused;  // nothing of a closing reaches the log
    const log::DeferredLines defer(unused);
    c.ds = nullptr;
    if (ending)
        (void)c.man.release();
    else
        c.man.reset();
}

walk::Outcome Runner::Run(Task& t) {
    Conn& c = *t.conn;
    const walk::Action& a = t.action;
    walk::Outcome out;
    const log::DeferredLines defer(out.log);
    try {
        if (a.what == Do::Interrupt) {
            t.interruption->Interrupt();
            return out;
        }
        if (a.what == Do::Abort) {
            if (t.aborter) t.aborter->Abort();
            return out;
        }
        if (ending) {
            if (a.what == Do::Close) Detach(c, true);
            throw Error("The process is ending");
        }
        switch (a.what) {
            case Do::Attach:
                c.interruption->AllowCancel(false);
                // The client's own timeout comes a second later, so that a server which never
                // answers is always reported as what it is.
                c.man = std::make_unique<db::TIBDBXMan>(a.location, a.user, a.password, a.timeout + 1, c.interruption);
                c.aborter = c.man->GetConnection().Aborter;
                {
                    static const EndOfProcess endOfProcess{shared_from_this()};
                    // Registered after that object, so it runs before it: the closes still go through.
                    [[maybe_unused]] static const bool closing = (sqlclient::BeforeTheClientEnds(&CloseAtTheEnd), true);
                }
                break;
            case Do::Begin: c.man->GetConnection().BeginWork(); break;
            case Do::Prepare:
                log::LogMessage("dbMan Created");
                c.man->RaiseErrors = true;
                c.ds = c.man->PrepareDataSet("wqCors", a.sql);
                break;
            case Do::Execute:
                c.interruption->AllowCancel(true);
                try {
                    c.man->OpenDataSet("wqCors");
                } catch (...) {
                    c.interruption->AllowCancel(false);
                    throw;
                }
                c.interruption->AllowCancel(false);
                log::LogMessage("getds executed");
                // A cancel the server took and no statement met might meet the next lookup's.
                out.fit = !c.interruption->CancelTaken();
                out.result = c.ds->IsEmpty() ? walk::Result::Miss : walk::Result::Row;
                if (out.result == walk::Result::Row) c.ds->First();
                break;
            case Do::End: {
                std::vector<std::string> unused;
                const log::DeferredLines quiet(unused);
                c.ds = nullptr;
                sqlclient::TSQLConnection& connection = c.man->GetConnection();
                connection.HandOver(t.interruption);
                connection.EndWork(a.renew);
                out.begun = connection.WorkBegun();
                break;
            }
            case Do::Close: Detach(c, false); break;
            default: break;
        }
    } catch (const std::exception& e) {
        const auto* server = dynamic_cast<const ServerError*>(&e);
        out.result = server != nullptr && server->connectionLost() ? walk::Result::Lost : walk::Result::Failed;
        out.error = e.what();
        if (out.error.empty()) out.error = "Unknown database error";
        TraceClientCall(e);
        if (a.what == Do::Execute) out.fit = !c.interruption->CancelTaken() || (server != nullptr && server->cancelled());
    } catch (...) {
        // Whatever a client call raised, the database failed: never a silent miss.
        out.result = walk::Result::Failed;
        out.error = "Unknown database error";
        if (a.what == Do::Execute) out.fit = false;
    }
    return out;
}

}  // namespace

std::string NoAnswerMessage(const std::string& location, int connectTimeout) {
    return walk::Machine::NoAnswerMessage(location, connectTimeout);
}

DatabaseAsking::DatabaseAsking(int atOnce) {
    Runner& r = *TheRunner();
    const std::lock_guard<std::mutex> hold(r.m);
    call_ = r.machine.BeginCall(atOnce, r.Now());
}

DatabaseAsking::~DatabaseAsking() {
    Runner& r = *TheRunner();
    std::unique_lock<std::mutex> hold(r.m);
    r.machine.EndCall(call_, r.Now());
    r.Dispatch(hold);
}

std::size_t DatabaseAsking::Queue(DatabaseQuery query) {
    walk::Source s;
    s.locations = std::move(query.locations);
    s.user = std::move(query.user);
    s.password = std::move(query.password);
    s.section = std::move(query.source);
    s.sql = std::move(query.sql);
    s.connectTimeout = std::max(query.connectTimeout, 1);
    s.keepSeconds = query.keepSeconds;
    Runner& r = *TheRunner();
    std::unique_lock<std::mutex> hold(r.m);
    const std::size_t q = r.machine.Queue(call_, std::move(s), r.Now());
    r.Dispatch(hold);
    return q;
}

bool DatabaseAsking::Walk(std::size_t query, const std::function<void(data::TDataSet&)>& deliver,
                          const std::function<void(std::size_t, const std::string&)>& failed) {
    const std::shared_ptr<Runner> keep = TheRunner();
    Runner& r = *keep;
    std::unique_lock<std::mutex> hold(r.m);
    for (;;) {
        const std::vector<std::string> earlier = std::exchange(r.hostLog, {});
        walk::Step s = r.machine.Next(call_, query, r.Now());
        const bool moved = r.Dispatch(hold);
        if (s.kind == walk::Step::Wait && earlier.empty()) {
            if (moved) continue;
            if (const auto next = r.machine.NextDeadline(r.Now()))
                r.cv.wait_until(hold, r.At(*next));
            else
                r.cv.wait(hold);
            r.machine.Tick(r.Now());
            r.Dispatch(hold);
            continue;
        }
        if (s.kind == walk::Step::Finished && earlier.empty()) return s.found;
        data::TDataSet* row = nullptr;
        if (s.kind == walk::Step::Deliver)
            if (Conn* c = r.Attachment(s.att)) row = c->ds;
        // What the host sees, on its own thread and without the lock.
        hold.unlock();
        log::LogLines(earlier);
        log::LogLines(s.lines);
        std::string failure;
        switch (s.kind) {
            case walk::Step::Fail:
                if (!s.noAnswer.empty()) log::LogPair("No answer", s.noAnswer);
                failed(s.k, s.message);
                break;
            case walk::Step::Deliver:
                try {
                    if (row == nullptr) throw Error("Unknown database error");
                    deliver(*row);
                } catch (const std::exception& e) {
                    failure = e.what();
                    if (failure.empty()) failure = "Unknown database error";
                } catch (...) {
                    failure = "Unknown database error";
                }
                break;
            default: break;
        }
        hold.lock();
        if (s.kind == walk::Step::Deliver) {
            r.machine.Delivered(call_, query, failure.empty(), r.Now());
            r.Dispatch(hold);
            if (!failure.empty()) {
                hold.unlock();
                failed(s.k, failure);
                hold.lock();
            }
        }
    }
}

bool WaitForDatabaseWork() {
    const std::shared_ptr<Runner> keep = TheRunner();
    Runner& r = *keep;
    std::unique_lock<std::mutex> hold(r.m);
    r.machine.DeinitBegan(r.Now());
    r.Dispatch(hold);
    // One bound for everything: what is kept closes, what is under way ends.
    const auto until = r.At(r.machine.DeinitBound());
    bool done = r.cv.wait_until(hold, until, [&] { return r.machine.Empty(); });
    r.machine.DeinitEnded();
    const std::vector<std::shared_ptr<os::WorkerThread>> threads = r.threads_;
    r.cv.notify_all();
    hold.unlock();
    // Two host threads calling DeinitSearchDLL at once never join one thread together.
    static std::mutex joining;
    const std::lock_guard<std::mutex> one(joining);
    for (const auto& t : threads) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        done = t->Join(std::max(left, std::chrono::milliseconds(0))) && done;
    }
    return done;
}

}  // namespace tav::sources
