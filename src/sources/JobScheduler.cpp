#include "sources/JobScheduler.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "log/ODSLog.h"
#include "platform/os/WorkerThread.h"

namespace tav::sources {

namespace {

// A job's Release or Finish: a job keeps its own failures, and what escapes is dropped.
void Quietly(Job& job, void (Job::*step)()) {
    try {
        (job.*step)();
    } catch (...) {
    }
}

// A thread that outlived its scheduler, until it ends.
struct LeftThread {
    std::mutex joining;  // two callers of WaitForJobThreads never join one thread together
    std::unique_ptr<os::WorkerThread> thread;
    JobClock::time_point expectedEnd;
};

struct Lingering {
    std::mutex m;
    std::vector<std::shared_ptr<LeftThread>> left;

    void Prune() {
        std::erase_if(left, [](const auto& t) {
            const std::unique_lock<std::mutex> busy(t->joining, std::try_to_lock);
            return busy.owns_lock() && t->thread->Ended() && t->thread->Join(std::chrono::milliseconds(0));
        });
    }
};

// Shared with every scheduler core, so that a thread still running at the end of the process
// never meets it destroyed.
std::shared_ptr<Lingering> LingeringThreads() {
    static const std::shared_ptr<Lingering> lingering = std::make_shared<Lingering>();
    return lingering;
}

}  // namespace

struct JobScheduler::Core {
    struct Entry {
        std::shared_ptr<Job> job;
        std::size_t group = 0;
        JobState state = JobState::Pending;
        bool wanted = false;      // the caller waits for it
        bool holdsPlace = false;  // counts against atOnce
        bool inlineOnly = false;  // no thread could be started: the caller runs it
        bool hasDeadline = false;
        JobClock::time_point deadline;
        bool hadTurn = false;
        JobClock::time_point turnFrom;
        std::chrono::milliseconds grace{0};
    };

    std::mutex m;
    std::condition_variable cv;
    std::deque<Entry> entries;  // a deque: references stay valid while entries are added
    std::vector<std::unique_ptr<os::WorkerThread>> threads;
    std::shared_ptr<Lingering> lingering = LingeringThreads();
    int atOnce = 1;
    int placesInUse = 0;
    bool gone = false;  // the scheduler has been destroyed

    bool PastDeadline(const Entry& e) const { return e.hasDeadline && JobClock::now() >= e.deadline; }

    void GivePlace(Entry& e) {
        if (!e.holdsPlace) return;
        e.holdsPlace = false;
        --placesInUse;
    }

    // The jobs that may start now, marked running; their threads are started without the lock.
    std::vector<std::size_t> Due() {
        std::vector<std::size_t> due;
        if (gone) return due;
        for (std::size_t i = 0; i < entries.size() && placesInUse < atOnce; ++i) {
            Entry& e = entries[i];
            if (e.state != JobState::Pending || e.inlineOnly || (atOnce == 1 && !e.wanted)) continue;
            e.state = JobState::Running;
            e.holdsPlace = true;
            ++placesInUse;
            due.push_back(i);
        }
        return due;
    }

    void Launch(const std::shared_ptr<Core>& self, const std::vector<std::size_t>& due) {
        for (std::size_t i : due) {
            std::unique_ptr<os::WorkerThread> thread;
            try {
                thread = std::make_unique<os::WorkerThread>([self, i] { self->RunOnThread(self, i); });
            } catch (const std::exception& e) {
                log::LogPair("JobScheduler", e.what());
            }
            const std::lock_guard<std::mutex> hold(m);
            if (thread) {
                threads.push_back(std::move(thread));
                continue;
            }
            Entry& e = entries[i];
            GivePlace(e);
            if (e.state == JobState::Running) e.state = JobState::Pending;
            e.inlineOnly = true;
            cv.notify_all();
        }
    }

    void Pump(const std::shared_ptr<Core>& self) {
        std::vector<std::size_t> due;
        {
            const std::lock_guard<std::mutex> hold(m);
            due = Due();
        }
        Launch(self, due);
    }

