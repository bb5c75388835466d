/*
 * Checks bookmark storage end to end against a real file in a temporary folder. Tests seed the
 * file with raw bytes through Write or with bookmarks through Add, change it with the functions
 * under test, then look at the result both parsed, through Load, and byte for byte, through Read.
 * The two views matter together: lines the parser skips must still survive a rewrite. The later
 * tests make changes fail, push the file to its size limit and let several copies add at once.
 */
#include "storage/bookmarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "storage/config_dir.h"

#include "../support/lockstep_copies.h"
#include "../support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The leading zero matters: the file holds this as the eight digits 023F1DE2, and a seven-digit
// form is rejected as malformed.
constexpr std::uint32_t kDoc = 0x023F1DE2;
constexpr std::uint32_t kOtherDoc = 0xABCDEF01;

// Leaves id and created unset, because AddBookmark assigns both when it stores the bookmark.
TBookmark Mark(std::int32_t offset, std::u16string excerpt = u"excerpt", std::u16string note = u"",
               std::uint32_t crc = kDoc)
{
    TBookmark b;
    b.filecrc = crc;
    b.offset = offset;
    b.excerpt = std::move(excerpt);
    b.note = std::move(note);
    return b;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and no
// bookmarks file in it.
class BookmarksTest : public ::testing::Test {
protected:
    void SetUp() override { file_ = (dir_ / ORVEL_BOOKMARKS_FILE_NAME).string(); }

    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // bytes are on file before the next call, and binary mode keeps \r and \n as given.
    void Write(const std::string& bytes) const { std::ofstream(file_, std::ios::binary) << bytes; }
    std::string Read() const
    {
        std::ifstream in(file_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A failed load is only a non-fatal failure here, so callers assert the size before they index
    // the result.
    std::vector<TBookmark> Load(std::uint32_t crc = kDoc) const
    {
        std::vector<TBookmark> marks;
        std::string error;
        EXPECT_TRUE(LoadBookmarks(file_, crc, marks, &error)) << error;
        return marks;
    }
    // Takes a copy and returns it, so the caller gets the id and creation time that AddBookmark
    // filled in.
    TBookmark Add(TBookmark b) const
    {
        std::string error;
        EXPECT_TRUE(AddBookmark(file_, b, &error)) << error;
        return b;
    }

    // Must stay declared before dir_, whose initializer calls folder_.path(); members are
    // initialized in declaration order.
    TempFolder folder_;
    fs::path dir_{folder_.path()};
    std::string file_;
};

// With no file, changing or removing a bookmark succeeds as a no-op and must not create one.
TEST_F(BookmarksTest, MissingFileHoldsNone)
{
    EXPECT_TRUE(Load().empty());
    EXPECT_TRUE(SetBookmarkNote(file_, kDoc, 1, u"n"));
    EXPECT_TRUE(RemoveBookmark(file_, kDoc, 1));
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(BookmarksTest, TextsComeBackAsAddedAndControlCharactersAreLeftOut)
{
    // Limits count UTF-16 units with the ellipsis included: 300 units come back as 199 + 1 = 200,
    // and a note of 1200 as 999 + 1 = 1000. In the last case a cut after 199 units would split the
    // surrogate pair, so only 198 are kept before the ellipsis.
    const struct {
        const char* what;
        std::u16string excerpt, note, excerptBack, noteBack;
    } cases[] = {
        {"escapes", u"a\\b\tc\nd\re\\n", u"\\", u"a\\b\tc\nd\re\\n", u"\\"},
        {"Japanese text and a pair", u"栞を挟んだ頁、𠮷の字", u"ここから読む",
         u"栞を挟んだ頁、𠮷の字", u"ここから読む"},
        {"other control characters", u"a\x01\x1F b\x7F", u"\x0B\x0C", u"a b\x7F", u""},
        {"unpaired surrogate", std::u16string(1, u'\xD800') + u"x", u"", u"\xFFFDx", u""},
        {"empty", u"", u"", u"", u""},
        {"too long: cut", std::u16string(300, u'あ'), std::u16string(1200, u'い'),
         std::u16string(199, u'あ') + u"…", std::u16string(999, u'い') + u"…"},
        {"cut before a pair", std::u16string(198, u'a') + u"𠮷b", u"",
         std::u16string(198, u'a') + u"…", u""},
    };
    std::int32_t offset = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case without a file, so exactly one bookmark and one line are expected
        // below.
        fs::remove(file_);
        const std::time_t before = std::time(nullptr);
        const TBookmark added = Add(Mark(++offset, c.excerpt, c.note));
        EXPECT_NE(added.id, 0u);
        EXPECT_GE(added.created, before);
        EXPECT_LE(added.created, std::time(nullptr));
        const auto marks = Load();
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].filecrc, kDoc);
        EXPECT_EQ(marks[0].id, added.id);
        EXPECT_EQ(marks[0].offset, offset);
        EXPECT_EQ(marks[0].created, added.created);
        EXPECT_EQ(marks[0].excerpt, c.excerptBack);
        EXPECT_EQ(marks[0].note, c.noteBack);
        const std::string bytes = Read();
        // Line breaks inside a text must be stored escaped; a raw one would split the record. The
        // single \n is the one that ends the line.
        EXPECT_EQ(bytes.find('\r'), std::string::npos);
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 1);
    }
}

