/*
 * Runs WriteFileDurably and RemoveStaleTemporaryFiles on real files in a temporary folder and
 * judges them by what is on disk afterwards. A test lays out its starting files with plain
 * streams, makes the call, then compares content, mode or the set of names in the folder. The
 * names matter as much as the content, since a leftover temporary file shows up only there.
 * Success must put the whole new content in place; failure must return false and leave the old
 * files as they were. Tests that take read access away give it back before they read or list.
 */
#include "platform/durable_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/file_size_limit.h"

#include "../support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class DurableFileTest : public ::testing::Test {
protected:
    // A file that cannot be opened gives an empty string, just like an empty file. A comparison
    // with "" therefore proves nothing about existence, and the tests pair it with a check of the
    // folder's entries.
    static std::string ReadAll(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteRaw(const fs::path& p, const std::string& bytes)
    {
        // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed
        // and the file is closed before the caller goes on.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::set<std::string> Entries(const fs::path& folder) const { return FolderEntries(folder); }

    // Must stay declared before dir_: members are initialised in order of declaration, and dir_
    // takes its value from this one.
    TempFolder folder_;
    fs::path dir_{folder_.path()};
};

TEST_F(DurableFileTest, CreatesThenReplacesTheWholeFile)
{
    const fs::path target = dir_ / "list.cfg";
    std::string error;
    ASSERT_TRUE(WriteFileDurably(target.string(), "first\r\nsecond\r\n", &error)) << error;
    EXPECT_EQ(ReadAll(target), "first\r\nsecond\r\n");

    // The new content is shorter than the old on purpose. Writing over the old bytes without
    // cutting the file would leave "xirst" and so on, not "x".
    ASSERT_TRUE(WriteFileDurably(target.string(), "x", &error)) << error;
    EXPECT_EQ(ReadAll(target), "x");

    ASSERT_TRUE(WriteFileDurably(target.string(), "", &error)) << error;
    EXPECT_EQ(ReadAll(target), "");
    // Shows that the now empty file still exists, which ReadAll cannot tell, and that three saves
    // left no temporary file beside it.
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"list.cfg"});
}

TEST_F(DurableFileTest, WriterFailingHalfWayLeavesTheOldFileWhole)
{
    const fs::path target = dir_ / "list.cfg";
    WriteRaw(target, "old content\r\n");
    std::string error;
    // Declared outside the block so that the result outlives the limit object; the checks below
    // then run after that object is gone.
    bool written;
    {
        FileSizeLimit limit(4);
        // 100 bytes against a limit of 4: the write has to break off after it has begun, which is
        // when a target written in place would already be damaged.
        written = WriteFileDurably(target.string(), std::string(100, 'n'), &error);
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadAll(target), "old content\r\n");
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"list.cfg"});
}

TEST_F(DurableFileTest, VeryLongFileNameCanBeReplaced)
{
    // 250 bytes fit the usual limit of 255 for one file name, but a temporary name of the form
    // ".name.XXXXXX" would need 1 + 250 + 1 + 6 = 258. The save must therefore cope with a target
    // whose name leaves no room for additions.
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
    // Mode 0640 differs both from 0600, which mkstemp gives, and from 0644, which a plain create
    // gives under umask 022. Finding it again after the save means it was carried over from the
    // old file.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    // Called without an error string, so that argument is optional.
    ASSERT_TRUE(WriteFileDurably(target.string(), "new"));
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(DurableFileTest, LinkAtThePathIsReplacedAndItsTargetKept)
{
    const fs::path real = dir_ / "real.cfg";
    const fs::path link = dir_ / "list.cfg";
    const fs::path dangling = dir_ / "orvelview.ini";
    WriteRaw(real, "target");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    fs::create_symlink(real, link);
    // The second link points at a name that does not exist. A save that followed it would create
    // "nowhere", which is checked for after the loop.
    fs::create_symlink(dir_ / "nowhere", dangling);
    for (const fs::path& p : {link, dangling}) {
        SCOPED_TRACE(p.string());
        std::string error;
        ASSERT_TRUE(WriteFileDurably(p.string(), "new", &error)) << error;
        // is_symlink looks at the path itself while is_regular_file follows links, so the second
        // check alone would also pass for a link to a regular file.
        EXPECT_FALSE(fs::is_symlink(p));
        EXPECT_TRUE(fs::is_regular_file(p));
        EXPECT_EQ(ReadAll(p), "new");
    }
    EXPECT_EQ(ReadAll(real), "target");
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{"real.cfg", "list.cfg", "orvelview.ini"}));
}

