// The walk's state machine driven by a deterministic simulator: a fake clock, fake databases
// (a hit, a miss, failing, silent before the attachment, stuck after the connect packet, a kept
// attachment dropped, a kept link gone silent, a kept attachment past its age), one or two host
// calls, Deinit or the end of the process at any step. Each schedule checks after every step
// what must hold, and at the end that the host saw what the one-at-a-time walk shows.
// TAV_WALK_SCHEDULES sets the number of random schedules (100,000 unless set); TAV_WALK_STATES the
// states explored of each small deployment (12,000), TAV_WALK_PATHS=n explores every n-th one.
#include "sources/WalkMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using namespace tav::sources::walk;

enum class Kind { Hit, Miss, Failing, SilentBefore, StuckAfter };
enum class Fate { None, Dropped, Silent, Aged };  // what befalls a kept attachment between two calls

struct Db {
    Kind kind = Kind::Miss;
    Fate fate = Fate::None;
};

struct Deployment {
    std::vector<std::vector<Db>> sources;  // one or two sources
    int atOnce = 1;
    bool keep = false;
    bool twoAtOnce = false;  // two host calls at the same time; otherwise one after the other
    int connectTimeout = 2;
    // An interactive choice: every source queued at once and each walked, a row or not.
    bool choose = false;
    // The second source names the first one's databases (a digit given twice, or two sections of
    // one server's databases).
    bool shared = false;
};

std::string Location(std::size_t s, std::size_t k) { return "host:/s" + std::to_string(s) + "d" + std::to_string(k); }
std::string Location(const Deployment& d, std::size_t s, std::size_t k) { return Location(d.shared ? 0 : s, k); }

// What the host sees of one call.
struct Seen {
    std::vector<std::string> messages;
    std::vector<std::string> rows;
    bool found = false;
    bool operator==(const Seen&) const = default;
};

// The one-at-a-time walk: the sources in order, their databases in order; a source's first row
// ends it, and the search's first ends the direct search.
Seen Serial(const Deployment& d, int timeout) {
    Seen s;
    for (std::size_t si = 0; si < d.sources.size() && (d.choose || !s.found); ++si)
        for (std::size_t k = 0; k < d.sources[si].size(); ++k) {
            const Kind kind = d.sources[si][k].kind;
            if (kind == Kind::Failing) s.messages.push_back(std::to_string(k) + ":failing");
            if (kind == Kind::SilentBefore || kind == Kind::StuckAfter)
                s.messages.push_back(std::to_string(k) + ":" + Machine::NoAnswerMessage(Location(d, si, k), timeout));
            if (kind == Kind::Hit) {
                s.rows.push_back(Location(d, si, k));
                s.found = true;
                break;
            }
        }
    return s;
}

// Picks among the choices of a step: at random, or along a path for the exhaustive walk.
struct Chooser {
    std::mt19937_64* random = nullptr;
    std::vector<std::pair<int, int>>* path = nullptr;  // (choice, count) per step
    std::size_t step = 0;
    int Pick(int count) {
        if (count <= 1) return 0;
        if (random != nullptr) return static_cast<int>((*random)() % static_cast<unsigned>(count));
        if (step < path->size()) return (*path)[step++].first;
        path->push_back({0, count});
        ++step;
        return 0;
    }
    // The next path, depth first; false when every one was taken.
    static bool Advance(std::vector<std::pair<int, int>>& path) {
        while (!path.empty() && path.back().first + 1 >= path.back().second) path.pop_back();
        if (path.empty()) return false;
        ++path.back().first;
        return true;
    }
};

class Simulator {
public:
    Simulator(Deployment d, Chooser chooser, int deinitAt, int endAt) : d_(std::move(d)), choose_(chooser), deinitAt_(deinitAt), endAt_(endAt) {}

    // A choice of a step: a host thread runs, a client call comes back, time passes, Deinit begins.
    struct Choice {
        enum Kind { Host, Complete, Advance, Deinit } kind = Host;
        std::uint64_t id = 0;
        Ms t{0};
    };