// An excerpt of megabytes written by another program is cut when read, so
// that no list of bookmarks has to show it.
TEST_F(BookmarksTest, HandWrittenLongTextsAreCutWhenRead)
{
    // The note after the 3 MiB excerpt must still be found, so cutting the excerpt may not disturb
    // the fields behind it.
    Write("023F1DE2\t00000000000000A1\t30\t200\t" + std::string(3 << 20, 'x') + "\tnote\n");
    const auto marks = Load();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].excerpt.size(), ORVEL_BOOKMARK_EXCERPT_MAX);
    EXPECT_EQ(marks[0].excerpt.back(), u'…');
    EXPECT_EQ(marks[0].note, u"note");
}

TEST_F(BookmarksTest, LineFormatIsReadWithAnyLineEndInOffsetThenCreationOrder)
{
    // Fields are document, id, offset, creation time, excerpt and note. The lines end in \n, \r\n,
    // a lone \r and nothing at all, and the third has lowercase hex digits.
    Write("023F1DE2\t00000000000000AA\t30\t200\t\\u3042 is not\t\n" // bad escape: skipped
          "023F1DE2\t00000000000000A1\t30\t200\tc\t\r\n"
          "023f1de2\t00000000000000a2\t-5\t300\tb\\tx\tn\\\\\r"
          "ABCDEF01\t00000000000000A3\t1\t1\tother\t\n"
          "023F1DE2\t00000000000000A4\t30\t100\ta\t");
    const auto marks = Load();
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].id, 0xA2u);
    EXPECT_EQ(marks[0].offset, -5);
    EXPECT_EQ(marks[0].excerpt, u"b\tx");
    EXPECT_EQ(marks[0].note, u"n\\");
    // A4 and A1 share offset 30, so creation time decides: 100 comes before 200, although A4
    // stands last in the file.
    EXPECT_EQ(marks[1].id, 0xA4u);
    EXPECT_EQ(marks[1].created, 100);
    EXPECT_EQ(marks[2].id, 0xA1u);
    ASSERT_EQ(Load(kOtherDoc).size(), 1u);
}

TEST_F(BookmarksTest, MalformedLinesAreSkippedAndKeptVerbatim)
{
    const std::string good = "023F1DE2\t0000000000000001\t10\t5\tgood\tnote";
    // Each line must be skipped, or Load would return more than the one good bookmark. The two
    // large numbers are one above the signed 32-bit and 64-bit maximum.
    const std::string broken[] = {
        "023F1DE2\t0000000000000002\t10\t5\tfive fields",
        "023F1DE2\t0000000000000002\t10\t5\tseven\tfields\there",
        "23F1DE2\t0000000000000002\t10\t5\tshort crc\t",
        "023F1DE2\t000000000000002\t10\t5\tshort id\t",
        "023F1DE2\t0000000000000000\t10\t5\tzero id\t",
        "023F1DEG\t0000000000000002\t10\t5\tnot hex\t",
        "023F1DE2\t0000000000000002\t+10\t5\tsigned offset\t",
        "023F1DE2\t0000000000000002\t 10\t5\tpadded offset\t",
        "023F1DE2\t0000000000000002\t2147483648\t5\toffset too large\t",
        "023F1DE2\t0000000000000002\t10\t\tno time\t",
        "023F1DE2\t0000000000000002\t10\t9223372036854775808\ttime too large\t",
        "023F1DE2\t0000000000000002\t10\t5\tbad \\x escape\t",
        "023F1DE2\t0000000000000002\t10\t5\tends in a backslash\\",
        "023F1DE2\t0000000000000002\t10\t5\tinvalid \xC3\x28 UTF-8\t",
        "023F1DE2\t0000000000000002\t10\t5\tencoded surrogate \xED\xA0\x80\t",
        "023F1DE2\t0000000000000002\t10\t5\toverlong \xC0\xAF\t",
        "garbage",
    };
    std::string file;
    for (const std::string& b : broken)
        file += b + "\n";
    file += good + "\n";
    Write(file);
    const auto marks = Load();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].excerpt, u"good");

    // Adding and then removing a bookmark rewrites the file twice and must give back the same
    // bytes, malformed lines included.
    const TBookmark added = Add(Mark(1));
    ASSERT_EQ(Load().size(), 2u);
    ASSERT_TRUE(RemoveBookmark(file_, kDoc, added.id));
    EXPECT_EQ(Read(), file);
    ASSERT_TRUE(SetBookmarkNote(file_, kDoc, 1, u"changed"));
    // The good line is last, so the five final bytes are "note" and its \n; the four before the
    // line end are swapped.
    file.replace(file.size() - 5, 4, "changed");
    EXPECT_EQ(Read(), file);
}

