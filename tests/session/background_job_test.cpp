/*
 * Checks how a result computed on a worker thread gets back to the thread that started the work. A
 * job is started with a work function, which is handed a cancel flag, and a delivery function, and
 * the finished result waits in a shared poster until the owner calls RunPending or a shell's own
 * queue runs it. The tests replace, cancel and destroy jobs in between, and expect the outdated
 * results never to be delivered.
 */
#include "session/background_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Runs what workers posted until nothing is pending or about a second went by.
void Drain(TResultPoster& poster, const TBackgroundJob& job)
{
    // Pending may still be true after the 1000 rounds, so callers must check the outcome
    // themselves.
    for (int i = 0; i < 1000 && job.Pending(); ++i) {
        poster.RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(BackgroundJob, DeliversOnTheOwnersThreadOnlyTheLatestRun)
{
    auto poster = std::make_shared<TResultPoster>();
    TBackgroundJob job(poster);
    std::vector<int> delivered;
    const std::thread::id owner = std::this_thread::get_id();
    std::thread::id deliveredOn;
    std::atomic<bool> release{false};
    // The first run waits until it is replaced; its result never arrives.
    job.Start(
        [&release](const std::atomic<bool>&) {
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 1;
        },
        [&](int r) { delivered.push_back(r); });
    EXPECT_TRUE(job.Pending());
    job.Start([](const std::atomic<bool>&) { return 2; },
              [&](int r) {
                  deliveredOn = std::this_thread::get_id();
                  delivered.push_back(r);
              });
    // Released only after the second Start, so the first run cannot return 1 before it has been
    // replaced.
    release.store(true);
    Drain(*poster, job);
    // Drain can return while the first worker is still in its sleep; this pause and one more
    // RunPending give a stale 1 the chance to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    poster->RunPending();
    EXPECT_EQ(delivered, std::vector<int>{2});
    EXPECT_EQ(deliveredOn, owner);
    EXPECT_FALSE(job.Pending());
    EXPECT_EQ(job.Generation(), 2);
}

TEST(BackgroundJob, CancelledWorkStopsAndIsDropped)
{
    auto poster = std::make_shared<TResultPoster>();
    TBackgroundJob job(poster);
    std::atomic<bool> sawCancel{false};
    bool delivered = false;
    job.Start(
        [&sawCancel](const std::atomic<bool>& cancelled) {
            while (!cancelled.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawCancel.store(true);
            return 0;
        },
        [&](int) { delivered = true; });
    job.Cancel();
    // Pending drops at once, without waiting for the worker to notice the flag.
    EXPECT_FALSE(job.Pending());
    for (int i = 0; i < 1000 && !sawCancel.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(sawCancel.load());
    poster->RunPending();
    EXPECT_FALSE(delivered);
}

TEST(BackgroundJob, ResultsGoThroughTheShellsPostUntilItIsClosed)
{
    auto poster = std::make_shared<TResultPoster>();
    std::vector<std::function<void()>> queued; // a shell's event queue
    std::mutex mutex;
    poster->SetPost([&](std::function<void()> done) {
        std::lock_guard lock(mutex);
        queued.push_back(std::move(done));
    });
    int got = 0;
    {
        TBackgroundJob job(poster);
        job.Start([](const std::atomic<bool>&) { return 7; }, [&](int r) { got = r; });
        for (int i = 0; i < 1000; ++i) {
            std::lock_guard lock(mutex);
            if (!queued.empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(poster->RunPending(), 0) << "nothing waits in the poster itself";
        // Held to the end of the block, so the second run cannot queue its result earlier.
        // Declared after the job, the lock is released just before the job is destroyed.
        std::lock_guard lock(mutex);
        ASSERT_EQ(queued.size(), 1u);
        queued.front()();
        EXPECT_EQ(got, 7);

        // A job gone before its result arrives: the result is dropped.
        got = 0;
        job.Start([](const std::atomic<bool>&) { return 8; }, [&](int r) { got = r; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard lock(mutex);
        // Entry 0 delivered the 7 already; an entry 1 exists only if the second run got as far as
        // posting.
        for (std::size_t i = 1; i < queued.size(); ++i)
            queued[i]();
    }
    EXPECT_EQ(got, 0);

    poster->Close();
    poster->Post([&] { got = 9; });
    EXPECT_EQ(poster->RunPending(), 0);
    EXPECT_EQ(got, 0);
    std::lock_guard lock(mutex);
    EXPECT_LE(queued.size(), 2u) << "a closed poster posts nothing";
}

} // namespace