    // Runs the schedule; the first broken rule, or empty.
    std::string Run() {
        Begin();
        std::vector<Choice> choices;
        for (int steps = 0; steps < 20000; ++steps) {
            if (steps == endAt_) return {};  // the process ends: nothing more happens, nothing may be checked
            if (steps == deinitAt_ && !deinit_) BeginDeinit();
            std::string result;
            if (!Settle(choices, result)) return result;
            const int pick = choose_.Pick(static_cast<int>(choices.size()));
            if (trace_) std::printf("  %lld ms: choice %d of %zu\n", static_cast<long long>(now_.count()), pick, choices.size());
            Apply(choices[static_cast<std::size_t>(pick)]);
        }
        return "no end after 20,000 steps";
    }

    // The host calls begin.
    void Begin() {
        for (int h = 0; h < 2; ++h) hosts_.push_back(Host{});
        StartHost(0);
        if (d_.twoAtOnce) StartHost(1);
    }

    // Does what happens without a choice and checks what must hold; then the choices of the step
    // (true), or the end of the schedule with its first broken rule or empty (false). `deinit`
    // offers the beginning of Deinit as a choice.
    bool Settle(std::vector<Choice>& choices, std::string& result, bool deinit = false) {
        for (;;) {
            choices.clear();
            if (const std::string b = m_.Broken(); broken_.empty() && !b.empty()) broken_ = "at " + std::to_string(now_.count()) + " ms: " + b;
            if (broken_.empty()) {
                Collect();
                CheckBounds();
            }
            if (!broken_.empty()) {
                result = broken_;
                return false;
            }
            // The host calls still under way, and whether the second begins now.
            bool anyHost = false;
            for (Host& h : hosts_) anyHost = anyHost || (h.started && !h.done);
            if (!anyHost && !hosts_[1].started) {
                ApplyFates();
                StartHost(1);
                continue;
            }
            if (!anyHost && (!deinit_ || deinitDone_) && calls_.empty()) {
                result = Finish();
                return false;
            }
            for (std::size_t h = 0; h < hosts_.size(); ++h)
                if (hosts_[h].started && !hosts_[h].done && hosts_[h].dirty) choices.push_back({Choice::Host, h});
            // A host thread runs at once when woken: time passes while every one waits.
            bool due = false;
            for (const Host& h : hosts_) due = due || (h.started && !h.done && h.dirty);
            for (auto& [id, c] : calls_) {
                if (c.never) continue;
                if (c.earliest <= now_) choices.push_back({Choice::Complete, id});
                due = due || c.latest <= now_;
            }
            if (!due) {
                if (const auto next = NextTime()) choices.push_back({Choice::Advance, 0, *next});
            }
            if (deinit_ && !deinitDone_ && (m_.Empty() || now_ >= m_.DeinitBound())) {
                EndDeinit();
                continue;
            }
            if (deinit && !deinit_) choices.push_back({Choice::Deinit});
            if (choices.empty()) {
                result = "nothing can happen, at " + std::to_string(now_.count()) + " ms";
                return false;
            }
            return true;
        }
    }

    // How long each host call has waited so far (0 for one not begun).
    std::array<std::int64_t, 2> Waited() const {
        std::array<std::int64_t, 2> w{0, 0};
        for (std::size_t h = 0; h < 2; ++h)
            if (hosts_[h].started && !hosts_[h].done) w[h] = (now_ - hosts_[h].start).count();
        return w;
    }

    void Apply(const Choice& c) {
        switch (c.kind) {
            case Choice::Host: HostStep(c.id); break;
            case Choice::Complete: Complete(c.id); break;
            case Choice::Advance: Advance(c.t); break;
            case Choice::Deinit: BeginDeinit(); break;
        }
    }

