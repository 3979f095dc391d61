#pragma once
// Runs jobs on threads of the library's own, at most a number of them at a time, while the
// calling thread takes their answers in the order the jobs were added. It knows nothing of what
// a job does: each job has one state, the job's thread owns running and releasing it, the caller
// owns taking or giving it up, and nothing slow runs under the scheduler's lock.
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

namespace tav::sources {

using JobClock = std::chrono::steady_clock;

// What a running job may ask of its scheduler.
class JobControl {
public:
    virtual ~JobControl() = default;
    // Until ClearDeadline the caller waits for the job's answer no later than `at`; past it, the
    // caller gives the job up and its thread is left to end on its own.
    virtual void SetDeadline(JobClock::time_point at) = 0;
    virtual void ClearDeadline() = 0;
    // Waits until the first job of its group has been taken or given up, or has had its own turn
    // for at least its grace (the first job's turn comes at once); the job's turn then begins.
    // False when the job was given up meanwhile: it should end without doing more.
    virtual bool AwaitTurn(std::chrono::milliseconds grace) = 0;
};

class Job {
public:
    virtual ~Job() = default;
    // On the job's thread. The answer stays in the job until Release.
    virtual void Run(JobControl& control) = 0;
    // On the job's thread, once the caller has taken the answer or given it up.
    virtual void Release() {}
    // On the job's thread after Release, once its place has gone to the next job: what may end
    // later than its turn.
    virtual void Finish() {}
    // On the calling thread, with no lock held, when the caller gives the job up: a quick
    // request to stop, at any moment of the job's life.
    virtual void Interrupt() {}
};

enum class JobState {
    Pending,   // waiting for a thread
    Running,   // on its thread
    Answered,  // its answer is there for the caller
    Taken,     // the caller has taken it; the thread releases it
    Abandoned  // the caller gave it up; a thread running it releases it and ends
};

class JobScheduler {
public:
    // At most `atOnce` jobs hold a thread at a time; with 1, a job starts only once the caller
    // waits for it, as a walk that asks one after the other.
    explicit JobScheduler(int atOnce);
    // Gives up every job not taken. Their threads end on their own.
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    // Adds a job of `group` (the order of turns is kept within a group); its number.
    std::size_t Add(std::shared_ptr<Job> job, std::size_t group);
    // Starts what has been added, as far as threads are free.
    void Start();
    // Waits for job `i`'s answer: true when it is there, false when the job's deadline passed
    // first (the caller then gives it up); `missed` then receives that deadline, so that a job
    // with deadlines of several kinds can tell which one it was.
    bool Await(std::size_t i, JobClock::time_point* missed = nullptr);
    // The caller has taken job `i`'s answer.
    void Done(std::size_t i);
    // The caller gives job `i` up. A job past its deadline gives its place to the next at once.
    void Abandon(std::size_t i);
    // Gives these jobs up together: a place one of them frees goes to none of the others.
    void Abandon(const std::vector<std::size_t>& jobs);
    JobState State(std::size_t i) const;
    // A thread left running when the scheduler goes is expected to end within this time
    // (WaitForJobThreads waits that long for it); none by default.
    void SetLingerLimit(std::chrono::milliseconds limit) { linger_ = limit; }

    struct Core;

private:
    std::shared_ptr<Core> core_;
    std::chrono::milliseconds linger_{0};
};

// Waits for the threads that schedulers left running, each at most until its linger limit from
// the moment it was left, and without a lock any search needs; true when none is left.
bool WaitForJobThreads();
// How many threads schedulers left that have not ended yet.
std::size_t LeftJobThreads();

}  // namespace tav::sources
