#pragma once
// Every decision of the database walk, for the whole process, and nothing else: which database
// is asked when, what a missed deadline does, when a source's answer is settled, which row and
// which messages reach the host and in what order, and what becomes of each attachment (kept,
// handed to the next lookup, interrupted, aborted or closed). It has no thread, clock, lock or
// client call in it: the runner (DatabaseAsking) tells it what happened, with the time, and
// carries out the actions it returns. docs/maintaining.md has its table.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tav::sources::walk {

using Ms = std::chrono::milliseconds;  // a time since the runner's epoch, or a duration
using AttId = std::uint64_t;
using CallId = std::uint64_t;

// One source's databases as a search asks them.
struct Source {
    std::vector<std::string> locations;  // in the configured order
    std::string user, password;
    std::string section;  // the configuration's section; empty: none
    std::string sql;
    int connectTimeout = 1;  // seconds
    int keepSeconds = 0;     // idle and age limit of a kept attachment; 0 keeps nothing
};

// A client call, or a request about one, that the runner makes on a thread of its own.
enum class Do {
    Attach,     // a fresh attachment (location, user, password, timeout)
    Begin,      // a kept attachment's first request: starts the lookup's transaction
    Prepare,    // prepares the statement (sql)
    Execute,    // runs it and fetches the first row
    Interrupt,  // asks the server to cancel the running statement (from another thread)
    Abort,      // closes the client's side of the link at once (from another thread)
    End,        // ends the lookup's work, to keep the attachment; `renew` begins the next one's
    Close       // detaches
};

struct Action {
    Do what = Do::Attach;
    AttId att = 0;
    std::string location, user, password, sql;
    int timeout = 1;
    bool renew = false;
    // The database it is for, when it is for one: call, source, position.
    CallId call = 0;
    std::size_t q = 0, k = 0;
};

// What a client call came back with.
enum class Result { Ok, Row, Miss, Failed, Lost };
struct Outcome {
    Result result = Result::Ok;
    std::string error;
    std::vector<std::string> log;  // the lines the call logged, for its database's turn
    bool fit = true;    // fit to keep (no cancel taken that no statement met)
    bool begun = false; // End with renew: the next lookup's transaction is begun
};

// What the walk of a source does next, on the calling thread.
struct Step {
    enum Kind { Wait, Lines, Deliver, Fail, Finished } kind = Wait;
    std::vector<std::string> lines;  // written first
    std::size_t k = 0;               // the database's position in its source
    AttId att = 0;                   // Deliver: whose row
    std::string message;             // Fail
    std::string noAnswer;            // Fail for a database that gave no answer: its location
    bool found = false;              // Finished
};

class Machine {
public:
    // A host call begins; nothing is asked yet.
    CallId BeginCall(int atOnce, Ms now);
    // Queues a source of the call, whose databases are asked from now on; its number.
    std::size_t Queue(CallId call, Source source, Ms now);
    // The walk of queued source `query`: what the calling thread does now.
    Step Next(CallId call, std::size_t query, Ms now);
    // The row of Step::Deliver was delivered, or its delivery failed (the database then counts
    // as failed, with that message, and the walk goes on).
    void Delivered(CallId call, std::size_t query, bool ok, Ms now);
    // The host call ends: what it still asks is let go.
    void EndCall(CallId call, Ms now);

    // A client call of `att` came back.
    void Done(AttId att, Outcome outcome, Ms now);
    // Time passed.
    void Tick(Ms now);
    // DeinitSearchDLL begins: nothing is kept from now on, what is kept is closed; it may wait
    // until Empty() or until DeinitBound().
    void DeinitBegan(Ms now);
    void DeinitEnded();
    Ms DeinitBound() const { return deinitUntil_; }