    // Everything that decides what happens from here, the machine's and the fakes', as bytes; the
    // times taken from now, the client calls under way by their order, not their numbers.
    void State(std::string& out, bool withStarts = true) const {
        out.clear();
        // The fakes name attachments by the machine's order of them; what the machine no longer
        // knows counts only when it was neither closed nor a failed attempt.
        const std::map<AttId, std::int64_t> rank = m_.State(out, now_);
        const auto of = [&](AttId id) { const auto it = rank.find(id); return it == rank.end() ? std::int64_t{-1} : it->second; };
        const auto put = [&](std::int64_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); };
        const auto text = [&](const std::string& t) {
            put(static_cast<std::int64_t>(t.size()));
            out += t;
        };
        for (const Host& h : hosts_) {
            put((h.started ? 4 : 0) + (h.done ? 2 : 0) + (h.dirty ? 1 : 0));
            put(static_cast<std::int64_t>(h.call));
            put(static_cast<std::int64_t>(h.source * 64 + h.query));
            if (withStarts) put((h.start - now_).count());
            put(static_cast<std::int64_t>(h.seen.messages.size()));
            for (const std::string& m : h.seen.messages) text(m);
            put(static_cast<std::int64_t>(h.seen.rows.size()));
            for (const std::string& r : h.seen.rows) text(r);
            put(h.seen.found ? 1 : 0);
            put(static_cast<std::int64_t>(h.settled.size()));
            for (std::size_t q : h.settled) put(static_cast<std::int64_t>(q));
        }
        put(static_cast<std::int64_t>(calls_.size()));
        for (const auto& [id, c] : calls_) {
            put(static_cast<std::int64_t>(c.a.what) * 2 + (c.a.renew ? 1 : 0));
            put(of(c.a.att));
            text(c.a.location);
            put((c.earliest - now_).count());
            put((c.latest - now_).count());
            put(c.never ? (c.issued - now_).count() : 0);  // read only of a call that never ends
            put(c.never ? 1 : 0);
            put(static_cast<std::int64_t>(c.out.result) * 2 + (c.out.begun ? 1 : 0));
            text(c.out.error);
        }
        std::int64_t unclosed = 0;
        for (const auto& [id, at] : atts_) {
            if (of(id) < 0) {
                unclosed += !closed_.contains(id) && at.last != Do::Attach;
                continue;
            }
            put(of(id));
            put(static_cast<std::int64_t>(at.s * 64 + at.k));
            put(closed_.contains(id) ? 0 : (at.madeAt - now_).count());
            put((at.broken ? 8 : 0) + (at.aborted ? 4 : 0) + (at.transaction ? 2 : 0) + (at.lastRenew ? 1 : 0));
            put(static_cast<std::int64_t>(at.last));
            put(closed_.contains(id) ? 1 : 0);
        }
        put(unclosed);
        put((deinit_ ? 4 : 0) + (deinitDone_ ? 2 : 0) + (duringDeinit_ ? 1 : 0));
    }

