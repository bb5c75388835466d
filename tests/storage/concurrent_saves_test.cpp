// Running copies of the reader that close at the same moment: every one
// rereads and rewrites both files, and none may lose what another stored.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "storage/reading_positions.h"
#include "storage/settings_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCopies = 2;
constexpr int kRounds = 50;

std::uint32_t RecordOf(int copy, int round)
{
    return static_cast<std::uint32_t>((copy + 1) << 16 | round);
}

std::u16string RecentOf(int copy, int round)
{
    const std::string s =
        "/copy" + std::to_string(copy) + "/round" + std::to_string(round) + ".txt";
    return std::u16string(s.begin(), s.end());
}

// One copy of the reader: every round it waits for the start signal, stores
// the reading record of its own document and saves its recent files, then
// reports 'k' (or 'E' when a save failed).
[[noreturn]] void RunCopy(int copy, int start, int done, const std::string& list,
                          const std::string& ini)
{
    for (int round = 0; round < kRounds; ++round) {
        char go = 0;
        if (::read(start, &go, 1) != 1)
            ::_exit(2);
        const TFileInfo info{-1, RecordOf(copy, round), round, copy == 0};
        TSettings settings;
        settings.FileHist = {RecentOf(copy, round)};
        const bool ok = AddFileInfo(list, info) && SaveSettings(ini, settings);
        const char report = ok ? 'k' : 'E';
        if (::write(done, &report, 1) != 1)
            ::_exit(2);
    }
    ::_exit(0);
}

TEST(ConcurrentSaves, CopiesClosingAtOnceKeepEveryRecordAndRecentFile)
{
    std::string tmpl = (fs::temp_directory_path() / "orvel-concurrent-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    const std::string list = (dir / "orvelflist.cfg").string();
    const std::string ini = (dir / "orvelview.ini").string();

    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    std::vector<int> starts;
    std::vector<pid_t> children;
    for (int copy = 0; copy < kCopies; ++copy) {
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(start[1]);
            ::close(done[0]);
            RunCopy(copy, start[0], done[1], list, ini);
        }
        ::close(start[0]);
        starts.push_back(start[1]);
        children.push_back(pid);
    }
    ::close(done[1]);

    for (int round = 0; round < kRounds; ++round) {
        // Every copy starts its saves at the same instant.
        for (int fd : starts)
            ASSERT_EQ(::write(fd, "g", 1), 1);
        for (int copy = 0; copy < kCopies; ++copy) {
            char report = 0;
            ASSERT_EQ(::read(done[0], &report, 1), 1);
            EXPECT_EQ(report, 'k') << "a save failed in round " << round;
        }
        const TSettings stored = LoadSettings(ini, u"/");
        for (int copy = 0; copy < kCopies; ++copy) {
            TFileInfo info;
            EXPECT_TRUE(FindFileInfo(list, RecordOf(copy, round), info, true))
                << "copy " << copy << " round " << round;
            EXPECT_NE(
                std::find(stored.FileHist.begin(), stored.FileHist.end(), RecentOf(copy, round)),
                stored.FileHist.end())
                << "copy " << copy << " round " << round;
        }
    }
    for (int fd : starts)
        ::close(fd);
    ::close(done[0]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Every record of every round is there, in the direction it was saved in.
    for (int copy = 0; copy < kCopies; ++copy) {
        for (int round = 0; round < kRounds; ++round) {
            TFileInfo info;
            ASSERT_TRUE(FindFileInfo(list, RecordOf(copy, round), info, false));
            EXPECT_EQ(info.readpos, round);
            EXPECT_EQ(info.is_vertmode, copy == 0);
        }
    }
    EXPECT_EQ(SplitListLines([&] {
                  std::string bytes;
                  FILE* f = std::fopen(list.c_str(), "rb");
                  char buf[4096];
                  std::size_t n;
                  while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
                      bytes.append(buf, n);
                  if (f)
                      std::fclose(f);
                  return bytes;
              }())
                  .size(),
              static_cast<std::size_t>(kCopies * kRounds));
    fs::remove_all(dir);
}

} // namespace