    // The actions decided since the last call, in order.
    std::vector<Action> TakeActions();
    // The earliest time at which Tick decides something; none: only an event will.
    std::optional<Ms> NextDeadline(Ms now) const;
    // No attachment exists, being made or kept.
    bool Empty() const { return atts_.empty(); }
    bool Kept() const;
    // Checks what must hold after every step; the first broken rule, or empty.
    std::string Broken() const;
    // The calls, entries and attachments, for a reader of a failed schedule.
    std::string Describe() const;
    // Everything that decides what the machine does next, as bytes, its times taken from `now` and
    // its attachments by their order: two machines whose states are equal act alike from here (a
    // model checker's visited set). Returns each attachment's place in that order.
    std::map<AttId, std::int64_t> State(std::string& out, Ms now) const;
    // How many attachments the call uses now (being made, probed, asked, answered or ending).
    int InUse(CallId call) const;

    // The message of a database that gave no answer within its connect timeout.
    static std::string NoAnswerMessage(const std::string& location, int connectTimeout);

private:
    enum class E { NotStarted, AwaitPlace, Attaching, Probing, Preparing, Prepared, Executing, Answered, Taken, GivenUp };
    enum class A { Busy, Ready, Idle, Ending, Closing };
    struct Ref {
        CallId call = 0;
        std::size_t q = 0, k = 0;
        bool operator==(const Ref&) const = default;
    };
    struct Entry {
        std::string location;
        E state = E::NotStarted;
        AttId att = 0;
        bool placeHeld = false;   // counts against the call's atOnce
        bool holder = false;      // holds the location's place in the pool
        bool fresh = false;       // does not take a kept attachment
        Ms deadline{0};           // no attachment ready by then: no answer
        Ms returnUntil{0};        // waits for the holder's attachment coming back until then
        Ms executedAt{0};
        Result result = Result::Miss;
        std::string error;
        bool noAnswer = false;
        std::vector<std::string> log;
    };
    struct Query {
        Source source;
        std::vector<Entry> entries;
        std::size_t cursor = 0;
        bool finished = false, found = false;
    };
    struct Call {
        int atOnce = 1;
        bool keep = true;
        bool ended = false;
        std::deque<Query> queries;
        std::optional<std::size_t> walking;
    };
    struct Att {
        std::string location, user, password, section;
        int connectTimeout = 1, keepSeconds = 0;
        A state = A::Busy;
        Do inFlight = Do::Attach;
        Ms issuedAt{0};
        Ms callDeadline{0};  // 0: none; past it the link is taken for silent and aborted
        bool aborted = false;
        std::optional<Ref> owner;
        Ms made{0};          // how long making it took
        Ms madeAt{0};
        bool begun = false;  // its lookup's transaction begun already (handed on)
        bool fit = true;
        bool interrupted = false;
        Ms idleUntil{0};
    };
    struct Place {
        AttId idle = 0;
        AttId attaching = 0;          // the one attempt under way for the location
        std::optional<Ref> holder;    // the entry whose attachment is the kept one
    };

    Entry* Find(const Ref& r);
    const Entry* Find(const Ref& r) const;
    bool Keepable(const Entry& e, const Query& q, const Call& c) const;
    void Emit(Action a);
    void Issue(AttId id, Do what, Ms now, Ms deadline = Ms{0});
    void Pump(Ms now);
    void StartEntry(const Ref& r, Ms now);
    void Proceed(const Ref& r, Ms now);
    void AttachFresh(const Ref& r, Ms now);
    void GiveUpAttachment(const Ref& r, Ms now);
    void Answer(Entry& e, Result result, std::string error, Ms now);
    void Let(const Ref& r, E to, Ms now);
    void ReleaseAtt(AttId id, Ms now);
    void Close(AttId id, Ms now);
    void Forget(AttId id);
    void FreeOwner(Att& a);
    bool TurnCame(const Query& q, std::size_t k, Ms now) const;
    Ms ProbeWait(const Att& a) const;
    Ms CloseWait(const Att& a) const;
    std::optional<Ref> Waiter(const std::string& location, const Att& a) const;

    std::map<CallId, Call> calls_;
    std::map<AttId, Att> atts_;
    std::map<std::string, Place> places_;
    std::map<std::string, Ms> statementTook_;  // per location, the latest statement's time
    std::vector<Action> actions_;
    CallId lastCall_ = 0;
    AttId lastAtt_ = 0;
    bool deinit_ = false;
    Ms deinitUntil_{0};
};

}  // namespace tav::sources::walk