private:
    struct Host {
        bool started = false, done = false, dirty = true;
        CallId call = 0;
        std::size_t source = 0, query = 0;
        std::vector<std::size_t> queries;  // a choice's, queued at once
        Ms start{0}, bound{0};
        Seen seen;
        std::set<std::size_t> settled;  // queries whose answer is settled
    };
    struct Pending {
        Action a;
        Ms earliest{0}, latest{0}, issued{0};
        bool never = false;  // until aborted
        Outcome out;
    };
    struct AttSeen {
        std::size_t s = 0, k = 0;
        Ms madeAt{0};
        bool broken = false;  // the kept link's fate has struck
        bool aborted = false;
        bool transaction = false;
        Do last = Do::Attach;
        bool lastRenew = false;
    };

    std::pair<std::size_t, std::size_t> Parse(const std::string& location) const {
        const auto d = location.find('d', 7);
        return {std::stoul(location.substr(7, d - 7)), std::stoul(location.substr(d + 1))};
    }
    const Db& DbAt(const std::string& location) const {
        const auto [s, k] = Parse(location);
        return d_.sources[s][k];
    }

    void StartHost(std::size_t h) {
        Host& host = hosts_[h];
        host.started = true;
        host.start = now_;
        host.call = m_.BeginCall(d_.atOnce, now_);
        // Each database: a probe of its kept one, the connect timeout and a second, a statement.
        Ms bound{0};
        for (const auto& s : d_.sources) bound += Ms(static_cast<long>(s.size()) * (d_.connectTimeout * 2000 + 3000));
        host.bound = bound;
        if (d_.choose) {
            for (std::size_t s = 0; s < d_.sources.size(); ++s) host.queries.push_back(QueueSource(h, s));
            host.query = host.queries[0];
        } else {
            host.query = QueueSource(h, 0);
        }
    }
    std::size_t QueueSource(std::size_t h, std::size_t source) {
        Host& host = hosts_[h];
        Source src;
        for (std::size_t k = 0; k < d_.sources[source].size(); ++k) src.locations.push_back(Location(d_, source, k));
        src.user = "u";
        src.password = "p";
        src.section = "S" + std::to_string(source);
        src.sql = "select";
        src.connectTimeout = d_.connectTimeout;
        src.keepSeconds = d_.keep ? 5 : 0;
        host.dirty = true;
        return m_.Queue(host.call, src, now_);
    }

    void HostStep(std::size_t h) {
        Host& host = hosts_[h];
        const Step s = m_.Next(host.call, host.query, now_);
        if (trace_) std::printf("  %lld ms: host %zu step %d k %zu %s\n", static_cast<long long>(now_.count()), h, static_cast<int>(s.kind), s.k, s.message.c_str());
        switch (s.kind) {
            case Step::Wait: host.dirty = false; break;
            case Step::Lines: break;
            case Step::Fail: host.seen.messages.push_back(std::to_string(s.k) + ":" + s.message); break;
            case Step::Deliver:
                if (!atts_.contains(s.att)) broken_ = "a row of no attachment";
                host.seen.rows.push_back(Location(d_, host.source, s.k));
                host.seen.found = true;
                host.settled.insert(host.query);
                m_.Delivered(host.call, host.query, true, now_);
                break;
            case Step::Finished:
                host.settled.insert(host.query);
                if ((d_.choose || !s.found) && host.source + 1 < d_.sources.size()) {
                    ++host.source;
                    host.query = d_.choose ? host.queries[host.source] : QueueSource(h, host.source);
                    break;
                }
                m_.EndCall(host.call, now_);
                host.done = true;
                if (now_ - host.start > host.bound) broken_ = "the host call took longer than its bound";
                if (host.seen != Serial(d_, d_.connectTimeout))
                    broken_ = "the host saw another answer than the one-at-a-time walk (" + Describe(host.seen) + " against " +
                              Describe(Serial(d_, d_.connectTimeout)) + ")";
                break;
        }
    }

    static std::string Describe(const Seen& s) {
        std::string t = s.found ? "rows" : "no row";
        for (const auto& r : s.rows) t += " " + r;
        for (const auto& m : s.messages) t += ", " + m;
        return t;
    }

    // The machine's decisions become client calls under way.
    void Collect() {
        for (Action& a : m_.TakeActions()) {
            for (const Host& h : hosts_)
                if (h.started && h.call == a.call && h.settled.contains(a.q) &&
                    (a.what == Do::Attach || a.what == Do::Begin || a.what == Do::Execute || a.what == Do::Prepare))
                    broken_ = "something started after the answer was settled";
            Pending p;
            p.a = a;
            p.issued = now_;
            p.earliest = now_ + Ms(1);
            p.latest = now_ + Ms(20);
            const Db& db = DbAt(a.location);
            AttSeen& at = atts_[a.att];
            switch (a.what) {
                case Do::Attach: {
                    const auto [s, k] = Parse(a.location);
                    at.s = s;
                    at.k = k;
                    int under = 0;
                    for (const auto& [id, c] : calls_) under += c.a.what == Do::Attach && c.a.location == a.location;
                    if (under > 0) broken_ = "a second attempt under way for " + a.location;
                    p.earliest = now_ + Ms(10);
                    p.latest = now_ + Ms(40);
                    if (db.kind == Kind::Failing) {
                        p.out.result = Result::Failed;
                        p.out.error = "failing";
                    }
                    if (db.kind == Kind::SilentBefore) {
                        // The client gives up a second after the connect timeout.
                        p.earliest = p.latest = now_ + Ms(a.timeout * 1000 + 1000);
                        p.out.result = Result::Failed;
                        p.out.error = "network timeout";
                    }
                    if (db.kind == Kind::StuckAfter) {
                        p.earliest = p.latest = now_ + Ms(a.timeout * 3000);
                        p.out.result = Result::Failed;
                        p.out.error = "connection shut down";
                    }
                    break;
                }
                case Do::Begin:
                case Do::Prepare:
                    if (a.what == Do::Begin || at.last == Do::End) {
                        // A kept attachment's first request: it must not be past its age.
                        if (d_.keep && now_ >= at.madeAt + Ms(5000)) broken_ = "a kept attachment reused past its age";
                    }
                    if (at.broken && db.fate == Fate::Dropped) p.out.result = Result::Lost;
                    if (at.broken && db.fate == Fate::Silent) p.never = true;
                    at.transaction = true;
                    break;
                case Do::Execute:
                    p.latest = now_ + Ms(60);
                    p.out.result = db.kind == Kind::Hit ? Result::Row : Result::Miss;
                    break;
                case Do::Interrupt: {
                    for (auto& [id, c] : calls_)
                        if (c.a.att == a.att && c.a.what == Do::Execute) {
                            c.out.result = Result::Failed;
                            c.out.error = "cancelled";
                            c.latest = std::max(c.earliest, now_ + Ms(2));
                        }
                    continue;
                }
                case Do::Abort: {
                    at.aborted = true;
                    for (auto& [id, c] : calls_)
                        if (c.a.att == a.att) {
                            c.never = false;
                            c.earliest = c.latest = now_;
                            if (c.a.what != Do::Close) c.out.result = Result::Lost;
                        }
                    continue;
                }
                case Do::End:
                    if (at.broken && db.fate == Fate::Silent) p.never = true;
                    break;
                case Do::Close:
                    if (at.broken && db.fate == Fate::Silent) p.never = true;
                    break;
            }
            if (at.aborted && a.what != Do::Close) p.out.result = Result::Lost;
            if (at.aborted) p.never = false, p.earliest = p.latest = now_;
            for (const auto& [id, c] : calls_)
                if (c.a.att == a.att) broken_ = "two client calls at once on one attachment";
            if (trace_)
                std::printf("  %lld ms: %d att %llu %s%s\n", static_cast<long long>(now_.count()), static_cast<int>(a.what),
                            static_cast<unsigned long long>(a.att), a.location.c_str(), p.never ? " (never)" : "");
            calls_[++lastPending_] = p;
        }
    }

    void Complete(std::uint64_t id) {
        Pending p = calls_.at(id);
        calls_.erase(id);
        AttSeen& at = atts_[p.a.att];
        if (p.a.what == Do::Attach && p.out.result == Result::Ok) at.madeAt = now_;
        if (p.a.what == Do::End) {
            p.out.begun = p.a.renew && p.out.result == Result::Ok;
            at.transaction = p.out.begun;
            at.lastRenew = p.a.renew;
        }
        if (p.a.what == Do::Close) {
            closed_.insert(p.a.att);
            at.transaction = false;
        }
        at.last = p.a.what;
        m_.Done(p.a.att, p.out, now_);
        for (Host& h : hosts_) h.dirty = true;
    }

    std::optional<Ms> NextTime() const {
        std::optional<Ms> next = m_.NextDeadline(now_);
        const auto at = [&](Ms t) {
            if (t > now_ && (!next || t < *next)) next = t;
        };
        for (const auto& [id, c] : calls_)
            if (!c.never) {
                at(c.earliest);
                at(c.latest);
            }
        if (deinit_ && !deinitDone_) at(m_.DeinitBound());
        if (next && *next <= now_) next = now_ + Ms(1);
        return next;
    }

    void Advance(Ms t) {
        now_ = std::max(t, now_);
        m_.Tick(now_);
        for (Host& h : hosts_) h.dirty = true;
    }

    // Between two calls one after the other: the links' fates strike, and time passes.
    void ApplyFates() {
        bool aged = false;
        for (auto& [id, at] : atts_) {
            if (closed_.contains(id)) continue;
            const Db& db = d_.sources[at.s][at.k];
            if (db.fate == Fate::Dropped || db.fate == Fate::Silent) at.broken = true;
            aged = aged || db.fate == Fate::Aged;
        }
        if (aged && (!deinit_ || deinitDone_)) Advance(now_ + Ms(4990));
    }

    void BeginDeinit() {
        deinit_ = true;
        deinitFrom_ = now_;
        m_.DeinitBegan(now_);
        if (trace_) std::printf("  %lld ms: Deinit begins\n", static_cast<long long>(now_.count()));
    }
    void EndDeinit() {
        deinitDone_ = true;
        if (trace_) std::printf("  %lld ms: Deinit ends (from %lld, bound %lld, empty %d)\n", static_cast<long long>(now_.count()), static_cast<long long>(deinitFrom_.count()), static_cast<long long>(m_.DeinitBound().count()), m_.Empty() ? 1 : 0);
        if (now_ > m_.DeinitBound()) broken_ = "Deinit waited past its bound";
        // A silent link never makes Deinit wait its whole bound: it is aborted before.
        for (const auto& [id, c] : calls_)
            if (c.never && now_ - c.issued > Ms(d_.connectTimeout * 1000)) broken_ = "Deinit waited its whole bound on a silent link\n" + m_.Describe();
        m_.DeinitEnded();
        for (const Host& h : hosts_)
            if (h.started && !h.done) duringDeinit_ = true;
    }

    void CheckBounds() {
        for (const Host& h : hosts_)
            if (h.started && !h.done && now_ - h.start > h.bound) broken_ = "a host call is past its bound";
    }

    // Everything under way ends; what is kept closes once idle its time.
    std::string Finish() {
        // What stays kept holds no transaction.
        if (calls_.empty())
            for (const auto& [id, at] : atts_)
                if (!closed_.contains(id) && at.transaction) return "a kept attachment holds a transaction";
        if (deinitDone_ && !duringDeinit_ && m_.Kept()) return "Deinit left something kept";
        for (int i = 0; i < 1000 && !(m_.Empty() && calls_.empty()); ++i) {
            Collect();
            if (!broken_.empty()) return broken_;
            if (!calls_.empty()) {
                auto first = calls_.end();
                for (auto it = calls_.begin(); it != calls_.end(); ++it)
                    if (!it->second.never && (first == calls_.end() || it->second.earliest < first->second.earliest)) first = it;
                if (first == calls_.end()) {
                    // Only silent links are left: the machine's deadline must abort them.
                    const auto next = m_.NextDeadline(now_);
                    if (!next) return "a client call that never ends is left";
                    Advance(*next);
                    continue;
                }
                now_ = std::max(now_, first->second.earliest);
                Complete(first->first);
                continue;
            }
            const auto next = m_.NextDeadline(now_);
            if (!next) return "something is kept with no time to close it";
            Advance(*next);
        }
        if (!m_.Empty()) return "an attachment was neither closed nor kept";
        for (const auto& [id, at] : atts_)
            if (!closed_.contains(id) && at.last != Do::Attach) return "an attachment never closed";
        return broken_;
    }

    Deployment d_;
    Chooser choose_;
    int deinitAt_, endAt_;
    Machine m_;
    Ms now_{0};
    std::vector<Host> hosts_;
    std::map<std::uint64_t, Pending> calls_;
    std::uint64_t lastPending_ = 0;
    std::map<AttId, AttSeen> atts_;
    std::set<AttId> closed_;
    bool deinit_ = false, deinitDone_ = false, duringDeinit_ = false;
    Ms deinitFrom_{0};
    std::string broken_;
    bool trace_ = std::getenv("TAV_WALK_TRACE") != nullptr;
};

