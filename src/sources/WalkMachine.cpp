#include "sources/WalkMachine.h"

#include <algorithm>
#include <utility>

#include "platform/os/Cp1251Literal.h"

using namespace tav::literals;

namespace tav::sources::walk {

namespace {

Ms Seconds(int s) { return Ms(std::int64_t{s} * 1000); }

}  // namespace

std::string Machine::NoAnswerMessage(const std::string& location, int connectTimeout) {
    return std::string(u8"Базата данни "_cp) + location + std::string(u8" не отговори за "_cp) +
           std::to_string(connectTimeout) + std::string(u8" секунди"_cp);
}

Machine::Entry* Machine::Find(const Ref& r) {
    const auto it = calls_.find(r.call);
    if (it == calls_.end() || r.q >= it->second.queries.size()) return nullptr;
    auto& entries = it->second.queries[r.q].entries;
    return r.k < entries.size() ? &entries[r.k] : nullptr;
}

const Machine::Entry* Machine::Find(const Ref& r) const { return const_cast<Machine*>(this)->Find(r); }

// Kept are attachments to a server; a file opened by the embedded engine would stay locked for
// the process meanwhile.
bool Machine::Keepable(const Entry& e, const Query& q, const Call& c) const {
    return q.source.keepSeconds > 0 && c.keep && !deinit_ && !e.location.empty() && e.location[0] != ':';
}

// A kept attachment's first request, or a close, on a link that went silent would wait for
// minutes: a few times what making it took, at least a second, at most the connect timeout.
Ms Machine::ProbeWait(const Att& a) const { return std::clamp(4 * a.made, Ms(1000), Seconds(std::max(a.connectTimeout, 1))); }
Ms Machine::CloseWait(const Att& a) const { return ProbeWait(a); }

void Machine::Emit(Action a) { actions_.push_back(std::move(a)); }

std::vector<Action> Machine::TakeActions() { return std::exchange(actions_, {}); }

void Machine::Issue(AttId id, Do what, Ms now, Ms deadline) {
    Att& a = atts_.at(id);
    Action act;
    act.what = what;
    act.att = id;
    act.location = a.location;
    if (what == Do::Interrupt || what == Do::Abort) {
        Emit(std::move(act));
        return;
    }
    a.inFlight = what;
    if (what != Do::End && what != Do::Close) a.state = A::Busy;
    a.issuedAt = now;
    a.callDeadline = deadline;
    if (what == Do::Attach) {
        act.user = a.user;
        act.password = a.password;
        act.timeout = a.connectTimeout;
    }
    if (what == Do::Prepare && a.owner) {
        const auto it = calls_.find(a.owner->call);
        if (it != calls_.end()) act.sql = it->second.queries[a.owner->q].source.sql;
    }
    if (a.owner) {
        act.call = a.owner->call;
        act.q = a.owner->q;
        act.k = a.owner->k;
    }
    Emit(std::move(act));
}

CallId Machine::BeginCall(int atOnce, Ms) {
    Call c;
    c.atOnce = std::max(atOnce, 1);
    c.keep = !deinit_;
    calls_[++lastCall_] = std::move(c);
    return lastCall_;
}

std::size_t Machine::Queue(CallId call, Source source, Ms now) {
    Call& c = calls_.at(call);
    // What this source kept for a location it no longer names, or with another log-in, or
    // everything when it keeps nothing, is closed; a shorter time applies at once.
    if (!source.section.empty()) {
        std::vector<AttId> unnamed;
        for (auto& [location, p] : places_) {
            if (p.idle == 0) continue;
            Att& a = atts_.at(p.idle);
            if (a.section != source.section) continue;
            const bool named = std::find(source.locations.begin(), source.locations.end(), location) != source.locations.end();
            if (source.keepSeconds > 0 && named && a.user == source.user && a.password == source.password)
                a.idleUntil = std::min(a.idleUntil, now + Seconds(source.keepSeconds));
            else
                unnamed.push_back(p.idle);
        }
        for (AttId id : unnamed) Close(id, now);
    }
    Query q;
    for (const std::string& location : source.locations) {
        Entry e;
        e.location = location;
        q.entries.push_back(std::move(e));
    }
    q.source = std::move(source);
    c.queries.push_back(std::move(q));
    Pump(now);
    return c.queries.size() - 1;
}

int Machine::InUse(CallId call) const {
    const auto it = calls_.find(call);
    if (it == calls_.end()) return 0;
    int n = 0;
    for (const Query& q : it->second.queries)
        for (const Entry& e : q.entries) n += e.placeHeld ? 1 : 0;
    return n;
}

bool Machine::TurnCame(const Query& q, std::size_t k, Ms now) const {
    if (k == 0) return true;
    // The later databases wait for the first one's answer: when it has the row they need not make
    // the server scan. They wait a little longer than its statement took last time (its answer
    // then comes first, and a miss costs about two lookups of one); not knowing that, until it
    // answers.
    const Entry& first = q.entries[0];
    // Its row is the answer, once the walk delivers it: the others are let go then.
    if (first.state == E::Answered) return first.result != Result::Row;
    if (first.state == E::Taken || first.state == E::GivenUp) return true;
    if (first.state != E::Executing) return false;
    const auto it = statementTook_.find(first.location);
    return it != statementTook_.end() && now >= first.executedAt + it->second * 6 / 5 + Ms(2);
}

void Machine::Pump(Ms now) {
    for (auto& [id, c] : calls_) {
        if (c.ended) continue;
        for (std::size_t qi = 0; qi < c.queries.size(); ++qi)
            for (std::size_t k = 0; k < c.queries[qi].entries.size(); ++k)
                if (c.queries[qi].entries[k].state == E::AwaitPlace) Proceed({id, qi, k}, now);
        bool full = false;
        for (std::size_t qi = 0; qi < c.queries.size() && !full; ++qi) {
            Query& q = c.queries[qi];
            if (q.finished) continue;
            for (std::size_t k = 0; k < q.entries.size(); ++k) {
                if (q.entries[k].state != E::NotStarted) continue;
                if (InUse(id) >= c.atOnce) {
                    full = true;
                    break;
                }
                // One at a time, a database is asked only when the walk reaches it.
                if (c.atOnce == 1 && !(c.walking == qi && q.cursor == k)) continue;
                StartEntry({id, qi, k}, now);
            }
        }
        for (Query& q : c.queries)
            for (std::size_t k = 0; k < q.entries.size(); ++k) {
                Entry& e = q.entries[k];
                if (e.state != E::Prepared || !TurnCame(q, k, now)) continue;
                e.state = E::Executing;
                e.executedAt = now;
                Issue(e.att, Do::Execute, now);
            }
    }
    // An ended call goes once nothing of it is left.
    std::erase_if(calls_, [](const auto& entry) {
        if (!entry.second.ended) return false;
        for (const Query& q : entry.second.queries)
            for (const Entry& e : q.entries)
                if (e.att != 0 || e.holder) return false;
        return true;
    });
}

void Machine::StartEntry(const Ref& r, Ms now) {
    Entry& e = *Find(r);
    const Query& q = calls_.at(r.call).queries[r.q];
    e.placeHeld = true;
    e.deadline = now + Seconds(std::max(q.source.connectTimeout, 1));
    e.state = E::AwaitPlace;
    Proceed(r, now);
}

// An entry that has no attachment yet: takes the kept one, waits for the one coming back, or
// attaches when no other attempt for the location is under way.
void Machine::Proceed(const Ref& r, Ms now) {
    Entry& e = *Find(r);
    const Call& c = calls_.at(r.call);
    const Query& q = c.queries[r.q];
    Place& p = places_[e.location];
    if (p.holder && Find(*p.holder) == nullptr) p.holder.reset();
    if (Keepable(e, q, c) && !e.fresh && !e.holder) {
        if (!p.holder) {
            p.holder = r;
            e.holder = true;
            if (p.idle != 0) {
                const AttId id = p.idle;
                Att& a = atts_.at(id);
                // Past its age a kept attachment is not reused, however busy: what the server took
                // back since (a log-in, a right, the file under the path) bites within that time.
                if (a.user == q.source.user && a.password == q.source.password && now < a.madeAt + Seconds(a.keepSeconds)) {
                    p.idle = 0;
                    a.owner = r;
                    a.state = A::Busy;
                    e.att = id;
                    // Its first request finds a dropped attachment out; a silent link, by its deadline.
                    e.state = a.begun ? E::Preparing : E::Probing;
                    Issue(id, a.begun ? Do::Prepare : Do::Begin, now, now + ProbeWait(a));
                    return;
                }
                Close(id, now);
            }
        } else if (const Entry* h = Find(*p.holder); h != nullptr && h->att != 0) {
            // One coming back from a lookup just done costs a round trip, a fresh one several: it
            // is worth waiting for as long as making it took.
            const Att& ha = atts_.at(h->att);
            const bool returning = h->state == E::Answered || h->state == E::Taken || h->state == E::GivenUp;
            if (returning && e.returnUntil == Ms(0)) e.returnUntil = std::min(e.deadline, now + std::max(ha.made, Ms(1)));
            if (returning && now < e.returnUntil) return;
        }
    }
    if (p.attaching != 0) return;  // one attempt per database in the process: waited for
    AttachFresh(r, now);
}

void Machine::AttachFresh(const Ref& r, Ms now) {
    Entry& e = *Find(r);
    const Source& s = calls_.at(r.call).queries[r.q].source;
    const AttId id = ++lastAtt_;
    Att a;
    a.location = e.location;
    a.user = s.user;
    a.password = s.password;
    a.section = s.section;
    a.connectTimeout = std::max(s.connectTimeout, 1);
    a.keepSeconds = s.keepSeconds;
    a.owner = r;
    atts_[id] = std::move(a);
    places_[e.location].attaching = id;
    e.att = id;
    e.returnUntil = Ms(0);
    e.state = E::Attaching;
    Issue(id, Do::Attach, now);
}

// A kept attachment that was dropped or went silent: given up without a word, and the database
// asked again on a fresh one, with the time a fresh attachment has.
void Machine::GiveUpAttachment(const Ref& r, Ms now) {
    Entry& e = *Find(r);
    Att& a = atts_.at(e.att);
    a.owner.reset();
    if (!a.aborted) Close(e.att, now);
    e.att = 0;
    e.log.clear();
    e.fresh = true;
    e.deadline = now + Seconds(a.connectTimeout);
    e.returnUntil = Ms(0);
    e.state = E::AwaitPlace;
    Proceed(r, now);
}

void Machine::Answer(Entry& e, Result result, std::string error, Ms) {
    e.state = E::Answered;
    e.result = result;
    e.error = std::move(error);
    if (result == Result::Failed && e.error.empty()) e.error = "Unknown database error";
    if (e.att != 0) atts_.at(e.att).state = A::Ready;
}

// The walk takes an entry's answer, or lets the entry go.
void Machine::Let(const Ref& r, E to, Ms now) {
    Entry& e = *Find(r);
    const E was = e.state;
    e.state = to;
    if (e.att == 0) {
        e.placeHeld = false;
        Place& p = places_[e.location];
        if (e.holder && p.holder == r) p.holder.reset();
        e.holder = false;
        return;
    }
    Att& a = atts_.at(e.att);
    if (a.aborted) return;
    switch (was) {
        case E::Executing:
            // Stopped where the client can; its answer comes back as the statement ends.
            if (!a.interrupted) {
                a.interrupted = true;
                Issue(e.att, Do::Interrupt, now);
            }
            break;
        case E::Prepared:
        case E::Answered: ReleaseAtt(e.att, now); break;
        default: break;  // its call under way comes back first
    }
}

std::optional<Machine::Ref> Machine::Waiter(const std::string& location, const Att& a) const {
    for (const auto& [id, c] : calls_) {
        if (c.ended || !c.keep) continue;
        for (std::size_t qi = 0; qi < c.queries.size(); ++qi) {
            const Query& q = c.queries[qi];
            for (std::size_t k = 0; k < q.entries.size(); ++k) {
                const Entry& e = q.entries[k];
                if (e.state == E::AwaitPlace && e.location == location && e.returnUntil != Ms(0) && !e.fresh &&
                    !e.holder && q.source.user == a.user && q.source.password == a.password && Keepable(e, q, c))
                    return Ref{id, qi, k};
            }
        }
    }
    return std::nullopt;
}

// An attachment its lookup is done with: kept (or handed to the lookup waiting for it), or closed.
void Machine::ReleaseAtt(AttId id, Ms now) {
    Att& a = atts_.at(id);
    const Entry* e = a.owner ? Find(*a.owner) : nullptr;
    const Call* c = a.owner && calls_.contains(a.owner->call) ? &calls_.at(a.owner->call) : nullptr;
    const Place& p = places_[a.location];
    const bool holder = e != nullptr && e->holder && p.holder == a.owner;
    const bool keep = holder && a.fit && a.keepSeconds > 0 && c != nullptr && c->keep && !deinit_ &&
                      now < a.madeAt + Seconds(a.keepSeconds);
    if (!keep) {
        Close(id, now);
        return;
    }
    a.state = A::Ending;
    Issue(id, Do::End, now, now + CloseWait(a));
    // The round trip that ends this lookup's transaction begins the next one's, for a lookup that
    // comes meanwhile (a host searching twice in a row); nobody taking it, it is committed next.
    actions_.back().renew = true;
}

void Machine::Close(AttId id, Ms now) {
    Att& a = atts_.at(id);
    Place& p = places_[a.location];
    if (p.idle == id) p.idle = 0;
    if (a.owner && p.holder == a.owner) {
        p.holder.reset();
        if (Entry* e = Find(*a.owner)) e->holder = false;
    }
    a.state = A::Closing;
    Issue(id, Do::Close, now, a.aborted ? Ms(0) : now + CloseWait(a));
}

// The entry that owned an attachment no longer waits for it: its place in the call is free.
void Machine::FreeOwner(Att& a) {
    if (!a.owner) return;
    if (Entry* e = Find(*a.owner); e != nullptr && e->att != 0 && &atts_.at(e->att) == &a) {
        e->att = 0;
        e->placeHeld = false;
        Place& p = places_[a.location];
        if (e->holder && p.holder == a.owner) p.holder.reset();
        e->holder = false;
    }
    a.owner.reset();
}

void Machine::Forget(AttId id) {
    Att& a = atts_.at(id);
    FreeOwner(a);
    Place& p = places_[a.location];
    if (p.attaching == id) p.attaching = 0;
    if (p.idle == id) p.idle = 0;
    atts_.erase(id);
}

void Machine::Done(AttId id, Outcome out, Ms now) {
    const auto it = atts_.find(id);
    if (it == atts_.end()) return;
    Att& a = it->second;
    const Do was = a.inFlight;
    a.callDeadline = Ms(0);
    if (was == Do::Attach && places_[a.location].attaching == id) places_[a.location].attaching = 0;
    if (was == Do::Close || (was == Do::Attach && out.result != Result::Ok && !a.owner)) {
        Forget(id);
        Pump(now);
        return;
    }
    if (a.aborted) {
        // Whatever the call said, its link is gone.
        if (was == Do::Attach && out.result != Result::Ok) Forget(id);
        else Close(id, now);
        Pump(now);
        return;
    }
    const std::optional<Ref> owner = a.owner;
    Entry* e = owner ? Find(*owner) : nullptr;
    if (e != nullptr && e->att != id) e = nullptr;
    const bool live = e != nullptr && (e->state == E::Attaching || e->state == E::Probing || e->state == E::Preparing ||
                                       e->state == E::Executing);
    const bool ok = out.result != Result::Failed && out.result != Result::Lost;
    if (live) e->log.insert(e->log.end(), out.log.begin(), out.log.end());
    switch (was) {
        case Do::Attach:
            if (!ok) {
                if (live) Answer(*e, Result::Failed, out.error, now);
                Forget(id);  // no attachment: the entry holds no place any more
                break;
            }
            a.made = now - a.issuedAt;
            a.madeAt = now;
            if (live) {
                e->state = E::Preparing;
                Issue(id, Do::Prepare, now);
            } else {
                a.state = A::Ready;
                ReleaseAtt(id, now);
            }
            break;
        case Do::Begin:
        case Do::Prepare: {
            const bool firstRequest = was == Do::Begin || a.begun;
            a.begun = false;
            if (!live) {
                a.state = A::Ready;
                if (ok) ReleaseAtt(id, now);
                else Close(id, now);
                break;
            }
            if (ok) {
                e->state = was == Do::Begin ? E::Preparing : E::Prepared;
                a.state = A::Ready;
                if (was == Do::Begin) Issue(id, Do::Prepare, now);
            } else if (firstRequest && out.result == Result::Lost) {
                GiveUpAttachment(*owner, now);  // dropped meanwhile: asked afresh, without a word
            } else {
                Answer(*e, Result::Failed, out.error, now);
            }
            break;
        }
        case Do::Execute:
            if (!a.interrupted) statementTook_[a.location] = now - a.issuedAt;
            a.fit = out.fit;
            a.state = A::Ready;
            if (live)
                Answer(*e, out.result == Result::Lost ? Result::Failed : out.result, out.error, now);
            else if (a.fit && out.result != Result::Lost)
                ReleaseAtt(id, now);
            else
                Close(id, now);
            break;
        case Do::End: {
            if (!ok || now >= a.madeAt + Seconds(a.keepSeconds)) {
                Close(id, now);
                break;
            }
            FreeOwner(a);
            Place& p = places_[a.location];
            if (const std::optional<Ref> w = Waiter(a.location, a); w && !deinit_) {
                // Handed to the lookup that waits for it, with its transaction begun when it could be.
                Entry& we = *Find(*w);
                p.holder = *w;
                we.holder = true;
                we.att = id;
                we.returnUntil = Ms(0);
                a.owner = *w;
                a.state = A::Busy;
                a.begun = out.begun;
                we.state = out.begun ? E::Preparing : E::Probing;
                Issue(id, out.begun ? Do::Prepare : Do::Begin, now, now + ProbeWait(a));
            } else if (out.begun) {
                a.state = A::Ending;
                Issue(id, Do::End, now, now + CloseWait(a));  // nobody waits: what idles holds no transaction
            } else if (deinit_ || p.idle != 0 || p.holder) {
                Close(id, now);
            } else {
                a.state = A::Idle;
                a.idleUntil = now + Seconds(a.keepSeconds);
                p.idle = id;
            }
            break;
        }
        default: break;
    }
    Pump(now);
}

void Machine::Tick(Ms now) {
    for (auto& [id, c] : calls_) {
        for (Query& q : c.queries) {
            for (Entry& e : q.entries) {
                if ((e.state != E::AwaitPlace && e.state != E::Attaching) || now < e.deadline) continue;
                // No attachment in time: the database gave no answer. What is under way is left to
                // end on its own, and holds no place of the call.
                if (e.att != 0) atts_.at(e.att).owner.reset();
                e.att = 0;
                Place& p = places_[e.location];
                if (e.holder && p.holder && Find(*p.holder) == &e) p.holder.reset();
                e.holder = false;
                e.placeHeld = false;
                e.state = E::Answered;
                e.result = Result::Failed;
                e.noAnswer = true;
                e.error = NoAnswerMessage(e.location, std::max(q.source.connectTimeout, 1));
            }
        }
    }
    std::vector<AttId> silent, idle;
    for (auto& [id, a] : atts_) {
        if (a.callDeadline != Ms(0) && !a.aborted && now >= a.callDeadline) silent.push_back(id);
        if (a.state == A::Idle && (now >= a.idleUntil || now >= a.madeAt + Seconds(a.keepSeconds))) idle.push_back(id);
    }
    for (AttId id : silent) {
        Att& a = atts_.at(id);
        a.aborted = true;
        a.callDeadline = Ms(0);
        Issue(id, Do::Abort, now);
        Entry* e = a.owner ? Find(*a.owner) : nullptr;
        if (e != nullptr && e->att == id && (e->state == E::Probing || e->state == E::Preparing)) {
            GiveUpAttachment(*a.owner, now);
        } else {
            FreeOwner(a);
        }
    }
    for (AttId id : idle) Close(id, now);
    Pump(now);
}

std::optional<Ms> Machine::NextDeadline(Ms now) const {
    std::optional<Ms> next;
    const auto at = [&](Ms t) {
        if (!next || t < *next) next = t;
    };
    for (const auto& [id, c] : calls_)
        for (const Query& q : c.queries) {
            bool prepared = false;
            for (const Entry& e : q.entries) {
                if (e.state == E::AwaitPlace || e.state == E::Attaching) at(e.deadline);
                if (e.state == E::AwaitPlace && e.returnUntil > now) at(e.returnUntil);
                prepared = prepared || e.state == E::Prepared;
            }
            const Entry* first = q.entries.empty() ? nullptr : &q.entries[0];
            if (prepared && first->state == E::Executing)
                if (const auto it = statementTook_.find(first->location); it != statementTook_.end())
                    at(first->executedAt + it->second * 6 / 5 + Ms(2));
        }
    for (const auto& [id, a] : atts_) {
        if (a.callDeadline != Ms(0) && !a.aborted) at(a.callDeadline);
        if (a.state == A::Idle) at(std::min(a.idleUntil, a.madeAt + Seconds(a.keepSeconds)));
    }
    return next;
}

Step Machine::Next(CallId call, std::size_t query, Ms now) {
    Call& c = calls_.at(call);
    Query& q = c.queries.at(query);
    c.walking = query;
    for (;;) {
        Step s;
        if (q.finished) {
            s.kind = Step::Finished;
            s.found = q.found;
            return s;
        }
        if (q.cursor >= q.entries.size()) {
            q.finished = true;
            continue;
        }
        const Ref r{call, query, q.cursor};
        if (q.entries[q.cursor].state == E::NotStarted) Pump(now);
        Entry& e = q.entries[q.cursor];
        if (e.state != E::Answered) return s;
        s.lines = std::move(e.log);
        e.log.clear();
        s.k = q.cursor;
        if (e.result == Result::Row) {
            s.kind = Step::Deliver;
            s.att = e.att;
            return s;
        }
        if (e.result == Result::Failed) {
            s.kind = Step::Fail;
            s.message = e.error;
            if (e.noAnswer) s.noAnswer = e.location;
        } else {
            s.kind = Step::Lines;
        }
        Let(r, E::Taken, now);
        ++q.cursor;
        Pump(now);
        return s;
    }
}

void Machine::Delivered(CallId call, std::size_t query, bool ok, Ms now) {
    Query& q = calls_.at(call).queries.at(query);
    const std::size_t k = q.cursor;
    if (ok) {
        // Settled: those after the row are let go, and nothing of this source starts again.
        q.found = true;
        q.finished = true;
        for (std::size_t l = k + 1; l < q.entries.size(); ++l) {
            const E st = q.entries[l].state;
            if (st == E::NotStarted) q.entries[l].state = E::GivenUp;
            else if (st != E::Taken && st != E::GivenUp) Let({call, query, l}, E::GivenUp, now);
        }
    }
    Let({call, query, k}, E::Taken, now);
    ++q.cursor;
    Pump(now);
}

void Machine::EndCall(CallId call, Ms now) {
    const auto it = calls_.find(call);
    if (it == calls_.end()) return;
    Call& c = it->second;
    for (std::size_t qi = 0; qi < c.queries.size(); ++qi) {
        Query& q = c.queries[qi];
        q.finished = true;
        for (std::size_t k = 0; k < q.entries.size(); ++k) {
            const E st = q.entries[k].state;
            if (st == E::NotStarted) q.entries[k].state = E::GivenUp;
            else if (st != E::Taken && st != E::GivenUp) Let({call, qi, k}, E::GivenUp, now);
        }
    }
    c.ended = true;
    Pump(now);
}

void Machine::DeinitBegan(Ms now) {
    deinit_ = true;
    int longest = 0;
    for (auto& [id, c] : calls_) {
        c.keep = false;
        for (const Query& q : c.queries) longest = std::max(longest, q.source.connectTimeout);
    }
    std::vector<AttId> idle;
    for (const auto& [id, a] : atts_) {
        longest = std::max(longest, a.connectTimeout);
        if (a.state == A::Idle) idle.push_back(id);
    }
    deinitUntil_ = now + Seconds(longest + 5);
    for (AttId id : idle) Close(id, now);
    Pump(now);
}

void Machine::DeinitEnded() { deinit_ = false; }

bool Machine::Kept() const {
    return std::any_of(places_.begin(), places_.end(), [](const auto& p) { return p.second.idle != 0; });
}

std::string Machine::Broken() const {
    for (const auto& [id, c] : calls_)
        if (InUse(id) > c.atOnce) return "call " + std::to_string(id) + " uses more than " + std::to_string(c.atOnce);
    std::map<std::string, int> attaching;
    for (const auto& [id, a] : atts_) {
        if (a.inFlight == Do::Attach && a.state == A::Busy) ++attaching[a.location];
        if (a.state == A::Idle && places_.at(a.location).idle != id) return "an idle attachment outside its place";
    }
    for (const auto& [location, n] : attaching)
        if (n > 1) return "two attempts under way for " + location;
    for (const auto& [location, p] : places_) {
        if (p.idle != 0 && (!atts_.contains(p.idle) || atts_.at(p.idle).state != A::Idle)) return "a place's idle one is not idle";
        if (p.attaching != 0 && !atts_.contains(p.attaching)) return "a place's attempt is gone";
    }
    for (const auto& [id, c] : calls_)
        for (const Query& q : c.queries)
            for (const Entry& e : q.entries)
                if (e.att != 0 && !atts_.contains(e.att)) return "an entry names a gone attachment";
    return {};
}

namespace {

void Put(std::string& out, std::int64_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
void Put(std::string& out, const std::string& v) {
    Put(out, static_cast<std::int64_t>(v.size()));
    out += v;
}

}  // namespace

std::map<AttId, std::int64_t> Machine::State(std::string& out, Ms now) const {
    // Times only matter against each other and now; 0 is "none" where the machine reads it so.
    // Attachments only by their order: a later one always has a larger number.
    std::map<AttId, std::int64_t> rank;
    for (const auto& [id, a] : atts_) rank.emplace(id, static_cast<std::int64_t>(rank.size()) + 1);
    const auto att = [&](AttId id) { Put(out, id == 0 ? 0 : rank.at(id)); };
    const auto at = [&](Ms t) { Put(out, (t - now).count()); };
    const auto atOrNone = [&](Ms t) { Put(out, t == Ms(0) ? INT64_MIN : (t - now).count()); };
    const auto ref = [&](const std::optional<Ref>& r) {
        Put(out, r ? static_cast<std::int64_t>(r->call) : -1);
        Put(out, r ? static_cast<std::int64_t>(r->q * 64 + r->k) : -1);
    };
    Put(out, static_cast<std::int64_t>(calls_.size()));
    for (const auto& [id, c] : calls_) {
        Put(out, static_cast<std::int64_t>(id));
        Put(out, c.atOnce * 4 + (c.keep ? 2 : 0) + (c.ended ? 1 : 0));
        Put(out, c.walking ? static_cast<std::int64_t>(*c.walking) : -1);
        Put(out, static_cast<std::int64_t>(c.queries.size()));
        for (const Query& q : c.queries) {
            Put(out, q.source.section);
            Put(out, q.source.keepSeconds * 1000 + q.source.connectTimeout);
            Put(out, static_cast<std::int64_t>(q.cursor * 4 + (q.finished ? 2 : 0) + (q.found ? 1 : 0)));
            Put(out, static_cast<std::int64_t>(q.entries.size()));
            for (const Entry& e : q.entries) {
                Put(out, e.location);
                Put(out, static_cast<std::int64_t>(e.state) * 64 + static_cast<std::int64_t>(e.result) * 8 +
                             (e.placeHeld ? 4 : 0) + (e.holder ? 2 : 0) + (e.fresh ? 1 : 0));
                att(e.att);
                // A time counts only in the states that read it.
                const bool waits = e.state == E::AwaitPlace || e.state == E::Attaching;
                Put(out, waits ? (e.deadline - now).count() : 0);
                Put(out, e.state == E::AwaitPlace && e.returnUntil != Ms(0) ? (e.returnUntil - now).count() : INT64_MIN);
                Put(out, e.state == E::Executing ? (e.executedAt - now).count() : 0);
                Put(out, e.error);
                Put(out, e.noAnswer ? 1 : 0);
                Put(out, static_cast<std::int64_t>(e.log.size()));
                for (const std::string& line : e.log) Put(out, line);
            }
        }
    }
    Put(out, static_cast<std::int64_t>(atts_.size()));
    for (const auto& [id, a] : atts_) {
        Put(out, a.location);
        Put(out, a.user);
        Put(out, a.password);
        Put(out, a.section);
        Put(out, a.connectTimeout * 10000 + a.keepSeconds);
        Put(out, static_cast<std::int64_t>(a.state) * 16 + static_cast<std::int64_t>(a.inFlight));
        // How long its call is under way counts for an attempt (its making time) and a statement
        // (the location's statement time).
        const bool timed = a.state == A::Busy && (a.inFlight == Do::Attach || a.inFlight == Do::Execute);
        Put(out, timed ? (a.issuedAt - now).count() : 0);
        atOrNone(a.callDeadline);
        ref(a.owner);
        Put(out, a.made.count());
        at(a.madeAt);
        Put(out, (a.aborted ? 8 : 0) + (a.begun ? 4 : 0) + (a.fit ? 2 : 0) + (a.interrupted ? 1 : 0));
        Put(out, a.state == A::Idle ? (a.idleUntil - now).count() : 0);
    }
    Put(out, static_cast<std::int64_t>(places_.size()));
    for (const auto& [location, p] : places_) {
        Put(out, location);
        att(p.idle);
        att(p.attaching);
        ref(p.holder);
    }
    Put(out, static_cast<std::int64_t>(statementTook_.size()));
    for (const auto& [location, took] : statementTook_) {
        Put(out, location);
        Put(out, took.count());
    }
    Put(out, static_cast<std::int64_t>(actions_.size()));
    Put(out, static_cast<std::int64_t>(lastCall_));
    Put(out, deinit_ ? 1 : 0);
    atOrNone(deinitUntil_);
    return rank;
}

std::string Machine::Describe() const {
    std::string t;
    for (const auto& [id, c] : calls_) {
        t += "call " + std::to_string(id) + (c.ended ? " ended" : "") + ":";
        for (const Query& q : c.queries) {
            t += " [";
            for (const Entry& e : q.entries)
                t += " " + std::to_string(static_cast<int>(e.state)) + "/" + std::to_string(e.att) + (e.holder ? "h" : "") +
                     (e.placeHeld ? "p" : "");
            t += " ]";
        }
        t += "\n";
    }
    for (const auto& [id, a] : atts_)
        t += "att " + std::to_string(id) + " " + a.location + " state " + std::to_string(static_cast<int>(a.state)) +
             " doing " + std::to_string(static_cast<int>(a.inFlight)) + (a.aborted ? " aborted" : "") +
             (a.owner ? " owner " + std::to_string(a.owner->call) + "/" + std::to_string(a.owner->k) : "") + "\n";
    return t;
}

}  // namespace tav::sources::walk