TEST_F(DurableFileTest, ReadOnlyFileIsRefusedAndKept)
{
    // Without a write bit the file is read-only for root too.
    const fs::perms readOnly[] = {
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
        fs::perms::none,
    };
    const fs::path target = dir_ / "orvelview.ini";
    // The modes are 0444 and 0000. Each round needs a writable file to start from, so the round
    // before must have restored the mode.
    for (const fs::perms mode : readOnly) {
        WriteRaw(target, "old");
        fs::permissions(target, mode, fs::perm_options::replace);
        std::string error;
        EXPECT_FALSE(WriteFileDurably(target.string(), "new", &error));
        EXPECT_NE(error.find("read-only"), std::string::npos) << error;
        // Has to come before the mode is opened up again; it shows that the refused save did not
        // touch the permissions.
        EXPECT_EQ(fs::status(target).permissions(), mode);
        // Without this a user other than root could not read the 0000 file below, nor rewrite it
        // in the next round.
        fs::permissions(target, fs::perms::owner_all, fs::perm_options::replace);
        EXPECT_EQ(ReadAll(target), "old");
        EXPECT_EQ(Entries(dir_), std::set<std::string>{"orvelview.ini"});
    }
}

// A folder this user may write in but not list: the file is replaced, only
// the folder cannot be opened for its flush. Root reads every folder, so as
// root the save runs in a child process of another user.
TEST_F(DurableFileTest, SaveIntoAFolderThatCannotBeOpenedSucceeds)
{
    const bool asRoot = ::geteuid() == 0;
    const fs::path folder = dir_ / "drop";
    fs::create_directory(folder);
    const fs::path target = folder / "orvelview.ini";
    WriteRaw(target, "old");
    if (asRoot) {
        // The other user must be able to pass through the outer folder to reach "drop"; the
        // execute bit for others allows that without letting them list it.
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::others_exec,
                        fs::perm_options::replace);
        // A target without write bits would be refused as read-only, so the file itself is opened
        // to everybody and only the folder's missing read bit is put to the test.
        fs::permissions(target, fs::perms::all, fs::perm_options::replace);
        // 0733: others may write and enter, not read.
        fs::permissions(folder,
                        fs::perms::owner_all | fs::perms::group_write | fs::perms::group_exec |
                            fs::perms::others_write | fs::perms::others_exec,
                        fs::perm_options::replace);
    } else {
        // Mode 0300: the owner may create and rename entries and enter the folder, but not open it
        // for reading.
        fs::permissions(folder, fs::perms::owner_write | fs::perms::owner_exec,
                        fs::perm_options::replace);
    }
    // Prints the error itself because it may run in the child, where only the exit status reaches
    // the parent and the message would be lost.
    const auto save = [&] {
        std::string error;
        const bool ok = WriteFileDurably(target.string(), "new", &error);
        if (!ok)
            std::fprintf(stderr, "%s\n", error.c_str());
        return ok;
    };
    if (asRoot) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first: once the user id is no longer root's, the process may not
            // change its group any more.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(77);
            ::_exit(save() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // Checked before the result, because 77 says nothing about the save and must lead to a
        // skip instead of a failure.
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "cannot run as another user here";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        EXPECT_TRUE(save());
    }
    // Listing the folder needs the read bit that was taken away above.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(Entries(folder), std::set<std::string>{"orvelview.ini"});
}