std::string Name(const Deployment& d) {
    static const char* kinds[] = {"hit", "miss", "failing", "silent", "stuck"};
    static const char* fates[] = {"", "+dropped", "+silent link", "+aged"};
    std::string t = "atOnce " + std::to_string(d.atOnce) + (d.keep ? ", kept" : "") + (d.twoAtOnce ? ", two calls at once" : ", two calls in a row") +
                    (d.choose ? ", a choice" : "") + (d.shared ? ", the second source the first one's databases" : "");
    for (const auto& s : d.sources) {
        t += " |";
        for (const Db& db : s) t += std::string(" ") + kinds[static_cast<int>(db.kind)] + fates[static_cast<int>(db.fate)];
    }
    return t;
}

Deployment RandomDeployment(std::mt19937_64& r, std::size_t most) {
    Deployment d;
    const std::size_t sources = 1 + r() % 2;
    for (std::size_t s = 0; s < sources; ++s) {
        std::vector<Db> dbs(1 + r() % most);
        for (Db& db : dbs) {
            // Mostly answering databases, so that the walks get far.
            const unsigned k = r() % 16;
            db.kind = k < 6 ? Kind::Miss : k < 10 ? Kind::Hit : k < 12 ? Kind::Failing : k < 14 ? Kind::SilentBefore : Kind::StuckAfter;
            db.fate = static_cast<Fate>(r() % 4);
        }
        d.sources.push_back(std::move(dbs));
    }
    d.atOnce = 1 + static_cast<int>(r() % 3);
    d.keep = r() % 3 != 0;
    d.twoAtOnce = r() % 2 == 0;
    d.connectTimeout = 1 + static_cast<int>(r() % 3);
    d.choose = r() % 3 == 0;
    if (d.sources.size() == 2 && r() % 4 == 0) {
        d.shared = true;
        d.sources[1] = d.sources[0];
    }
    return d;
}

