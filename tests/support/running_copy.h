// One running copy of orvelview, for tests that need whole processes
// (signals, copies side by side).
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// One running copy of orvelview with its standard error read through a pipe.
class RunningCopy {
public:
    RunningCopy(const std::string& configDir, const std::string& document)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> env = {
            "ORVEL_CONFIG_DIR=" + configDir, "QT_QPA_PLATFORM=offscreen",
            "QT_LOGGING_RULES=orvel.documents.debug=true", "XDG_RUNTIME_DIR=" + configDir};
        for (const char* keep : {"HOME", "PATH", "LANG"}) {
            if (const char* v = std::getenv(keep))
                env.push_back(std::string(keep) + "=" + v);
        }
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = ORVEL_VIEW_BIN;
        std::string arg = document;
        char* argv[] = {program.data(), arg.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        err_ = fds[0];
    }
    ~RunningCopy()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0)
            ::close(err_);
    }

    // Waits until the copy says it opened its document.
    bool WaitUntilOpened(std::chrono::milliseconds limit)
    {
        return ReadUntil(limit, [this] {
                   return output_.find("orvel.documents: opened") != std::string::npos;
               }) == TRead::Done;
    }
    void Terminate() { ::kill(pid_, SIGTERM); }
    // The exit status, or -1.
    int Wait()
    {
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_)
            return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Reads what the copy writes to standard error until it closes it (it
    // ends); false if it has not within limit.
    bool ReadToEnd(std::chrono::milliseconds limit)
    {
        return ReadUntil(limit, [] { return false; }) == TRead::Closed;
    }
    const std::string& Output() const { return output_; }

private:
    enum class TRead { Done, Closed, TimedOut };
    // Reads standard error into output_ until done() holds, the copy closes
    // it, or limit passes.
    template <typename Done> TRead ReadUntil(std::chrono::milliseconds limit, Done done)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return TRead::TimedOut;
            pollfd p{err_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(err_, buf, sizeof buf);
            if (n <= 0)
                return TRead::Closed;
            output_.append(buf, static_cast<std::size_t>(n));
        }
        return TRead::Done;
    }

    pid_t pid_ = -1;
    int err_ = -1;
    std::string output_;
};
