// Running copies of the reader that close at the same moment: every one
// rereads and rewrites both files, and none may lose what another stored.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "storage/reading_positions.h"
#include "storage/settings_file.h"

#include "../support/lockstep_copies.h"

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

TEST(ConcurrentSaves, CopiesClosingAtOnceKeepEveryRecordAndRecentFile)
{
    std::string tmpl = (fs::temp_directory_path() / "orvel-concurrent-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    const std::string list = (dir / "orvelflist.cfg").string();
    const std::string ini = (dir / "orvelview.ini").string();

    // Every copy stores the reading record of its own document and saves its
    // recent files in every round; after each round both are there.
    RunCopiesInLockstep(
        kCopies, kRounds, "a save",
        [&](int copy, int round) {
            const TFileInfo info{-1, RecordOf(copy, round), round, copy == 0};
            TSettings settings;
            settings.FileHist = {RecentOf(copy, round)};
            return AddFileInfo(list, info) && SaveSettings(ini, settings);
        },
        [&](int round) {
            const TSettings stored = LoadSettings(ini, u"/");
            for (int copy = 0; copy < kCopies; ++copy) {
                TFileInfo info;
                EXPECT_TRUE(FindFileInfo(list, RecordOf(copy, round), info, true))
                    << "copy " << copy << " round " << round;
                EXPECT_NE(std::find(stored.FileHist.begin(), stored.FileHist.end(),
                                    RecentOf(copy, round)),
                          stored.FileHist.end())
                    << "copy " << copy << " round " << round;
            }
        });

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
