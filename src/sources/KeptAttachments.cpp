#include "sources/KeptAttachments.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

#include "log/ODSLog.h"
#include "platform/os/WorkerThread.h"
#include "sources/JobScheduler.h"

namespace tav::sources {

namespace {

using Manager = std::unique_ptr<db::TIBDBXMan>;

struct IdleAttachment {
    AttachmentKey key;
    Manager man;
    KeptAttachments::Keeping keeping;  // as its visit gave it back
    bool begun = false;
    JobClock::time_point closeAt;
};

// One database's place: an idle attachment, or the visit it is lent to (at most one of them).
struct Slot {
    std::unique_ptr<IdleAttachment> idle;
    std::uint64_t holder = 0;
    bool returning = false;
    int waiting = 0;  // visits waiting for it to come back
    std::chrono::milliseconds made{0};  // of the attachment last given back
};

// The closing of one attachment: a detach, which nothing of the log may see.
void Close(Manager& man) {
    std::vector<std::string> unused;
    const log::DeferredLines defer(unused);
    man.reset();
}

}  // namespace

struct KeptAttachments::State {
    std::mutex m;
    std::condition_variable cv;  // a slot came back, something is to close, a close is done
    std::map<std::string, Slot> slots;
    std::vector<Manager> toClose;
    std::size_t closing = 0;
    int closingTimeout = 0;  // the longest connect timeout of what is being closed
    std::uint64_t lastSerial = 0;
    bool sweeping = false;
    std::vector<std::unique_ptr<os::WorkerThread>> sweepers;  // the running one, and any still ending
    // Set at the end of the process: the client is not called again (it may be finalised).
    std::atomic<bool> ending{false};

    // What is left when the last reference goes is dropped, not detached: that is the end of the
    // process, or an unload with nothing kept.
    ~State() {
        for (auto& [location, slot] : slots)
            if (slot.idle) (void)slot.idle->man.release();
        for (auto& man : toClose) (void)man.release();
    }

    bool Park(Slot& slot, const AttachmentKey& key, Manager man, const Keeping& keeping, bool begun);

    void ToClose(Slot& slot) {
        closingTimeout = std::max(closingTimeout, slot.idle->keeping.connectTimeout);
        toClose.push_back(std::move(slot.idle->man));
        slot.idle.reset();
    }