long FromEnvironment(const char* name, long otherwise) {
    const char* n = std::getenv(name);
    return n != nullptr ? std::atol(n) : otherwise;
}

long Schedules() {
    const char* n = std::getenv("TAV_WALK_SCHEDULES");
    return n != nullptr ? std::atol(n) : 100000;
}

// Every state a deployment can reach, each explored once: depth first over the choices of each
// step, a state met again by another order (equal as Simulator::State says) not explored again.
// Every state is checked as it is reached, so the end of the process at any step is in it too.
struct Explored {
    std::size_t states = 0;
    bool complete = true;  // every state was reached within the budget
    std::string broken;    // the first broken rule, with the choices that led to it
};

Explored Explore(const Deployment& d, std::size_t most) {
    struct Node {
        Simulator sim;
        std::vector<std::uint8_t> path;
    };
    Explored x;
    std::unordered_map<std::uint64_t, std::vector<std::array<std::int64_t, 2>>> seen;
    std::vector<Node> stack;
    stack.push_back({Simulator(d, Chooser{}, -1, -1), {}});
    stack.back().sim.Begin();
    std::vector<Simulator::Choice> choices;
    std::string state, result;
    while (!stack.empty()) {
        Node n = std::move(stack.back());
        stack.pop_back();
        if (!n.sim.Settle(choices, result, true)) {
            if (!result.empty()) {
                x.broken = result + " (after " + std::to_string(n.path.size()) + " choices, the last ones";
                for (std::size_t i = n.path.size() > 60 ? n.path.size() - 60 : 0; i < n.path.size(); ++i)
                    x.broken += " " + std::to_string(n.path[i]);
                x.broken += ")";
                return x;
            }
            continue;
        }
        // The host calls' starts are read only against their bounds: a state met again with calls
        // begun no earlier (a shorter wait so far in each) can break no bound the first could not.
        n.sim.State(state, false);
        const auto waited = n.sim.Waited();
        auto& met = seen[std::hash<std::string>{}(state)];
        if (std::any_of(met.begin(), met.end(), [&](const auto& w) { return w[0] >= waited[0] && w[1] >= waited[1]; })) continue;
        met.push_back(waited);
        ++x.states;
        if (x.states > most) {
            x.complete = false;
            return x;
        }
        // The first choice is explored first, Deinit (the last) last: within a budget the orders
        // come as the path walk's, first choices first.
        for (std::size_t i = choices.size(); i-- > 0;) {
            Node next = i > 0 ? n : std::move(n);
            next.path.push_back(static_cast<std::uint8_t>(i));
            next.sim.Apply(choices[i]);
            stack.push_back(std::move(next));
        }
    }
    return x;
}

