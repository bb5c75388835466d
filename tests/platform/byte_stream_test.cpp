/*
 * Checks the file stream against real files in the temporary directory. One test covers what may
 * be opened at all and how the end of a file shows; the other reads a large file in mixed sizes
 * and compares the joined pieces with what was written. Paths carry the process id, so parallel
 * runs do not collide.
 */
#include "platform/byte_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(FileStream, OnlyRegularFilesOpen)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("orvel-stream-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "doc.txt") << "abc";
    // No one opens the writing end, so an ordinary blocking open for reading would hang the test
    // here.
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);

    std::string error;
    auto stream = TFileStream::Open((dir / "doc.txt").string(), &error);
    ASSERT_TRUE(stream);
    std::uint8_t buf[8];
    EXPECT_EQ(stream->Read(buf, sizeof buf), 3u);
    EXPECT_EQ(stream->Position(), 3);
    EXPECT_EQ(stream->Read(buf, sizeof buf), 0u);

    // None of these may open, and none may block.
    for (const std::filesystem::path& p :
         {dir / "missing.txt", dir, dir / "pipe.txt", std::filesystem::path("/dev/zero")}) {
        // Cleared so that a message left from the previous path cannot satisfy the check below.
        error.clear();
        EXPECT_FALSE(TFileStream::Open(p.string(), &error)) << p;
        EXPECT_FALSE(error.empty()) << p;
    }
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

TEST(FileStream, ReadsDeliverTheFileInOrderWhateverTheirSize)
{
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orvel-stream-big-" + std::to_string(::getpid()));
    std::string bytes;
    // A fixed seed gives the same irregular bytes on each run, so a skipped or repeated block
    // shows up in the comparison.
    std::uint32_t seed = 9;
    for (int i = 0; i < 700000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes += static_cast<char>(seed >> 24);
    }
    std::ofstream(path, std::ios::binary) << bytes;

    auto stream = TFileStream::Open(path.string());
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->SizeHint(), static_cast<std::int64_t>(bytes.size()));
    std::string got;
    std::vector<std::uint8_t> buf(400000);
    // Small reads, then one larger than the read-ahead, then small ones again.
    for (std::size_t n : {4096, 4096, 1, 300000, 4096, 7, 400000, 400000}) {
        // The first six sizes add up to 312296, leaving 387704 bytes, so the seventh request runs
        // past the end. Only the k bytes delivered are kept.
        const std::size_t k = stream->Read(buf.data(), n);
        got.append(reinterpret_cast<const char*>(buf.data()), k);
        EXPECT_EQ(stream->Position(), static_cast<std::int64_t>(got.size()));
    }
    EXPECT_EQ(stream->Read(buf.data(), 4096), 0u);
    EXPECT_EQ(got, bytes);
    std::filesystem::remove(path);
}

} // namespace
