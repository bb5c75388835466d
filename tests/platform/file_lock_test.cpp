/*
 * Checks that a TFileLock admits one holder at a time, within a process and between processes, and
 * that it accepts only a regular file. A lock is taken by Acquire with a timeout and judged by
 * Held; it ends through Release, through the end of the object or with its process. The tests
 * share the path in lock_, which SetUp fills in before the test body runs.
 */
#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/temp_folder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override { lock_ = (dir_ / "orvelview.lock").string(); }

    TempFolder folder_;
    fs::path dir_{folder_.path()};
    std::string lock_;
};

TEST_F(FileLockTest, SecondHolderWaitsThenGivesUpAtTheTimeout)
{
    TFileLock first = TFileLock::Acquire(lock_, 0ms);
    ASSERT_TRUE(first.Held());
    EXPECT_TRUE(fs::is_regular_file(lock_));

    const auto start = std::chrono::steady_clock::now();
    std::string error;
    TFileLock second = TFileLock::Acquire(lock_, 200ms, &error);
    // At least 200 ms shows that the call really waited; the upper bound is wide so that a busy
    // machine does not fail the test.
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(second.Held());
    EXPECT_FALSE(error.empty());
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 2s);

    // Moving keeps one holder; releasing lets the next one in at once.
    TFileLock moved = std::move(first);
    EXPECT_FALSE(first.Held());
    // Fails while moved holds the lock, so the move did not let go of it on the way.
    EXPECT_FALSE(TFileLock::Acquire(lock_, 0ms).Held());
    moved.Release();
    EXPECT_TRUE(TFileLock::Acquire(lock_, 0ms).Held());
}

TEST_F(FileLockTest, LockHeldByAnotherProcessIsTakenOnceItEnds)
{
    // The child reports through this pipe once it has tried the lock. The parent's read blocks
    // until then, so its own attempt cannot come too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TFileLock held = TFileLock::Acquire(lock_, 0ms);
        const char c = held.Held() ? '1' : '0';
        if (::write(ready[1], &c, 1) != 1)
            ::_exit(1);
        ::usleep(300 * 1000);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, '1');
    EXPECT_FALSE(TFileLock::Acquire(lock_, 0ms).Held());
    // The child ends after about 300 ms without calling Release or running a destructor. Success
    // within 5 s shows that the lock goes away with the process.
    EXPECT_TRUE(TFileLock::Acquire(lock_, 5s).Held());
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(FileLockTest, OnlyARegularFileServesAsLock)
{
    const fs::path target = dir_ / "elsewhere";
    const struct {
        const char* what;
        void (*make)(const fs::path& lock, const fs::path& target);
    } cases[] = {
        {"symbolic link", [](const fs::path& l, const fs::path& t) { fs::create_symlink(t, l); }},
        {"folder", [](const fs::path& l, const fs::path&) { fs::create_directory(l); }},
        {"pipe", [](const fs::path& l, const fs::path&) { ::mkfifo(l.c_str(), 0600); }},
        {"missing folder", [](const fs::path&, const fs::path&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case made, a folder included; a link is removed without
        // touching what it points to.
        fs::remove_all(lock_);
        std::string path = lock_;
        if (std::string(c.what) == "missing folder")
            path = (dir_ / "gone" / "orvelview.lock").string();
        c.make(lock_, target);
        std::string error;
        EXPECT_FALSE(TFileLock::Acquire(path, 0ms, &error).Held());
        EXPECT_FALSE(error.empty());
        // Matters for the link case: opening through the link with creation would have made this
        // file.
        EXPECT_FALSE(fs::exists(target));
    }
}

} // namespace