// Every state of each deployment within the budget, on two threads.
void ExploreAll(const std::vector<Deployment>& small) {
    const auto every = static_cast<std::size_t>(std::max(1L, FromEnvironment("TAV_WALK_PATHS", 1)));
    const auto budget = static_cast<std::size_t>(FromEnvironment("TAV_WALK_STATES", 12000));
    std::vector<Explored> found(small.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(every)) < small.size();) {
            found[i] = Explore(small[i], budget);
            // Beyond the budget, Deinit and the end of the process at each of the first steps, in
            // a random order each.
            std::mt19937_64 r(i);
            for (int at = 0; at < 12 && !found[i].complete && found[i].broken.empty(); ++at) {
                Chooser c;
                c.random = &r;
                if (std::string b = Simulator(small[i], c, at, -1).Run(); !b.empty()) found[i].broken = b + ", Deinit at step " + std::to_string(at);
                if (std::string b = Simulator(small[i], c, -1, at).Run(); !b.empty()) found[i].broken = b + ", end at step " + std::to_string(at);
            }
            if (!found[i].broken.empty()) next = small.size();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
    std::size_t states = 0, explored = 0, complete = 0;
    std::map<std::string, int> partly;
    for (std::size_t i = 0; i < small.size(); i += every) {
        ASSERT_EQ(found[i].broken, "") << Name(small[i]);
        states += found[i].states;
        ++explored;
        complete += found[i].complete;
        if (!found[i].complete)
            ++partly[std::to_string(small[i].sources[0].size()) + " databases, atOnce " + std::to_string(small[i].atOnce) +
                     (small[i].keep ? ", kept" : "") + (small[i].twoAtOnce ? ", two calls at once" : ", two calls in a row")];
    }
    std::printf("%zu of %zu small deployments, %zu states; every state of %zu of them, %zu states each of the others:\n", explored,
                small.size(), states, complete, budget);
    for (const auto& [what, n] : partly) std::printf("  %d of %s\n", n, what.c_str());
}