TEST_F(DurableFileTest, StaleTemporaryFilesOfKilledSavesAreRemoved)
{
    const fs::path target = dir_ / "orvelflist.cfg";
    WriteRaw(target, "list");
    const auto makeFile = [&](const std::string& name, std::time_t age) {
        WriteRaw(dir_ / name, "part");
        // The times are set after the write, which would otherwise move the modification time back
        // to now. The first entry is the access time, the second the modification time.
        const timespec times[2] = {{std::time(nullptr) - age, 0}, {std::time(nullptr) - age, 0}};
        ::utimensat(AT_FDCWD, (dir_ / name).c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    makeFile(".orvelflist.cfg.a1B2c3", 3600); // left by a killed save
    makeFile(".orvelflist.cfg.Zz9Yy8", 61);   // the same, just over a minute
    makeFile(".orvelflist.cfg.q0q0q0", 5);    // a save running now
    // Its ending has eight characters where the removable ones have six. The next name has six,
    // but with '-', '_' and '.' among them, so length alone is not enough to be taken for a
    // temporary file.
    makeFile(".orvelflist.cfg.toolong7", 3600);
    makeFile(".orvelflist.cfg.a-b_c.", 3600);
    makeFile(".orvelview.ini.a1B2c3", 3600); // another file's
    makeFile("orvelflist.cfg.a1B2c3", 3600); // not hidden: not ours
    // The name fits the pattern and the age is set to two hours, so being a folder is the only
    // thing that keeps it.
    fs::create_directory(dir_ / ".orvelflist.cfg.dir123");
    fs::last_write_time(dir_ / ".orvelflist.cfg.dir123",
                        fs::file_time_type::clock::now() - std::chrono::hours(2));
    fs::create_symlink(target, dir_ / ".orvelflist.cfg.lnk456");

    // The two are the files aged 3600 and 61 seconds. The default minimum age thus lies above 5
    // seconds and does not exceed about a minute.
    EXPECT_EQ(RemoveStaleTemporaryFiles(target.string()), 2u);
    EXPECT_EQ(Entries(dir_),
              (std::set<std::string>{"orvelflist.cfg", ".orvelflist.cfg.q0q0q0",
                                     ".orvelflist.cfg.toolong7", ".orvelflist.cfg.a-b_c.",
                                     ".orvelview.ini.a1B2c3", "orvelflist.cfg.a1B2c3",
                                     ".orvelflist.cfg.dir123", ".orvelflist.cfg.lnk456"}));
    EXPECT_EQ(ReadAll(target), "list");

    // With no minimum age even the running one goes; a missing folder is no error.
    EXPECT_EQ(RemoveStaleTemporaryFiles(target.string(), std::chrono::seconds(-1)), 1u);
    EXPECT_EQ(RemoveStaleTemporaryFiles((dir_ / "gone" / "x.cfg").string()), 0u);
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

    // Each row fails for a reason in the path: a rename cannot put a file over a folder, nothing
    // can be created in a folder that does not exist, and a regular file cannot serve as a parent
    // folder.
    const struct {
        const char* what;
        fs::path target;
    } cases[] = {
        {"target is a folder", folderTarget},
        {"folder missing", dir_ / "missing" / "list.cfg"},
        {"parent is a file", dir_ / "other.cfg" / "list.cfg"},
    };
    // The full state is checked after every case, so damage is reported under the case that caused
    // it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(WriteFileDurably(c.target.string(), "new content", &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(fs::is_directory(folderTarget));
        EXPECT_EQ(ReadAll(folderTarget / "inner.txt"), "keep me");
        EXPECT_EQ(ReadAll(dir_ / "other.cfg"), "other");
        // Also shows that the missing parent was not created and that no temporary file was left
        // next to "taken".
        EXPECT_EQ(Entries(dir_), (std::set<std::string>{"taken", "other.cfg"}));
        EXPECT_EQ(Entries(folderTarget), std::set<std::string>{"inner.txt"});
    }
}

} // namespace