TEST_F(BookmarksTest, NoteChangeAndRemovalTouchOnlyTheirOwnLine)
{
    const std::string others = "ABCDEF01\t0000000000000001\t1\t1\tother\tdocument\r\n"
                               "\n"
                               "ABCDEF01\t0000000000000002\t2\t2\tsame id, other document\t\r";
    Write(others);
    const TBookmark first = Add(Mark(10, u"first"));
    const TBookmark second = Add(Mark(20, u"second", u"old"));
    // A rewrite ends every line in \n and drops the blank one, while the fields stay as they were.
    // Ids 1 and 2 belong to the other document, so a bookmark is identified by document and id
    // together.
    std::string kept = "ABCDEF01\t0000000000000001\t1\t1\tother\tdocument\n"
                       "ABCDEF01\t0000000000000002\t2\t2\tsame id, other document\t\n";
    EXPECT_EQ(Read().substr(0, kept.size()), kept);

    ASSERT_TRUE(SetBookmarkNote(file_, kDoc, second.id, u"new\tnote"));
    auto marks = Load();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].note, u"");
    EXPECT_EQ(marks[1].note, u"new\tnote");
    EXPECT_EQ(marks[1].created, second.created);
    EXPECT_EQ(marks[1].excerpt, u"second");

    ASSERT_TRUE(RemoveBookmark(file_, kDoc, first.id));
    marks = Load();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].id, second.id);
    EXPECT_EQ(Read().substr(0, kept.size()), kept);
    EXPECT_EQ(Load(kOtherDoc).size(), 2u);

    // Ids that are not there, or there for another document: nothing is written.
    fs::permissions(file_, fs::perms::owner_read, fs::perm_options::replace);
    EXPECT_TRUE(SetBookmarkNote(file_, kDoc, 2, u"x"));
    EXPECT_TRUE(RemoveBookmark(file_, kDoc, 1));
    EXPECT_TRUE(RemoveBookmark(file_, kOtherDoc, second.id));
    // Setting the note that is already stored also writes nothing, so it succeeds on the read-only
    // file.
    EXPECT_TRUE(SetBookmarkNote(file_, kDoc, second.id, u"new\tnote"));
    fs::permissions(file_, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(Load(kOtherDoc).size(), 2u);
    EXPECT_EQ(Load().size(), 1u);
}