// `d` with DatabasesAtOnce 1 to 3, kept or not, two calls at once or in a row (and, with `choice`,
// a direct search or a choice).
void AddEveryHostSetting(std::vector<Deployment>& out, Deployment d, bool choice) {
    for (int atOnce = 1; atOnce <= 3; ++atOnce)
        for (int keep = 0; keep < 2; ++keep)
            for (int two = 0; two < 2; ++two)
                for (int choose = 0; choose < (choice ? 2 : 1); ++choose) {
                    d.atOnce = atOnce;
                    d.keep = keep == 1;
                    d.twoAtOnce = two == 1;
                    d.choose = choose == 1;
                    out.push_back(d);
                }
}

// Every small deployment (up to three databases, each of every kind and fate), DatabasesAtOnce 1 to
// 3, kept or not, two calls at once or in a row, Deinit beginning at any step: every state each
// can reach. TAV_WALK_PATHS=n explores every n-th deployment only (the sanitizer's suite).
TEST(WalkMachine, EverySmallDeploymentInEveryOrderAnswersAsTheOneAtATimeWalk) {
    const std::vector<Kind> kinds = {Kind::Hit, Kind::Miss, Kind::Failing, Kind::SilentBefore, Kind::StuckAfter};
    std::vector<Deployment> small;
    // Every kind and fate of one or two databases; of three, every kind with one fate for all.
    for (int n = 1; n <= 3; ++n) {
        const std::size_t per = n < 3 ? kinds.size() * 4 : kinds.size();
        const std::size_t combos = static_cast<std::size_t>(std::pow(per, n)) * (n < 3 ? 1 : 4);
        for (std::size_t c = 0; c < combos; ++c) {
            Deployment d;
            std::vector<Db> dbs;
            std::size_t x = c;
            for (int i = 0; i < n; ++i) {
                dbs.push_back({kinds[x % kinds.size()], n < 3 ? static_cast<Fate>((x / kinds.size()) % 4) : Fate::None});
                x /= per;
            }
            if (n == 3)
                for (Db& db : dbs) db.fate = static_cast<Fate>(x % 4);
            d.sources.push_back(dbs);
            AddEveryHostSetting(small, d, false);
        }
    }
    ExploreAll(small);
}

// A choice, and a search whose two sources name the same databases: every source queued at once,
// one or two databases of every kind and fate, each asked by both.
TEST(WalkMachine, SourcesQueuedTogetherOverTheSameDatabasesAnswerAsTheOneAtATimeWalk) {
    const std::vector<Kind> kinds = {Kind::Hit, Kind::Miss, Kind::Failing, Kind::SilentBefore, Kind::StuckAfter};
    std::vector<Deployment> small;
    for (int n = 1; n <= 2; ++n)
        for (std::size_t c = 0; c < (n == 1 ? 20u : 100u); ++c) {
            std::vector<Db> dbs;
            for (int i = 0; i < n; ++i) dbs.push_back({kinds[(i == 0 ? c : c / 5) % 5], static_cast<Fate>(n == 1 ? c / 5 : c / 25)});
            Deployment d;
            d.sources = {dbs, dbs};
            d.shared = true;
            AddEveryHostSetting(small, d, true);
        }
    ExploreAll(small);
}

TEST(WalkMachine, RandomSchedulesOfLargerDeploymentsAnswerAsTheOneAtATimeWalk) {
    const long n = Schedules();
    const std::uint64_t seed = std::random_device{}();
    std::printf("seed %llu, %ld schedules (TAV_WALK_SEED replays one)\n", static_cast<unsigned long long>(seed), n);
    const char* one = std::getenv("TAV_WALK_SEED");
    for (long i = 0; i < n; ++i) {
        const std::uint64_t s = one != nullptr ? std::strtoull(one, nullptr, 10) : seed + static_cast<std::uint64_t>(i);
        std::mt19937_64 r(s);
        const Deployment d = RandomDeployment(r, 10);
        Chooser c;
        c.random = &r;
        const int deinitAt = r() % 4 == 0 ? static_cast<int>(r() % 200) : -1;
        const int endAt = r() % 8 == 0 ? static_cast<int>(r() % 200) : -1;
        ASSERT_EQ(Simulator(d, c, deinitAt, endAt).Run(), "") << Name(d) << ", TAV_WALK_SEED=" << s;
        if (one != nullptr) break;
    }
}

}  // namespace
