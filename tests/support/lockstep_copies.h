// Running copies of the reader as forked processes that act at the same
// instant, round after round: for tests of files several copies share.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Forks `copies` processes. In every round each of them is released at the
// same instant to run step(copy, round), which says whether it succeeded;
// once every copy has reported, afterRound(round) runs here, if given. At
// the end every copy must have exited cleanly. `what` names the step in the
// message of a failed one.
inline void RunCopiesInLockstep(int copies, int rounds, const char* what,
                                const std::function<bool(int copy, int round)>& step,
                                const std::function<void(int round)>& afterRound = {})
{
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    std::vector<int> starts;
    std::vector<pid_t> children;
    for (int copy = 0; copy < copies; ++copy) {
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(start[1]);
            ::close(done[0]);
            // Every round: wait for the start signal, step, report 'k' (or
            // 'E' when the step failed).
            for (int round = 0; round < rounds; ++round) {
                char go = 0;
                if (::read(start[0], &go, 1) != 1)
                    ::_exit(2);
                const char report = step(copy, round) ? 'k' : 'E';
                if (::write(done[1], &report, 1) != 1)
                    ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(start[0]);
        starts.push_back(start[1]);
        children.push_back(pid);
    }
    ::close(done[1]);
    for (int round = 0; round < rounds; ++round) {
        for (int fd : starts)
            ASSERT_EQ(::write(fd, "g", 1), 1);
        for (int copy = 0; copy < copies; ++copy) {
            char report = 0;
            ASSERT_EQ(::read(done[0], &report, 1), 1);
            EXPECT_EQ(report, 'k') << what << " failed in round " << round;
        }
        if (afterRound)
            afterRound(round);
    }
    for (int fd : starts)
        ::close(fd);
    ::close(done[0]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}