TEST_F(BookmarksTest, FailedChangesKeepTheOldFile)
{
    const std::string old = "023F1DE2\t0000000000000001\t10\t5\tkept\t\n"
                            "023F1DE2\t0000000000000002\t20\t6\tkept too\t\n";
    Write(old);
    const auto readOnly = [this] {
        fs::permissions(file_, fs::perms::owner_read, fs::perm_options::replace);
    };
    const auto writesFail = [] {
        // Writes beyond 8 bytes fail, for root too.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered{};
        ::getrlimit(RLIMIT_FSIZE, &lowered);
        // Only the soft limit is lowered. The hard limit stays, so the previous value can be
        // restored without privileges.
        lowered.rlim_cur = 8;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    };
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {{"read-only file", readOnly}, {"writes fail", writesFail}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rlimit previous{};
        ::getrlimit(RLIMIT_FSIZE, &previous);
        c.make();
        std::string addError, setError, removeError;
        TBookmark b = Mark(1);
        // Results are kept in variables and checked after the limit is restored, because it holds
        // for the whole process, including any file the test output goes to.
        const bool added = AddBookmark(file_, b, &addError);
        const bool set = SetBookmarkNote(file_, kDoc, 1, u"note", &setError);
        const bool removed = RemoveBookmark(file_, kDoc, 1, &removeError);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, SIG_DFL);
        // Makes the file writable again, so that the next case fails through the size limit and
        // not through permissions.
        fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace);
        EXPECT_FALSE(added);
        EXPECT_FALSE(set);
        EXPECT_FALSE(removed);
        EXPECT_FALSE(addError.empty());
        EXPECT_FALSE(setError.empty());
        EXPECT_FALSE(removeError.empty());
        EXPECT_EQ(Read(), old);
        // Besides the bookmarks only the lock file may remain; a failed change leaves no partly
        // written file behind.
        EXPECT_EQ(FolderEntries(dir_),
                  (std::set<std::string>{ORVEL_BOOKMARKS_FILE_NAME, ORVEL_LOCK_FILE_NAME}));
    }
}

TEST_F(BookmarksTest, FilesTooLargeToReadAreNeitherReadNorMade)
{
    // At the limit: read, but one more bookmark would pass it.
    std::string full = "023F1DE2\t0000000000000001\t10\t5\t\t\n";
    // The filler line brings the file to exactly ORVEL_BOOKMARKS_MAX_BYTES, its \n being the one
    // byte subtracted. It is malformed, so one bookmark loads.
    full += std::string(ORVEL_BOOKMARKS_MAX_BYTES - full.size() - 1, 'x') + "\n";
    Write(full);
    EXPECT_EQ(Load().size(), 1u);
    std::string error;
    TBookmark b = Mark(1);
    EXPECT_FALSE(AddBookmark(file_, b, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(SetBookmarkNote(file_, kDoc, 1, u"a longer note", &error));
    EXPECT_EQ(fs::file_size(file_), full.size());

    Write(full + "x");
    // Starts with an entry to show that a failed load empties the list instead of leaving old
    // bookmarks in it.
    std::vector<TBookmark> marks{Mark(1)};
    error.clear();
    EXPECT_FALSE(LoadBookmarks(file_, kDoc, marks, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(marks.empty());
    // Removal fails too, even though it would shrink the file, since a file one byte over the
    // limit is not read at all.
    EXPECT_FALSE(RemoveBookmark(file_, kDoc, 1));
    EXPECT_EQ(fs::file_size(file_), full.size() + 1);
}

constexpr int kRounds = 40;

// Gives one digit, so it suits copies 0 to 9.
std::u16string CopyName(int copy)
{
    return u"copy " + std::u16string(1, static_cast<char16_t>(u'0' + copy));
}

TEST_F(BookmarksTest, CopiesAddingAtOnceKeepEveryBookmark)
{
    constexpr int kCopies = 2;
    // Every copy adds a bookmark of its own in every round.
    RunCopiesInLockstep(kCopies, kRounds, "an add", [&](int copy, int round) {
        // Offsets keep the copies apart as long as kRounds is at most 1000: copy 0 uses 0 to 39,
        // copy 1 uses 1000 to 1039.
        TBookmark b = Mark(copy * 1000 + round, CopyName(copy));
        return AddBookmark(file_, b);
    });

    const auto marks = Load();
    ASSERT_EQ(marks.size(), static_cast<std::size_t>(kCopies * kRounds));
    std::set<std::uint64_t> ids;
    for (std::size_t k = 0; k < marks.size(); ++k) {
        // Load sorts by offset, so each copy's bookmarks form one block of kRounds: k = 45 is copy
        // 1, round 5, offset 1005.
        const int copy = static_cast<int>(k) / kRounds;
        EXPECT_EQ(marks[k].offset, copy * 1000 + static_cast<int>(k) % kRounds);
        EXPECT_EQ(marks[k].excerpt, CopyName(copy));
        ids.insert(marks[k].id);
    }
    // Ids must differ even between bookmarks added at the same moment by different copies.
    EXPECT_EQ(ids.size(), marks.size());
}

} // namespace
