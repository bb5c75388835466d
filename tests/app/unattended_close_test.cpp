// A close started by a signal has nobody to answer a box: with a list file
// too large to be read (said at the start, in a box still up when the signal
// comes), the copy ends at once, reporting on standard error.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "../document/test_util.h"
#include "../support/running_copy.h"

namespace {

TEST(UnattendedClose, ASignalEndsTheCopyWithoutWaitingOnABox)
{
    TempDir dir;
    const std::string config = (dir / "config").string();
    std::filesystem::create_directory(config);
    const std::string book = dir.Write("book.txt", Sjis("本文です。\r\n"));
    // Over the list's size cap, and sparse: quick to make.
    std::filesystem::resize_file(dir.Write("config/orvelflist.cfg", "x"), 65LL * 1024 * 1024);

    RunningCopy copy(config, book);
    ASSERT_TRUE(copy.WaitUntilOpened(std::chrono::seconds(30))) << copy.Output();
    // The start's report of the list is up by now, waiting for an answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto signalled = std::chrono::steady_clock::now();
    copy.Terminate();
    // A copy hung on a box never ends: it is killed when the test ends.
    ASSERT_TRUE(copy.ReadToEnd(std::chrono::seconds(30))) << copy.Output();
    const int status = copy.Wait();
    const auto took = std::chrono::steady_clock::now() - signalled;
    EXPECT_EQ(status, 0) << copy.Output();
    EXPECT_LT(took, std::chrono::seconds(10)) << copy.Output();
    // The record that could not be kept is said on standard error; the
    // settings, which could, are kept.
    EXPECT_NE(copy.Output().find("読了位置の記録を保存できませんでした"), std::string::npos)
        << copy.Output();
    EXPECT_TRUE(std::filesystem::exists(dir / "config" / "orvelview.ini"));
}

} // namespace
