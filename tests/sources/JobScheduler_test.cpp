// The scheduler with jobs of the tests' own, and no server: answers taken in order, the number
// at once, deadlines, turns, giving up, and the threads left behind. Also run under
// ThreadSanitizer.
#include "sources/JobScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using tav::sources::Job;
using tav::sources::JobClock;
using tav::sources::JobControl;
using tav::sources::JobScheduler;
using tav::sources::JobState;
using tavtest::Eventually;

// A gate a test opens when it likes.
class Gate {
public:
    void Open() {
        {
            const std::lock_guard<std::mutex> hold(m_);
            open_ = true;
        }
        cv_.notify_all();
    }
    // True when opened within `limit`.
    bool Wait(std::chrono::milliseconds limit = 10s) {
        std::unique_lock<std::mutex> hold(m_);
        return cv_.wait_for(hold, limit, [this] { return open_; });
    }
    bool IsOpen() {
        const std::lock_guard<std::mutex> hold(m_);
        return open_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Counts the jobs between Run and Release, and the most of them at once.
struct Occupancy {
    std::atomic<int> now{0}, most{0};
    void Enter() {
        const int n = ++now;
        int m = most.load();
        while (n > m && !most.compare_exchange_weak(m, n)) {
        }
    }
    void Leave() { --now; }
};

// One kind of job: it answers `answer` after waiting for `release` (if any); with a deadline it
// says how long the caller may wait for it; with a grace it takes a turn before answering.
struct FakeJob : Job {
    int answer = 0;
    std::shared_ptr<Gate> hold;  // Run waits for it; shared, since the thread may outlive the test's scope
    std::chrono::milliseconds deadline{0};
    std::chrono::milliseconds grace{-1};  // none: no turn is asked for
    Occupancy* occupancy = nullptr;

    std::atomic<bool> started{false}, released{false}, interrupted{false}, hadTurn{false}, turnRefused{false};
    std::atomic<int> result{-1};
    Gate interruptedGate;
    std::thread::id releasedOn;

    void Run(JobControl& control) override {
        started = true;
        if (occupancy) occupancy->Enter();
        if (deadline.count() > 0) control.SetDeadline(JobClock::now() + deadline);
        if (hold) {
            // Waits for the test, or until it is given up.
            while (!hold->Wait(5ms) && !interrupted) {
            }
        }
        if (deadline.count() > 0) control.ClearDeadline();
        if (grace.count() >= 0) {
            if (!control.AwaitTurn(grace)) {
                turnRefused = true;
                return;
            }
            hadTurn = true;
        }
        result = answer;
    }
    void Release() override {
        releasedOn = std::this_thread::get_id();
        if (occupancy) occupancy->Leave();
        released = true;
    }
    void Interrupt() override {
        interrupted = true;
        interruptedGate.Open();
    }
};

TEST(JobScheduler, AnswersAreTakenInOrderWithAtMostTheNumberAtOnce) {
    for (int atOnce : {1, 2, 3, 16}) {
        SCOPED_TRACE(atOnce);
        Occupancy occupancy;
        std::vector<std::shared_ptr<FakeJob>> jobs;
        std::vector<std::shared_ptr<Gate>> gates;
        for (int i = 0; i < 6; ++i) gates.push_back(std::make_shared<Gate>());
        JobScheduler s(atOnce);
        for (int i = 0; i < 6; ++i) {
            auto j = std::make_shared<FakeJob>();
            j->answer = 100 + i;
            j->hold = gates[static_cast<std::size_t>(i)];
            j->occupancy = &occupancy;
            jobs.push_back(j);
            s.Add(j, 0);
        }
        s.Start();
        // Later jobs are let go first: the caller still takes the answers in order.
        for (int i = 5; i >= 0; --i) gates[static_cast<std::size_t>(i)]->Open();
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            ASSERT_TRUE(s.Await(i));
            EXPECT_EQ(jobs[i]->result, static_cast<int>(100 + i));
            EXPECT_FALSE(jobs[i]->released);  // the answer stays until the caller is done
            s.Done(i);
            EXPECT_TRUE(Eventually([&] { return jobs[i]->released.load(); }, 10s));
            EXPECT_NE(jobs[i]->releasedOn, std::this_thread::get_id());
        }
        EXPECT_LE(occupancy.most, atOnce);
        EXPECT_GE(occupancy.most, 1);
    }
}

TEST(JobScheduler, OneAtATimeStartsAJobOnlyWhenTheCallerWaitsForIt) {
    JobScheduler s(1);
    auto first = std::make_shared<FakeJob>();
    auto second = std::make_shared<FakeJob>();
    s.Add(first, 0);
    s.Add(second, 0);
    s.Start();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(first->started);
    ASSERT_TRUE(s.Await(0));
    s.Done(0);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(second->started);  // nobody has asked for it
    s.Abandon(1);
    EXPECT_EQ(s.State(1), JobState::Abandoned);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(second->started);
}

TEST(JobScheduler, APastDeadlineEndsTheWaitAndGivesThePlaceToTheNext) {
    for (int atOnce : {1, 4}) {
        SCOPED_TRACE(atOnce);
        auto never = std::make_shared<Gate>();
        JobScheduler s(atOnce);
        auto stuck = std::make_shared<FakeJob>();
        stuck->hold = never;
        stuck->deadline = 100ms;
        auto next = std::make_shared<FakeJob>();
        next->answer = 7;
        s.Add(stuck, 0);
        s.Add(next, 0);
        s.Start();
        EXPECT_FALSE(s.Await(0));
        s.Abandon(0);
        EXPECT_TRUE(stuck->interrupted);
        // Its thread still runs; the next job gets a thread of its own all the same.
        ASSERT_TRUE(s.Await(1));
        EXPECT_EQ(next->result, 7);
        s.Done(1);
        // Once the stuck job gives up, its thread releases it.
        EXPECT_TRUE(Eventually([&] { return stuck->released.load(); }, 10s));
    }
}

// The caller learns which deadline passed, gives that job up and asks a job of the same group in
// its place: it takes the given-up one's place at once, also one at a time, and has its turn.
TEST(JobScheduler, TheMissedDeadlineIsNamedAndAJobAddedInPlaceOfTheGivenUpOneRunsAtOnce) {
    for (int atOnce : {1, 4}) {
        SCOPED_TRACE(atOnce);
        struct Timed : Job {
            std::shared_ptr<Gate> never = std::make_shared<Gate>();
            JobClock::time_point deadline;
            std::atomic<bool> interrupted{false};
            void Run(JobControl& control) override {
                deadline = JobClock::now() + 80ms;
                control.SetDeadline(deadline);
                while (!never->Wait(5ms) && !interrupted) {
                }
            }
            void Interrupt() override { interrupted = true; }
        };
        JobScheduler s(atOnce);
        auto stuck = std::make_shared<Timed>();
        auto second = std::make_shared<FakeJob>();
        second->answer = 2;
        second->grace = 0ms;
        s.Add(stuck, 0);
        s.Add(second, 0);
        s.Start();
        JobClock::time_point missed{};
        ASSERT_FALSE(s.Await(0, &missed));
        EXPECT_EQ(missed, stuck->deadline);
        s.Abandon(0);
        auto instead = std::make_shared<FakeJob>();
        instead->answer = 1;
        instead->grace = 0ms;
        const std::size_t i = s.Add(instead, 0);
        s.Start();
        JobClock::time_point untouched{};
        ASSERT_TRUE(s.Await(i, &untouched));
        EXPECT_EQ(untouched, JobClock::time_point{});  // an answer names no deadline
        EXPECT_EQ(instead->result, 1);
        EXPECT_TRUE(instead->hadTurn);
        s.Done(i);
        ASSERT_TRUE(s.Await(1));
        EXPECT_EQ(second->result, 2);
        s.Done(1);
    }
}

TEST(JobScheduler, AJobThatClearsItsDeadlineIsWaitedForWithoutOne) {
    // Its attachment made in time, a statement that takes long is still waited for.
    struct Attached : Job {
        Gate* statement = nullptr;
        std::atomic<bool> answered{false};
        void Run(JobControl& control) override {
            control.SetDeadline(JobClock::now() + 30ms);
            control.ClearDeadline();
            statement->Wait();
            answered = true;
        }
    };
    Gate statement;
    JobScheduler s(2);
    auto slow = std::make_shared<Attached>();
    slow->statement = &statement;
    s.Add(slow, 0);
    s.Start();
    std::thread opener([&] {
        std::this_thread::sleep_for(150ms);
        statement.Open();
    });
    EXPECT_TRUE(s.Await(0));
    EXPECT_TRUE(slow->answered);
    s.Done(0);
    opener.join();
}

TEST(JobScheduler, AJobGivenUpBeforeItStartsNeverRuns) {
    auto firstGoes = std::make_shared<Gate>();
    JobScheduler s(1);
    auto first = std::make_shared<FakeJob>();
    first->hold = firstGoes;
    auto never = std::make_shared<FakeJob>();
    s.Add(first, 0);
    s.Add(never, 0);
    s.Start();
    s.Abandon(1);
    firstGoes->Open();
    ASSERT_TRUE(s.Await(0));
    s.Done(0);
    EXPECT_FALSE(s.Await(1));
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(never->started);
    EXPECT_FALSE(never->released);
}

TEST(JobScheduler, AJobGivenUpWhileRunningIsInterruptedAndReleasedOnItsThread) {
    auto never = std::make_shared<Gate>();
    JobScheduler s(4);
    auto running = std::make_shared<FakeJob>();
    running->hold = never;
    s.Add(running, 0);
    s.Start();
    ASSERT_TRUE(Eventually([&] { return running->started.load(); }, 10s));
    s.Abandon(0);
    EXPECT_TRUE(running->interrupted);
    EXPECT_TRUE(Eventually([&] { return running->released.load(); }, 10s));
    EXPECT_NE(running->releasedOn, std::this_thread::get_id());
}

TEST(JobScheduler, ATurnWaitsForTheEarlierJobsOfItsGroupOnly) {
    auto firstAnswers = std::make_shared<Gate>();
    JobScheduler s(4);
    auto first = std::make_shared<FakeJob>();
    first->hold = firstAnswers;
    first->grace = 10s;
    auto second = std::make_shared<FakeJob>();
    second->grace = 0ms;
    auto otherGroup = std::make_shared<FakeJob>();
    otherGroup->grace = 0ms;
    s.Add(first, 0);
    s.Add(second, 0);
    s.Add(otherGroup, 1);
    s.Start();
    ASSERT_TRUE(s.Await(2));  // another group does not wait
    EXPECT_TRUE(otherGroup->hadTurn);
    s.Done(2);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(second->hadTurn);  // the first has not even had its turn
    firstAnswers->Open();
    ASSERT_TRUE(s.Await(0));
    // Answered, but its long grace holds the second until the caller has taken the first.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(second->hadTurn);
    s.Done(0);
    ASSERT_TRUE(s.Await(1));
    EXPECT_TRUE(second->hadTurn);
    s.Done(1);
}

TEST(JobScheduler, ATurnComesAfterTheEarlierJobsGraceOrWhenTheyAreGivenUp) {
    // A short grace lets the second begin while the first still works.
    {
        auto firstAnswers = std::make_shared<Gate>();
        JobScheduler s(4);
        auto second = std::make_shared<FakeJob>();
        second->grace = 0ms;
        second->answer = 2;
        // The first takes its turn at once, then its answer is held back by the test.
        struct Holding : FakeJob {
            std::shared_ptr<Gate> after;
            void Run(JobControl& control) override {
                FakeJob::Run(control);
                while (!after->Wait(5ms) && !interrupted) {
                }
            }
        };
        auto held = std::make_shared<Holding>();
        held->grace = 20ms;
        held->after = firstAnswers;
        s.Add(held, 0);
        s.Add(second, 0);
        s.Start();
        EXPECT_TRUE(Eventually([&] { return second->hadTurn.load(); }, 10s));
        EXPECT_EQ(s.State(0), JobState::Running);  // still held back
        firstAnswers->Open();
        ASSERT_TRUE(s.Await(0));
        s.Done(0);
        ASSERT_TRUE(s.Await(1));
        s.Done(1);
    }
    // The caller gives the first up (say, a row was found before it): the later ones' turns
    // come at once, and one given up itself is refused its turn.
    {
        auto never = std::make_shared<Gate>();
        JobScheduler s(4);
        auto first = std::make_shared<FakeJob>();
        first->hold = never;
        first->grace = 0ms;
        auto second = std::make_shared<FakeJob>();
        second->grace = 0ms;
        auto third = std::make_shared<FakeJob>();
        third->grace = 0ms;
        s.Add(first, 0);
        s.Add(second, 0);
        s.Add(third, 0);
        s.Start();
        ASSERT_TRUE(Eventually([&] { return second->started && third->started; }, 10s));
        s.Abandon(2);
        s.Abandon(0);
        ASSERT_TRUE(s.Await(1));
        EXPECT_TRUE(second->hadTurn);
        s.Done(1);
        EXPECT_TRUE(Eventually([&] { return third->released.load(); }, 10s));
        EXPECT_TRUE(third->turnRefused);
    }
}

TEST(JobScheduler, AJobLeftRunningByItsSchedulerIsInterruptedAndWaitedFor) {
    auto hung = std::make_shared<Gate>();
    auto stuck = std::make_shared<FakeJob>();
    stuck->hold = hung;
    {
        JobScheduler s(2);
        s.SetLingerLimit(100ms);
        s.Add(stuck, 0);
        s.Start();
        ASSERT_TRUE(Eventually([&] { return stuck->started.load(); }, 10s));
    }
    // Given up on the scheduler's end, the job was interrupted and ends on its own.
    EXPECT_TRUE(Eventually([&] { return stuck->released.load(); }, 10s));
    EXPECT_TRUE(tav::sources::WaitForJobThreads());
    EXPECT_EQ(tav::sources::LeftJobThreads(), 0u);
}

// A job's Finish runs on its thread after Release, once its place has gone to the next job: what
// it does there (the commit nobody waits for) holds up no other database.
TEST(JobScheduler, AJobsFinishRunsOnItsThreadOnceItsPlaceHasGoneOn) {
    struct Finishing : FakeJob {
        std::shared_ptr<Gate> finishHold = std::make_shared<Gate>();
        std::atomic<bool> finishing{false}, finished{false};
        std::thread::id finishedOn;
        void Finish() override {
            finishedOn = std::this_thread::get_id();
            finishing = true;
            finishHold->Wait();
            finished = true;
        }
    };
    auto first = std::make_shared<Finishing>();
    first->answer = 1;
    auto second = std::make_shared<FakeJob>();
    second->answer = 2;
    JobScheduler s(1);  // one place
    s.Add(first, 0);
    s.Add(second, 0);
    s.Start();
    ASSERT_TRUE(s.Await(0));
    s.Done(0);
    ASSERT_TRUE(Eventually([&] { return first->finishing.load(); }, 10s));
    EXPECT_TRUE(first->released);
    bool took = false;
    std::thread taker([&] { took = s.Await(1); });
    EXPECT_TRUE(Eventually([&] { return second->started.load(); }, 10s));
    EXPECT_FALSE(first->finished);
    first->finishHold->Open();
    taker.join();
    ASSERT_TRUE(took);
    s.Done(1);
    EXPECT_EQ(second->result, 2);
    ASSERT_TRUE(Eventually([&] { return first->finished.load(); }, 10s));
    EXPECT_EQ(first->finishedOn, first->releasedOn);
}

// A job that ignores every interruption, as a client call that does not come back.
struct DeafJob : Job {
    std::shared_ptr<Gate> hold;
    std::atomic<bool> started{false}, released{false};
    void Run(JobControl&) override {
        started = true;
        hold->Wait(60s);
    }
    void Release() override { released = true; }
};

TEST(JobScheduler, WaitingForLeftThreadsIsBoundedAndTakesNoLockASearchNeeds) {
    auto hung = std::make_shared<Gate>();
    auto deaf = std::make_shared<DeafJob>();
    deaf->hold = hung;
    {
        JobScheduler s(2);
        s.SetLingerLimit(200ms);
        s.Add(deaf, 0);
        s.Start();
        ASSERT_TRUE(Eventually([&] { return deaf->started.load(); }, 10s));
    }
    EXPECT_EQ(tav::sources::LeftJobThreads(), 1u);
    // While one caller waits for the left thread, another scheduler runs and ends untroubled.
    std::atomic<bool> waiting{false}, waited{false};
    bool none = true;
    std::thread deinit([&] {
        waiting = true;
        none = tav::sources::WaitForJobThreads();
        waited = true;
    });
    ASSERT_TRUE(Eventually([&] { return waiting.load(); }, 10s));
    std::this_thread::sleep_for(20ms);  // inside its wait of 200 ms
    {
        JobScheduler s(2);
        auto quick = std::make_shared<FakeJob>();
        quick->answer = 5;
        s.Add(quick, 0);
        s.Start();
        ASSERT_TRUE(s.Await(0));
        s.Done(0);
        EXPECT_EQ(quick->result, 5);
    }
    EXPECT_FALSE(waited);  // the search did not wait behind it
    deinit.join();
    EXPECT_TRUE(waited);
    EXPECT_FALSE(none);  // the deaf one outlived its limit
    hung->Open();
    EXPECT_TRUE(Eventually([&] { return deaf->released.load(); }, 10s));
    EXPECT_TRUE(tav::sources::WaitForJobThreads());
}

// Many walks from several threads at once over jobs that hit, miss, fail, hang or take long,
// each taken or given up as a walk does: every walk gets the first hit of its own order.
TEST(JobScheduler, ConcurrentWalksOverMixedJobsGetTheirFirstHit) {
    constexpr int Walkers = 6;
    constexpr int WalksEach = 30;
    std::atomic<int> wrong{0};
    std::vector<std::thread> walkers;
    for (int w = 0; w < Walkers; ++w) {
        walkers.emplace_back([w, &wrong] {
            std::mt19937 random(static_cast<unsigned>(w * 7919 + 1));
            for (int walk = 0; walk < WalksEach; ++walk) {
                const int atOnce = 1 + static_cast<int>(random() % 4);
                const int count = 1 + static_cast<int>(random() % 6);
                std::vector<std::shared_ptr<FakeJob>> jobs;
                auto never = std::make_shared<Gate>();
                JobScheduler s(atOnce);
                s.SetLingerLimit(1s);
                int expected = -1;
                for (int i = 0; i < count; ++i) {
                    auto j = std::make_shared<FakeJob>();
                    const unsigned kind = random() % 5;  // hit, miss, fail, hang, slow
                    j->answer = kind == 0 || kind == 4 ? 1000 + i : kind == 2 ? -2 : 0;
                    if (kind == 3) {
                        j->hold = never;
                        j->deadline = 20ms;
                    }
                    j->grace = std::chrono::milliseconds(random() % 3);
                    if (kind != 3 && j->answer >= 1000 && expected < 0) expected = j->answer;
                    jobs.push_back(j);
                    s.Add(j, 0);
                }
                s.Start();
                int got = -1;
                for (std::size_t i = 0; i < jobs.size(); ++i) {
                    if (got >= 0) {
                        s.Abandon(i);
                        continue;
                    }
                    if (!s.Await(i)) {
                        s.Abandon(i);
                        continue;
                    }
                    if (jobs[i]->result >= 1000) got = jobs[i]->result;
                    s.Done(i);
                }
                if (got != expected) ++wrong;
            }
        });
    }
    for (auto& t : walkers) t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(tav::sources::WaitForJobThreads());
}

}  // namespace
