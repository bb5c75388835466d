// Two real copies of the reader on one config folder, closed at the same
// instant (as a logout closes every window): every reading record and the
// recent files of both must survive, every time.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../document/test_util.h"

extern char** environ;

namespace {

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
        const auto end = std::chrono::steady_clock::now() + limit;
        while (output_.find("orvel.documents: opened") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{err_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(err_, buf, sizeof buf);
            if (n <= 0)
                return false;
            output_.append(buf, static_cast<std::size_t>(n));
        }
        return true;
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
    const std::string& Output() const { return output_; }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    std::string output_;
};

std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TwoCopies, ClosingAtTheSameInstantKeepsEveryRecordAndBothRecentFiles)
{
    TempDir dir;
    const std::string config = (dir / "config").string();
    std::filesystem::create_directory(config);
    const std::string first = dir.Write("first.txt", Sjis("一冊目の本です。\r\n"));
    const std::string second = dir.Write("second.txt", Sjis("二冊目の本です。\r\n"));
    const int rounds = 50;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove(dir / "config" / "orvelflist.cfg");
        std::filesystem::remove(dir / "config" / "orvelview.ini");
        RunningCopy a(config, first);
        RunningCopy b(config, second);
        ASSERT_TRUE(a.WaitUntilOpened(std::chrono::seconds(30))) << a.Output();
        ASSERT_TRUE(b.WaitUntilOpened(std::chrono::seconds(30))) << b.Output();
        a.Terminate();
        b.Terminate();
        ASSERT_EQ(a.Wait(), 0) << a.Output();
        ASSERT_EQ(b.Wait(), 0) << b.Output();

        // Two records, one for each document.
        const std::string list = ReadAll(dir / "config" / "orvelflist.cfg");
        std::size_t lines = 0;
        for (char c : list)
            lines += c == '\n';
        ASSERT_EQ(lines, 2u) << list;
        const std::string ini = ReadAll(dir / "config" / "orvelview.ini");
        ASSERT_NE(ini.find(first), std::string::npos) << ini;
        ASSERT_NE(ini.find(second), std::string::npos) << ini;
    }
}

} // namespace
