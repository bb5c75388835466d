#include "platform/byte_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(FileStream, OnlyRegularFilesOpen)
{
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orvel-stream-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "doc.txt") << "abc";
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);

    std::string error;
    auto stream = TFileStream::Open((dir / "doc.txt").string(), &error);
    ASSERT_TRUE(stream);
    std::uint8_t buf[8];
    EXPECT_EQ(stream->Read(buf, sizeof buf), 3u);
    EXPECT_EQ(stream->Position(), 3);
    EXPECT_EQ(stream->Read(buf, sizeof buf), 0u);

    // None of these may open, and none may block.
    for (const std::filesystem::path& p : {dir / "missing.txt", dir, dir / "pipe.txt",
                                           std::filesystem::path("/dev/zero")}) {
        error.clear();
        EXPECT_FALSE(TFileStream::Open(p.string(), &error)) << p;
        EXPECT_FALSE(error.empty()) << p;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
