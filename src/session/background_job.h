// Work done off the thread that owns the session: a job runs on a worker
// over data that does not change under it, can be cancelled, and hands its
// result back on the owner's thread through a poster the shell supplies (a
// queued call). A result of a job cancelled or started over since is
// dropped, so the owner never waits for a worker and never polls one.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// Where workers hand their results: a call that runs a closure on the
// owner's thread. Without one, closures wait until the owner runs them
// (RunPending), which is how tests and tools without an event loop take
// results. Closed, it drops them: the owner is going away.
class TResultPoster {
public:
    using TPost = std::function<void(std::function<void()>)>;

    // Closures go through post from now on (a shell's queued call).
    void SetPost(TPost post)
    {
        std::lock_guard lock(mutex_);
        post_ = std::move(post);
    }
    // From any thread.
    void Post(std::function<void()> done)
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        if (post_)
            post_(std::move(done));
        else
            pending_.push_back(std::move(done));
    }
    // Runs the closures waiting, on the caller's thread; how many ran.
    int RunPending()
    {
        std::deque<std::function<void()>> ready;
        {
            std::lock_guard lock(mutex_);
            ready.swap(pending_);
        }
        for (std::function<void()>& done : ready)
            done();
        return static_cast<int>(ready.size());
    }
    // Nothing is posted from now on; a Post running meanwhile is waited for.
    void Close()
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        post_ = nullptr;
        pending_.clear();
    }

private:
    std::mutex mutex_;
    TPost post_;
    std::deque<std::function<void()>> pending_;
    bool closed_ = false;
};

// Work done on the owner's thread a slice at a time, between everything else
// it does: each slice is posted through the poster, like a worker's result,
// and posts the next while its step says more remains. Work that shares
// state with the owner (the layout cache) runs so without locks.
class TSlicedJob {
public:
    explicit TSlicedJob(std::shared_ptr<TResultPoster> poster) : poster_(std::move(poster)) {}
    ~TSlicedJob() { Cancel(); }
    TSlicedJob(const TSlicedJob&) = delete;
    TSlicedJob& operator=(const TSlicedJob&) = delete;

    // Runs step() slice after slice until it returns false, unless cancelled
    // or started again first.
    void Start(std::function<bool()> step)
    {
        Cancel();
        auto run = std::make_shared<TRun>();
        run->step = std::move(step);
        current_ = run;
        PostNext(run);
    }
    void Cancel()
    {
        if (current_)
            current_->cancelled = true;
        current_.reset();
    }
    // A run goes on: a slice of it is posted.
    bool Pending() const { return current_ != nullptr; }

private:
    struct TRun {
        bool cancelled = false;
        std::function<bool()> step;
    };
    void PostNext(const std::shared_ptr<TRun>& run)
    {
        poster_->Post([this, run] {
            // On the owner's thread: a cancelled run's job may be gone.
            if (run->cancelled)
                return;
            if (run->step())
                PostNext(run);
            else if (current_ == run)
                current_.reset();
        });
    }
    std::shared_ptr<TResultPoster> poster_;
    std::shared_ptr<TRun> current_;
};

// One kind of work at a time: starting it again cancels the run before
// (whose result is then dropped). Owned and driven by one thread, the
// owner's; the work itself runs on a worker that holds what it reads.
class TBackgroundJob {
public:
    explicit TBackgroundJob(std::shared_ptr<TResultPoster> poster) : poster_(std::move(poster)) {}
    ~TBackgroundJob() { Cancel(); }
    TBackgroundJob(const TBackgroundJob&) = delete;
    TBackgroundJob& operator=(const TBackgroundJob&) = delete;

    // Runs work(cancelled) on a worker and then done(result) on the owner's
    // thread, unless the job is cancelled or started again first. work
    // should look at cancelled now and then and give up when it is set.
    template <class Work, class Done> void Start(Work work, Done done)
    {
        Cancel();
        auto run = std::make_shared<TRun>();
        current_ = run;
        ++generation_;
        std::thread([run, poster = poster_, work = std::move(work),
                     done = std::move(done)]() mutable {
            // Held by a shared pointer: a posted closure is copyable, a
            // result need not be.
            auto result = std::make_shared<decltype(work(run->cancelled))>(
                work(static_cast<const std::atomic<bool>&>(run->cancelled)));
            if (run->cancelled.load())
                return;
            poster->Post([run, done = std::move(done), result]() mutable {
                // On the owner's thread, which alone cancels: no race here.
                if (run->cancelled.load())
                    return;
                run->cancelled.store(true); // delivered: no longer pending
                done(std::move(*result));
            });
        }).detach();
    }
    // The run in progress stops (as soon as its work looks) and its result
    // is dropped.
    void Cancel()
    {
        if (current_)
            current_->cancelled.store(true);
        current_.reset();
    }
    // A run was started and its result is not delivered yet.
    bool Pending() const { return current_ && !current_->cancelled.load(); }
    // Counts the runs started.
    int Generation() const { return generation_; }

private:
    struct TRun {
        std::atomic<bool> cancelled{false};
    };
    std::shared_ptr<TResultPoster> poster_;
    std::shared_ptr<TRun> current_;
    int generation_ = 0;
};