    // What Run does on the job's own thread, and the release after the caller is done.
    // The job, which the thread finishes once its place has gone on.
    std::shared_ptr<Job> RunJob(std::size_t i, bool onThread);
    void RunOnThread(const std::shared_ptr<Core>& self, std::size_t i) {
        const std::shared_ptr<Job> job = RunJob(i, true);
        Pump(self);
        Quietly(*job, &Job::Finish);
    }
};

namespace {

class Control final : public JobControl {
public:
    Control(JobScheduler::Core& core, std::size_t i) : core_(core), i_(i) {}

    void SetDeadline(JobClock::time_point at) override {
        const std::lock_guard<std::mutex> hold(core_.m);
        auto& e = core_.entries[i_];
        e.hasDeadline = true;
        e.deadline = at;
        core_.cv.notify_all();
    }
    void ClearDeadline() override {
        const std::lock_guard<std::mutex> hold(core_.m);
        core_.entries[i_].hasDeadline = false;
        core_.cv.notify_all();
    }
    bool AwaitTurn(std::chrono::milliseconds grace) override {
        std::unique_lock<std::mutex> hold(core_.m);
        auto& self = core_.entries[i_];
        for (;;) {
            if (self.state == JobState::Abandoned) return false;
            // The group's first job lets the others go once the caller is done with it, or once
            // it has had its turn for its grace.
            std::size_t first = 0;
            while (first < i_ && core_.entries[first].group != self.group) ++first;
            if (first == i_) break;
            const auto& e = core_.entries[first];
            if (e.state == JobState::Taken || e.state == JobState::Abandoned) break;
            if (!e.hadTurn) {
                core_.cv.wait(hold);  // still on its way: its answer may make this one needless
                continue;
            }
            const auto from = e.turnFrom + e.grace;
            if (JobClock::now() >= from) break;
            core_.cv.wait_until(hold, from);
        }
        self.hadTurn = true;
        self.turnFrom = JobClock::now();
        self.grace = grace;
        core_.cv.notify_all();
        return true;
    }

private:
    JobScheduler::Core& core_;
    std::size_t i_;
};

}  // namespace

std::shared_ptr<Job> JobScheduler::Core::RunJob(std::size_t i, bool onThread) {
    std::shared_ptr<Job> job;
    bool givenUp = false;
    {
        const std::lock_guard<std::mutex> hold(m);
        job = entries[i].job;
        givenUp = entries[i].state == JobState::Abandoned;  // between its start and its thread's
    }
    Control control(*this, i);
    try {
        if (!givenUp) job->Run(control);
    } catch (...) {
        // A job keeps its own failures in its answer; what escapes is dropped.
    }
    {
        std::unique_lock<std::mutex> hold(m);
        Entry& e = entries[i];
        e.hasDeadline = false;
        if (e.state == JobState::Running) e.state = JobState::Answered;
        cv.notify_all();
        if (!onThread) return job;  // the caller releases it itself when it is done
        cv.wait(hold, [&e] { return e.state == JobState::Taken || e.state == JobState::Abandoned; });
    }
    Quietly(*job, &Job::Release);
    const std::lock_guard<std::mutex> hold(m);
    GivePlace(entries[i]);
    cv.notify_all();
    return job;
}

JobScheduler::JobScheduler(int atOnce) : core_(std::make_shared<Core>()) {
    core_->atOnce = std::max(atOnce, 1);
}

std::size_t JobScheduler::Add(std::shared_ptr<Job> job, std::size_t group) {
    const std::lock_guard<std::mutex> hold(core_->m);
    Core::Entry e;
    e.job = std::move(job);
    e.group = group;
    core_->entries.push_back(std::move(e));
    return core_->entries.size() - 1;
}

void JobScheduler::Start() { core_->Pump(core_); }

bool JobScheduler::Await(std::size_t i, JobClock::time_point* missed) {
    Core& c = *core_;
    bool runHere = false;
    {
        const std::lock_guard<std::mutex> hold(c.m);
        Core::Entry& e = c.entries[i];
        e.wanted = true;
        if (e.inlineOnly && e.state == JobState::Pending) {
            e.state = JobState::Running;
            runHere = true;
        }
    }
    if (runHere) {
        c.RunJob(i, false);
        return true;
    }
    c.Pump(core_);
    std::unique_lock<std::mutex> hold(c.m);
    Core::Entry& e = c.entries[i];
    for (;;) {
        if (e.state == JobState::Answered) return true;
        if (e.state != JobState::Pending && e.state != JobState::Running) return false;
        if (c.PastDeadline(e)) {
            if (missed != nullptr) *missed = e.deadline;
            return false;
        }
        if (e.hasDeadline)
            c.cv.wait_until(hold, e.deadline);
        else
            c.cv.wait(hold);
    }
}

void JobScheduler::Done(std::size_t i) {
    Core& c = *core_;
    bool releaseHere = false;
    std::shared_ptr<Job> job;
    {
        const std::lock_guard<std::mutex> hold(c.m);
        Core::Entry& e = c.entries[i];
        if (e.state != JobState::Answered) return;
        e.state = JobState::Taken;
        // A job run by the caller has no thread to release it.
        releaseHere = e.inlineOnly;
        job = e.job;
        c.cv.notify_all();
    }
    if (releaseHere) {
        Quietly(*job, &Job::Release);
        Quietly(*job, &Job::Finish);
    }
    c.Pump(core_);
}

void JobScheduler::Abandon(std::size_t i) { Abandon(std::vector<std::size_t>{i}); }

void JobScheduler::Abandon(const std::vector<std::size_t>& jobs) {
    Core& c = *core_;
    std::vector<std::shared_ptr<Job>> interrupt, releaseHere;
    {
        // In one pass: a place one of them gives up goes to none of the others.
        const std::lock_guard<std::mutex> hold(c.m);
        for (const std::size_t i : jobs) {
            Core::Entry& e = c.entries[i];
            const JobState was = e.state;
            if (was == JobState::Taken || was == JobState::Abandoned) continue;
            e.state = JobState::Abandoned;
            // Stuck past its deadline, a job holds no answer worth a place: the next one may start.
            if (was == JobState::Running && c.PastDeadline(e)) c.GivePlace(e);
            if (was == JobState::Running) interrupt.push_back(e.job);
            if (was == JobState::Answered && e.inlineOnly) releaseHere.push_back(e.job);
        }
        c.cv.notify_all();
    }
    for (const auto& job : interrupt) job->Interrupt();
    for (const auto& job : releaseHere) {
        Quietly(*job, &Job::Release);
        Quietly(*job, &Job::Finish);
    }
    c.Pump(core_);
}

JobState JobScheduler::State(std::size_t i) const {
    const std::lock_guard<std::mutex> hold(core_->m);
    return core_->entries[i].state;
}

JobScheduler::~JobScheduler() {
    std::vector<std::size_t> all;
    {
        // Gone first: nothing given up here starts another job.
        const std::lock_guard<std::mutex> hold(core_->m);
        core_->gone = true;
        for (std::size_t i = 0; i < core_->entries.size(); ++i) all.push_back(i);
    }
    Abandon(all);
    std::vector<std::unique_ptr<os::WorkerThread>> threads;
    {
        const std::lock_guard<std::mutex> hold(core_->m);
        threads = std::move(core_->threads);
    }
    Lingering& l = *core_->lingering;
    const auto expectedEnd = JobClock::now() + linger_;
    const std::lock_guard<std::mutex> hold(l.m);
    l.Prune();
    for (auto& t : threads) {
        if (t->Ended() && t->Join(std::chrono::milliseconds(0))) continue;
        auto left = std::make_shared<LeftThread>();
        left->thread = std::move(t);
        left->expectedEnd = expectedEnd;
        l.left.push_back(std::move(left));
    }
}

bool WaitForJobThreads() {
    const std::shared_ptr<Lingering> l = LingeringThreads();
    std::vector<std::shared_ptr<LeftThread>> left;
    {
        const std::lock_guard<std::mutex> hold(l->m);
        left = l->left;
    }
    for (const auto& t : left) {
        const std::lock_guard<std::mutex> joining(t->joining);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(t->expectedEnd - JobClock::now());
        (void)t->thread->Join(std::max(wait, std::chrono::milliseconds(0)));
    }
    const std::lock_guard<std::mutex> hold(l->m);
    l->Prune();
    return l->left.empty();
}

std::size_t LeftJobThreads() {
    const std::shared_ptr<Lingering> l = LingeringThreads();
    const std::lock_guard<std::mutex> hold(l->m);
    l->Prune();
    return l->left.size();
}

}  // namespace tav::sources