    // The sweeper's loop: closes what is due, then sleeps until the next idle attachment is due;
    // it ends when nothing is kept or to close.
    void Sweep() {
        std::unique_lock<std::mutex> hold(m);
        for (;;) {
            if (ending) return;
            const auto now = JobClock::now();
            auto next = JobClock::time_point::max();
            for (auto it = slots.begin(); it != slots.end();) {
                Slot& s = it->second;
                if (s.idle && s.idle->closeAt <= now) ToClose(s);
                if (s.idle) next = std::min(next, s.idle->closeAt);
                it = !s.idle && s.holder == 0 && s.waiting == 0 ? slots.erase(it) : std::next(it);
            }
            if (!toClose.empty()) {
                std::vector<Manager> batch = std::move(toClose);
                toClose.clear();
                closing += batch.size();
                hold.unlock();
                for (Manager& man : batch) {
                    if (ending)
                        (void)man.release();
                    else
                        Close(man);
                }
                hold.lock();
                closing -= batch.size();
                if (closing == 0 && toClose.empty()) closingTimeout = 0;
                cv.notify_all();
                continue;
            }
            if (next == JobClock::time_point::max()) {
                sweeping = false;
                cv.notify_all();
                return;
            }
            cv.wait_until(hold, next);
        }
    }
};

namespace {

// Made at the first attachment kept, after the client's own static objects, so destroyed before
// them at the end of the process: from then on the sweeper leaves the client alone.
struct EndOfProcess {
    std::shared_ptr<KeptAttachments::State> state;
    ~EndOfProcess() { state->ending = true; }
};

}  // namespace

KeptAttachments::KeptAttachments() : state_(std::make_shared<State>()) {}

KeptAttachments::Lease KeptAttachments::Take(const AttachmentKey& key, std::chrono::milliseconds limit, bool claim) {
    State& st = *state_;
    std::unique_lock<std::mutex> hold(st.m);
    if (!claim) {
        // Coming back costs a commit's round trip, a fresh attachment several: it is worth
        // waiting for as long as making one took.
        const auto it = st.slots.find(key.location);
        if (it != st.slots.end() && it->second.holder != 0 && it->second.returning) {
            const auto wait = std::min(limit, std::max(it->second.made, std::chrono::milliseconds(50)));
            ++it->second.waiting;  // a slot with visits waiting for it is never erased
            st.cv.wait_for(hold, wait, [&] { return it->second.holder == 0 || !it->second.returning; });
            --it->second.waiting;
        }
    }
    Slot& slot = st.slots[key.location];
    Lease lease;
    if (slot.holder != 0 && !claim) return lease;
    // Kept with another log-in, or not trusted by a claim: not reused.
    if (slot.idle && (claim || slot.idle->key.user != key.user || slot.idle->key.password != key.password)) {
        st.ToClose(slot);
        st.cv.notify_all();
    }
    slot.holder = ++st.lastSerial;
    slot.returning = false;
    lease.serial = slot.holder;
    if (slot.idle) {
        lease.man = std::move(slot.idle->man);
        lease.made = slot.idle->keeping.made;
        lease.roundTrip = slot.idle->keeping.roundTrip;
        lease.begun = slot.idle->begun;
        slot.idle.reset();
    }
    return lease;
}

void KeptAttachments::Returning(const std::string& location, std::uint64_t serial) {
    State& st = *state_;
    const std::lock_guard<std::mutex> hold(st.m);
    const auto it = st.slots.find(location);
    if (it != st.slots.end() && it->second.holder == serial) it->second.returning = true;
}

// Keeps `man` idle in `slot` for the visit's time, and says whether the sweeper must be started.
bool KeptAttachments::State::Park(Slot& slot, const AttachmentKey& key, Manager man, const Keeping& keeping, bool begun) {
    auto idle = std::make_unique<IdleAttachment>();
    idle->key = key;
    idle->man = std::move(man);
    idle->keeping = keeping;
    idle->begun = begun;
    idle->closeAt = JobClock::now() + std::chrono::seconds(keeping.keepSeconds);
    slot.idle = std::move(idle);
    slot.made = keeping.made;
    slot.holder = 0;
    slot.returning = false;
    const bool start = !sweeping;
    sweeping = true;
    cv.notify_all();
    return start;
}

void KeptAttachments::Give(const AttachmentKey& key, std::uint64_t serial, Manager man, const Keeping& keeping) {
    State& st = *state_;
    Manager closeHere;
    bool startSweeper = false;
    {
        const std::lock_guard<std::mutex> hold(st.m);
        const auto it = st.slots.find(key.location);
        if (it == st.slots.end() || serial == 0 || it->second.holder != serial) {
            closeHere = std::move(man);  // the place went to another visit meanwhile
        } else if (man && keeping.keepSeconds > 0 && !st.ending) {
            startSweeper = st.Park(it->second, key, std::move(man), keeping, false);
        } else {
            closeHere = std::move(man);
            if (it->second.waiting == 0) {
                st.slots.erase(it);
            } else {
                it->second.holder = 0;
                it->second.returning = false;
            }
            st.cv.notify_all();
        }
    }
    Close(closeHere);
    if (startSweeper) StartSweeper();
}

void KeptAttachments::StartSweeper() {
    State& st = *state_;
    static const EndOfProcess endOfProcess{state_};
    std::unique_ptr<os::WorkerThread> sweeper;
    try {
        sweeper = std::make_unique<os::WorkerThread>([state = state_] { state->Sweep(); });
    } catch (const std::exception& e) {
        log::LogPair("KeptAttachments", e.what());
    }
    std::vector<Manager> unkept;
    {
        const std::lock_guard<std::mutex> hold(st.m);
        std::erase_if(st.sweepers, [](const auto& t) { return t->Ended() && t->Join(std::chrono::milliseconds(0)); });
        if (sweeper) {
            st.sweepers.push_back(std::move(sweeper));
        } else {
            // Nothing would close them: nothing is kept.
            st.sweeping = false;
            for (auto& [location, slot] : st.slots)
                if (slot.idle) unkept.push_back(std::move(slot.idle->man)), slot.idle.reset();
            std::erase_if(st.slots, [](const auto& entry) { return entry.second.holder == 0 && entry.second.waiting == 0; });
        }
    }
    for (Manager& m : unkept) Close(m);
}

bool KeptAttachments::HandOn(const AttachmentKey& key, std::uint64_t serial, Manager& man, const Keeping& keeping) {
    State& st = *state_;
    bool start = false;
    {
        const std::lock_guard<std::mutex> hold(st.m);
        const auto it = st.slots.find(key.location);
        if (!man || keeping.keepSeconds <= 0 || st.ending || it == st.slots.end() || serial == 0 ||
            it->second.holder != serial || it->second.waiting == 0)
            return false;
        start = st.Park(it->second, key, std::move(man), keeping, true);
    }
    if (start) StartSweeper();
    return true;
}

void KeptAttachments::Configured(const std::string& source, const std::vector<std::string>& locations,
                                 const std::string& user, const std::string& password, int keepSeconds) {
    State& st = *state_;
    const std::lock_guard<std::mutex> hold(st.m);
    const auto latest = JobClock::now() + std::chrono::seconds(keepSeconds);
    bool any = false;
    for (auto& [location, slot] : st.slots) {
        if (!slot.idle || slot.idle->keeping.source != source) continue;
        const bool named = std::find(locations.begin(), locations.end(), location) != locations.end();
        any = true;
        if (keepSeconds > 0 && named && slot.idle->key.user == user && slot.idle->key.password == password) {
            // A shorter time now set holds for what is kept already.
            slot.idle->closeAt = std::min(slot.idle->closeAt, latest);
            continue;
        }
        st.ToClose(slot);
    }
    if (any) st.cv.notify_all();
}

bool KeptAttachments::CloseAll() {
    State& st = *state_;
    std::vector<std::unique_ptr<os::WorkerThread>> sweepers;
    bool done = false;
    {
        std::unique_lock<std::mutex> hold(st.m);
        for (auto& [location, slot] : st.slots) {
            if (slot.idle) st.ToClose(slot);
            slot.holder = 0;  // what a visit holds now is closed when it comes back
        }
        st.cv.notify_all();
        // A detach is a round trip; one on a link that went silent waits on the network.
        const auto limit = std::chrono::seconds(st.closingTimeout + 5);
        done = st.cv.wait_for(hold, limit, [&] { return !st.sweeping; });
        sweepers = std::move(st.sweepers);
        st.sweepers.clear();
    }
    // A sweeper that has nothing left ends at once; one still closing is not waited for again.
    bool ended = true;
    for (auto& t : sweepers) ended = t->Join(done ? std::chrono::seconds(1) : std::chrono::seconds(0)) && ended;
    const std::lock_guard<std::mutex> hold(st.m);
    for (auto& t : sweepers)
        if (!t->Ended()) st.sweepers.push_back(std::move(t));
    return ended && !st.sweeping;
}

std::shared_ptr<KeptAttachments> Kept() {
    static const std::shared_ptr<KeptAttachments> kept = std::make_shared<KeptAttachments>();
    return kept;
}

}  // namespace tav::sources
