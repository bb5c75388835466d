#include "platform/durable_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/resource.h>

#include "../support/file_size_limit.h"

namespace fs = std::filesystem;

namespace {

class DurableFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "orvel-durable-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string ReadAll(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteRaw(const fs::path& p, const std::string& bytes)
    {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::set<std::string> Entries(const fs::path& folder) const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.insert(e.path().filename().string());
        return names;
    }

    fs::path dir_;
};

TEST_F(DurableFileTest, CreatesThenReplacesTheWholeFile)
{
    const fs::path target = dir_ / "list.cfg";
    std::string error;
    ASSERT_TRUE(WriteFileDurably(target.string(), "first\r\nsecond\r\n", &error)) << error;
    EXPECT_EQ(ReadAll(target), "first\r\nsecond\r\n");

    ASSERT_TRUE(WriteFileDurably(target.string(), "x", &error)) << error;
    EXPECT_EQ(ReadAll(target), "x");

    ASSERT_TRUE(WriteFileDurably(target.string(), "", &error)) << error;
    EXPECT_EQ(ReadAll(target), "");
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"list.cfg"});
}

TEST_F(DurableFileTest, WriterFailingHalfWayLeavesTheOldFileWhole)
{
    const fs::path target = dir_ / "list.cfg";
    WriteRaw(target, "old content\r\n");
    std::string error;
    bool written;
    {
        FileSizeLimit limit(4);
        written = WriteFileDurably(target.string(), std::string(100, 'n'), &error);
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadAll(target), "old content\r\n");
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"list.cfg"});
}

TEST_F(DurableFileTest, VeryLongFileNameCanBeReplaced)
{
    const fs::path target = dir_ / std::string(250, 'n');
    WriteRaw(target, "old");
    std::string error;
    ASSERT_TRUE(WriteFileDurably(target.string(), "new", &error)) << error;
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(Entries(dir_).size(), 1u);
}

TEST_F(DurableFileTest, ReplacementKeepsTheOldPermissions)
{
    const fs::path target = dir_ / "private.cfg";
    WriteRaw(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    ASSERT_TRUE(WriteFileDurably(target.string(), "new"));
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(DurableFileTest, WritingThroughALinkReplacesTheFileItNames)
{
    const fs::path real = dir_ / "real.cfg";
    const fs::path link = dir_ / "link.cfg";
    WriteRaw(real, "old");
    fs::create_symlink(real, link);
    ASSERT_TRUE(WriteFileDurably(link.string(), "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(real), "new");
}

// Failures that hold for any user, root included.
TEST_F(DurableFileTest, FailedWriteLeavesEverythingAsItWas)
{
    // The target is a folder with a file inside: rename cannot replace it.
    const fs::path folderTarget = dir_ / "taken";
    fs::create_directory(folderTarget);
    WriteRaw(folderTarget / "inner.txt", "keep me");
    // A file beside it that must survive untouched.
    WriteRaw(dir_ / "other.cfg", "other");

    const struct {
        const char* what;
        fs::path target;
    } cases[] = {
        {"target is a folder", folderTarget},
        {"folder missing", dir_ / "missing" / "list.cfg"},
        {"parent is a file", dir_ / "other.cfg" / "list.cfg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(WriteFileDurably(c.target.string(), "new content", &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(fs::is_directory(folderTarget));
        EXPECT_EQ(ReadAll(folderTarget / "inner.txt"), "keep me");
        EXPECT_EQ(ReadAll(dir_ / "other.cfg"), "other");
        EXPECT_EQ(Entries(dir_), (std::set<std::string>{"taken", "other.cfg"}));
        EXPECT_EQ(Entries(folderTarget), std::set<std::string>{"inner.txt"});
    }
}

} // namespace
