// Two real copies of the reader on one config folder, closed at the same
// instant (as a logout closes every window): every reading record and the
// recent files of both must survive, every time.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../document/test_util.h"
#include "../support/running_copy.h"

namespace {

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
        // A list of recent files already full but for one: the files both
        // copies open must still both be kept.
        WriteBytes((dir / "config" / "orvelview.ini").string(),
                   "[History]\r\nFILE1=/old/1.txt\r\nFILE2=/old/2.txt\r\nFILE3=/old/3.txt\r\n"
                   "FILE4=/old/4.txt\r\n");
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
