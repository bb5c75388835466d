/*
 * Checks how reading positions are formatted, looked up and saved in a text list whose lines hold
 * time, checksum, position and direction. The format tests compare packed times and finished lines
 * with fixed values; the fixture tests put raw bytes into a list in a temporary folder, call
 * FindFileInfo or AddFileInfo, and read the file back. A lookup fills a TFileInfo whose infoidx
 * then tells the save which line to replace, so several tests run the two in that order. The time
 * leads the line, so sorting the lines as text puts the newest save last.
 */
#include "storage/reading_positions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "storage/config_dir.h"

#include "../support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// In the packed form the high half is the date and the low half the time: 0x3E6D is year 31 after
// 1980, month 3, day 13, and 0x6000 is hour 12 with no minutes or seconds.
constexpr std::uint32_t kMarch13Noon2011 = 0x3E6D6000;

// Builds the expected line without ConvInfo2String, so a mistake there cannot hide in the
// expectation. The longest result is three fields of 8 digits, three colons, an 11-character int
// and the closing null, 39 bytes, which fits the buffer.
std::string Line(std::uint32_t time, std::uint32_t crc, std::uint32_t pos, int vert)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.8X:%.8X:%.8X:%d", time, crc, pos, vert);
    return buf;
}

class ReadingPositionsTest : public ::testing::Test {
protected:
    void SetUp() override { list_ = (dir_ / "orvelflist.cfg").string(); }

    // Replaces the whole list with exactly these bytes, so a test can choose its own line ends and
    // broken lines.
    void WriteList(const std::string& bytes) const
    {
        std::ofstream(list_, std::ios::binary) << bytes;
    }
    void WriteLines(const std::vector<std::string>& lines) const
    {
        std::string bytes;
        for (const auto& l : lines)
            bytes += l + "\r\n";
        WriteList(bytes);
    }
    // Returns the raw bytes for checks on line ends. A list that cannot be opened reads as empty,
    // the same as an empty list.
    std::string ReadList() const
    {
        std::ifstream in(list_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> ReadLines() const { return SplitListLines(ReadList()); }
    std::set<std::string> Entries() const { return FolderEntries(dir_); }

    TempFolder folder_;
    // Built from folder_, so folder_ has to be declared before it: members are initialised in the
    // order of their declaration.
    fs::path dir_{folder_.path()};
    std::string list_;
};

TEST(ReadingRecordFormat, LineCarriesPackedLocalTimeAndUpperCaseHex)
{
    std::tm noon{};
    // std::tm counts years from 1900 and months from 0, so March is 2.
    noon.tm_year = 2011 - 1900;
    noon.tm_mon = 2;
    noon.tm_mday = 13;
    noon.tm_hour = 12;
    EXPECT_EQ(PackDosDateTime(noon), kMarch13Noon2011);

    // 1234 is 0x4D2, padded to eight digits. The index, -1 here and 7 below, does not show in the
    // line.
    EXPECT_EQ(ConvInfo2String(TFileInfo{-1, 0x023F1DE2, 1234, true}, kMarch13Noon2011),
              "3E6D6000:023F1DE2:000004D2:1");
    EXPECT_EQ(ConvInfo2String(TFileInfo{7, 0xABCDEF01, 0, false}, 0x0021FFFF),
              "0021FFFF:ABCDEF01:00000000:0");
}

TEST(ReadingRecordFormat, PackedTimeHalvesSecondsAndHoldsYearsInRange)
{
    // Second 59 is stored as 29 because the field has five bits: the low half 0xBF7D splits into
    // 23, 59 and 29. A year outside 1980 to 2107 does not fit the seven year bits, so it gives the
    // first or the last moment of the format instead of wrapping round.
    const struct {
        int year, month, day, hour, minute, second;
        std::uint32_t packed;
    } cases[] = {
        {1980, 1, 1, 0, 0, 0, 0x00210000},
        {2107, 12, 31, 23, 59, 59, 0xFF9FBF7D},
        {1970, 1, 1, 0, 0, 1, 0x00210000},      // before the epoch of the format
        {2200, 12, 31, 23, 59, 58, 0xFF9FBF7D}, // after its last year
    };
    for (const auto& c : cases) {
        std::tm t{};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        EXPECT_EQ(PackDosDateTime(t), c.packed) << c.year;
    }
}

TEST_F(ReadingPositionsTest, LookupReadsTheListAsWritten)
{
    // Two kinds of bad line are told apart. One with fewer than four fields is passed over, while
    // one with four fields of which one does not parse ends the lookup, even if its checksum is
    // not the one asked for. The index counts from 0 and includes the lines passed over, so a
    // record after one empty line has index 1.
    const struct {
        const char* what;
        std::string list;
        std::uint32_t crc;
        bool found;
        TFileInfo expected;
    } cases[] = {
        {"first line of the checksum wins",
         "00000001:0000ABCD:00000005:1\r\n00000002:0000ABCD:00000009:0\r\n",
         0xABCD,
         true,
         {0, 0xABCD, 5, true}},
        {"three fields skipped, lookup goes on",
         "3E6D6000:023F1DE2:000004D2\r\n3E6D6001:023F1DE2:00000007:0\r\n",
         0x023F1DE2,
         true,
         {1, 0x023F1DE2, 7, false}},
        {"empty line skipped",
         "\r\n00000001:00000042:00000003:1\r\n",
         0x42,
         true,
         {1, 0x42, 3, true}},
        {"lower-case hex",
         "3e6d6000:023f1de2:000004d2:1\r\n",
         0x023F1DE2,
         true,
         {0, 0x023F1DE2, 1234, true}},
        {"short hex fields", "1:42:A:0\r\n", 0x42, true, {0, 0x42, 10, false}},
        {"any non-zero direction is vertical", "1:42:0:-1\r\n", 0x42, true, {0, 0x42, 0, true}},
        {"a fifth field is ignored", "1:42:3:0:junk\r\n", 0x42, true, {0, 0x42, 3, false}},
        {"LF and CR line ends", "1:41:1:0\n2:42:2:1\r3:43:3:0", 0x43, true, {2, 0x43, 3, false}},
        {"no match", "1:41:1:0\r\n", 0x42, false, {-1, 0x42, 0, true}},
        {"non-hex checksum ends the lookup",
         "1:zz:1:1\r\n2:42:2:0\r\n",
         0x42,
         false,
         {-1, 0x42, 0, true}},
        {"nine hex digits end the lookup",
         "1:000000042:1:1\r\n2:42:2:0\r\n",
         0x42,
         false,
         {-1, 0x42, 0, true}},
        {"empty offset ends the lookup",
         "1:41::1\r\n2:42:2:0\r\n",
         0x42,
         false,
         {-1, 0x42, 0, true}},
        {"non-decimal direction ends the lookup",
         "1:41:1:x\r\n2:42:2:0\r\n",
         0x42,
         false,
         {-1, 0x42, 0, true}},
        {"padded direction ends the lookup",
         "1:41:1: 1\r\n2:42:2:0\r\n",
         0x42,
         false,
         {-1, 0x42, 0, true}},
        {"a match before a bad line is found",
         "1:42:2:0\r\n1:zz:1:1\r\n",
         0x42,
         true,
         {0, 0x42, 2, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteList(c.list);
        // The index, checksum and position start at values that no case expects, so a lookup that
        // leaves one of them untouched is noticed.
        TFileInfo info{99, 0, 77, false};
        // The default direction passed in is vertical, so a horizontal result must have come from
        // the list. Without a match the record is still filled: index -1, the checksum asked for,
        // position 0 and the default direction.
        EXPECT_EQ(FindFileInfo(list_, c.crc, info, true), c.found);
        EXPECT_EQ(info.infoidx, c.expected.infoidx);
        EXPECT_EQ(info.filecrc, c.expected.filecrc);
        EXPECT_EQ(info.readpos, c.expected.readpos);
        EXPECT_EQ(info.is_vertmode, c.expected.is_vertmode);
    }
}

TEST_F(ReadingPositionsTest, WithoutAListTheFreshRecordTakesTheDefaultDirection)
{
    // Both defaults are tried, because with one alone a fixed direction would pass as well.
    for (bool defaultVert : {true, false}) {
        TFileInfo info;
        EXPECT_FALSE(FindFileInfo(list_, 0x1234, info, defaultVert));
        EXPECT_EQ(info.infoidx, -1);
        EXPECT_EQ(info.filecrc, 0x1234u);
        EXPECT_EQ(info.readpos, 0);
        EXPECT_EQ(info.is_vertmode, defaultVert);
    }
}

TEST_F(ReadingPositionsTest, FirstSaveCreatesTheListWithCrLfLines)
{
    // Index -1 marks a record that has no line in the list yet.
    ASSERT_TRUE(AddFileInfo(list_, TFileInfo{-1, 0x023F1DE2, 1234, true}, kMarch13Noon2011));
    EXPECT_EQ(ReadList(), "3E6D6000:023F1DE2:000004D2:1\r\n");
}

TEST_F(ReadingPositionsTest, SavedRecordReplacesItsLineAndSortsToTheEnd)
{
    // The times 1 to 3 keep the list sorted, and the save below uses 4, so the changed record has
    // to leave the middle and become the last line.
    WriteLines({Line(1, 0xA, 1, 1), Line(2, 0xB, 2, 1), Line(3, 0xC, 3, 1)});
    TFileInfo info;
    ASSERT_TRUE(FindFileInfo(list_, 0xB, info, true));
    EXPECT_EQ(info.infoidx, 1);

    info.readpos = 500;
    info.is_vertmode = false;
    ASSERT_TRUE(AddFileInfo(list_, info, 4));
    EXPECT_EQ(ReadLines(), (std::vector<std::string>{Line(1, 0xA, 1, 1), Line(3, 0xC, 3, 1),
                                                     Line(4, 0xB, 500, 0)}));

    TFileInfo again;
    ASSERT_TRUE(FindFileInfo(list_, 0xB, again, true));
    // The record moved from index 1 to 2, so an index taken before a save may be out of date after
    // it.
    EXPECT_EQ(again.infoidx, 2);
    EXPECT_EQ(again.readpos, 500);
    EXPECT_FALSE(again.is_vertmode);
}

TEST_F(ReadingPositionsTest, LinesAreSortedWithoutRegardToCase)
{
    // Lower-case lines written by hand sort among the upper-case ones.
    WriteList("0000000b:00000001:0:1\r\n0000000A:00000002:0:1\r\n0000000c:00000003:0:1\r\n");
    // Upper-case letters come before lower-case ones in ASCII, so a sort that minds case would put
    // 0000000D ahead of 0000000b. The lines written by hand also keep their short position field;
    // just the new record is formatted.
    ASSERT_TRUE(AddFileInfo(list_, TFileInfo{-1, 9, 0, true}, 0x0000000D));
    EXPECT_EQ(ReadLines(),
              (std::vector<std::string>{"0000000A:00000002:0:1", "0000000b:00000001:0:1",
                                        "0000000c:00000003:0:1", "0000000D:00000009:00000000:1"}));
}

TEST_F(ReadingPositionsTest, FullListDropsTheOldestSaveForANewDocument)
{
    std::vector<std::string> lines;
    // The list is filled to 256 lines with rising times, so lines[0] is the oldest save and the
    // one that has to make room.
    for (std::uint32_t i = 0; i < 256; ++i)
        lines.push_back(Line(0x100 + i, 0x1000 + i, i, 1));
    WriteLines(lines);

    ASSERT_TRUE(AddFileInfo(list_, TFileInfo{-1, 0xFFFF, 5, false}, 0x200));
    const auto after = ReadLines();
    ASSERT_EQ(after.size(), 256u);
    // 256 lines plus the new one less the oldest leaves 256, which now start at the former second
    // line. The lookup below confirms that checksum 0x1000 is gone.
    EXPECT_EQ(after.front(), lines[1]);
    EXPECT_EQ(after.back(), Line(0x200, 0xFFFF, 5, 0));
    TFileInfo info;
    EXPECT_FALSE(FindFileInfo(list_, 0x1000, info, true));
}

TEST_F(ReadingPositionsTest, OverlongListShrinksByOneLineAtMostPerSave)
{
    // The list starts well above the 256 lines that a full list holds. A save does not cut it down
    // to that size at once: it drops a single line, so a new document leaves 300 + 1 - 1 = 300 and
    // a known one 300 - 1 = 299.
    std::vector<std::string> lines;
    for (std::uint32_t i = 0; i < 300; ++i)
        lines.push_back(Line(0x100 + i, 0x1000 + i, i, 1));
    WriteLines(lines);

    // A new document: appended, then the oldest line goes.
    ASSERT_TRUE(AddFileInfo(list_, TFileInfo{-1, 0xFFFF, 0, true}, 0x1000));
    EXPECT_EQ(ReadLines().size(), 300u);

    // A known document: replaced in place, then the oldest line goes.
    TFileInfo info;
    // This record stands in the middle, so it is not the line that the save drops as the oldest.
    ASSERT_TRUE(FindFileInfo(list_, 0x1000 + 150, info, true));
    ASSERT_TRUE(AddFileInfo(list_, info, 0x1001));
    const auto after = ReadLines();
    EXPECT_EQ(after.size(), 299u);
    EXPECT_EQ(after.back(), Line(0x1001, 0x1000 + 150, 150, 1));
}

// Another running copy may have rewritten the list since this one looked the
// document up; its line number must not overwrite someone else's record.
TEST_F(ReadingPositionsTest, StaleLineNumberNeverOverwritesAnotherDocument)
{
    const std::vector<std::string> base{Line(1, 0xA, 1, 1), Line(2, 0xB, 2, 1)};
    // The index in a record is a hint that holds only while the line there still has the same
    // checksum. If not, the checksum is searched for in the whole list, and the record is appended
    // when it is nowhere. In the first case index 1 holds 0xB while 0xC is being saved, so 0xB
    // must stay.
    const struct {
        const char* what;
        TFileInfo info;
        std::vector<std::string> expected;
    } cases[] = {
        {"line now holds another document: append",
         {1, 0xC, 30, false},
         {Line(1, 0xA, 1, 1), Line(2, 0xB, 2, 1), Line(9, 0xC, 30, 0)}},
        {"record moved: replace where it is now",
         {1, 0xA, 10, false},
         {Line(2, 0xB, 2, 1), Line(9, 0xA, 10, 0)}},
        {"line number beyond the list: replace the record",
         {7, 0xB, 20, true},
         {Line(1, 0xA, 1, 1), Line(9, 0xB, 20, 1)}},
        {"line still holds the document: replace it",
         {1, 0xB, 21, true},
         {Line(1, 0xA, 1, 1), Line(9, 0xB, 21, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The save changes the list, so it is laid out afresh for each case.
        WriteLines(base);
        ASSERT_TRUE(AddFileInfo(list_, c.info, 9));
        EXPECT_EQ(ReadLines(), c.expected);
    }
}

TEST_F(ReadingPositionsTest, RecordAfterABadLineIsAppendedNotReplaced)
{
    // The lookup ends at the bad line, so the document is saved as new; the
    // bad line stays in the list.
    WriteLines({"1:zz:1:1", Line(2, 0xB, 2, 1)});
    TFileInfo info;
    // The failed lookup leaves index -1 in info, and the save below is made with that.
    ASSERT_FALSE(FindFileInfo(list_, 0xB, info, true));
    info.readpos = 40;
    ASSERT_TRUE(AddFileInfo(list_, info, 3));
    // Both records of 0xB remain, because the save does not find the old one behind the bad line
    // either. The bad line moves to the end since its first character, 1, sorts after the 0 that
    // starts the other lines.
    EXPECT_EQ(ReadLines(),
              (std::vector<std::string>{Line(2, 0xB, 2, 1), Line(3, 0xB, 40, 1), "1:zz:1:1"}));
}

TEST_F(ReadingPositionsTest, UnreadableListIsNeitherFoundNorOverwritten)
{
    // The file inside shows afterwards whether the folder was left as it was, and not removed and
    // made again.
    const auto makeFolder = [this] {
        fs::create_directory(list_);
        std::ofstream(fs::path(list_) / "inside", std::ios::binary) << "keep";
    };
    const auto folderKept = [this] {
        return fs::is_directory(list_) && fs::exists(fs::path(list_) / "inside");
    };
    // A pipe must not make the reader wait for a writer.
    const auto makePipe = [this] { ASSERT_EQ(::mkfifo(list_.c_str(), 0600), 0); };
    const auto pipeKept = [this] { return fs::is_fifo(list_); };
    const struct {
        const char* what;
        std::function<void()> make;
        std::function<bool()> kept;
    } cases[] = {
        {"a folder", makeFolder, folderKept},
        {"a pipe", makePipe, pipeKept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left at the path, since neither a folder nor a pipe can be
        // made over an existing entry.
        fs::remove_all(list_);
        c.make();
        TFileInfo info;
        EXPECT_FALSE(FindFileInfo(list_, 0xA, info, false));
        // Even when the list cannot be read, the record takes the default direction passed in.
        EXPECT_FALSE(info.is_vertmode);

        std::string error;
        EXPECT_FALSE(AddFileInfo(list_, TFileInfo{-1, 0xA, 1, true}, 1, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(c.kept());
    }
}

TEST_F(ReadingPositionsTest, FailedWriteKeepsTheOldList)
{
    const std::string old = Line(1, 0xA, 1, 1) + "\r\n" + Line(2, 0xB, 2, 0) + "\r\n";
    WriteList(old);
    std::string error;
    // Declared outside the block so that the result can be checked after the limit is lifted. The
    // limit holds for the whole process, so a failure message written to a file could be cut off
    // as well.
    bool saved;
    {
        // Writes beyond 8 bytes fail, for root too.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        ::getrlimit(RLIMIT_FSIZE, &previous);
        // The hard limit stays as it was. Lowering it too would keep a process without privileges
        // from raising the limit again.
        rlimit lowered = previous;
        lowered.rlim_cur = 8;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
        saved = AddFileInfo(list_, TFileInfo{-1, 0xC, 3, true}, 3, &error);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        // The default action returns after the limit is back, because with it an overlong write
        // would end the process instead of failing with an error.
        std::signal(SIGXFSZ, SIG_DFL);
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadList(), old);
    // The folder holds just the list and the lock file, so the failed save left no partly written
    // file behind.
    EXPECT_EQ(Entries(), (std::set<std::string>{"orvelflist.cfg", "orvelview.lock"}));
}

TEST_F(ReadingPositionsTest, LineEndsBecomeCrLfAndEmptyLinesAreLeftOut)
{
    // The lines are two empty ones, the record of 0xA, an empty one between the first CR and the
    // CR LF, the record of 0xB and then x. That puts 0xB at index 4, although the save writes it
    // as the second line.
    WriteList("\n\n" + Line(1, 0xA, 1, 1) + "\r\r\n" + Line(2, 0xB, 2, 0) + "\nx\r\n\n");
    TFileInfo info;
    ASSERT_TRUE(FindFileInfo(list_, 0xB, info, true));
    EXPECT_EQ(info.infoidx, 4); // counted in the file as it stands
    info.readpos = 7;
    ASSERT_TRUE(AddFileInfo(list_, info, 3));
    EXPECT_EQ(ReadList(), Line(1, 0xA, 1, 1) + "\r\n" + Line(3, 0xB, 7, 0) + "\r\nx\r\n");
}

// The save keeps the sorted list sorted without sorting it again; the result
// must be what replacing the line and sorting stably gives, for every list.
TEST_F(ReadingPositionsTest, SaveAgreesWithReplaceThenStableSortOnRandomLists)
{
    // The seed is fixed, so a failing round comes back on the next run.
    std::mt19937 random(12345);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto lessIgnoringCase = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) {
                                                // std::tolower is undefined for negative values
                                                // other than EOF, so the char goes through unsigned
                                                // char first.
                                                return std::tolower(static_cast<unsigned char>(x)) <
                                                       std::tolower(static_cast<unsigned char>(y));
                                            });
    };
    for (int round = 0; round < 600; ++round) {
        // Few distinct values, hex letters in either case: many lines equal
        // but for case, and many records of one checksum.
        struct Made {
            std::string text;
            std::uint32_t crc; // 0 = no record
        };
        // Between 0 and 7 lines, so the empty list is among the cases.
        std::vector<Made> made(static_cast<std::size_t>(pick(8)));
        for (Made& m : made) {
            const int kind = pick(10);
            if (kind == 0) {
                m = {"", 0};
            } else if (kind == 1) {
                // A line with fewer than four fields does not end a lookup, so records after it
                // can still be found and replaced.
                m = {"x", 0};
            } else {
                m.crc = 0xA + static_cast<std::uint32_t>(pick(3));
                m.text = Line(0xA + static_cast<std::uint32_t>(pick(3)), m.crc,
                              static_cast<std::uint32_t>(pick(2)), pick(2));
                for (char& c : m.text) {
                    // Changes how the digits are written but not their value, so m.crc stays right
                    // for the line.
                    if (c >= 'A' && c <= 'F' && pick(2))
                        c = static_cast<char>(c - 'A' + 'a');
                }
            }
        }
        // About half of the lists are sorted beforehand and the others left as they fell, so saves
        // are tried on both.
        if (pick(2))
            std::stable_sort(made.begin(), made.end(), [&](const Made& a, const Made& b) {
                return lessIgnoringCase(a.text, b.text);
            });
        // The index runs from -1 to 8 over at most 7 lines, so it may be absent, right, wrong or
        // beyond the end.
        TFileInfo info{pick(10) - 1, 0xA + static_cast<std::uint32_t>(pick(3)),
                       static_cast<std::int32_t>(pick(2)), pick(2) == 1};
        const std::uint32_t dosTime = 0xA + static_cast<std::uint32_t>(pick(3));

        std::vector<std::string> expected;
        int target = -1;
        // The simple model picks its line as the save should: the hinted line if it has the
        // checksum, else the first one that has it, else none. Lines without a record carry 0,
        // which cannot match a checksum from 0xA to 0xC.
        if (info.infoidx >= 0 && static_cast<std::size_t>(info.infoidx) < made.size() &&
            made[static_cast<std::size_t>(info.infoidx)].crc == info.filecrc)
            target = info.infoidx;
        for (std::size_t k = 0; k < made.size() && target < 0; ++k) {
            if (made[k].crc == info.filecrc)
                target = static_cast<int>(k);
        }
        for (const Made& m : made)
            expected.push_back(m.text);
        if (target >= 0)
            expected[static_cast<std::size_t>(target)] = ConvInfo2String(info, dosTime);
        else
            expected.push_back(ConvInfo2String(info, dosTime));
        // Empty lines count in the index, so they may go only after the target line has been
        // replaced.
        std::erase(expected, std::string());
        // The sort must be stable: lines equal but for case keep their order, and the new record
        // keeps the place of the line it replaced among its equals.
        std::stable_sort(expected.begin(), expected.end(), lessIgnoringCase);

        std::string bytes;
        for (const Made& m : made)
            bytes += m.text + "\r\n";
        WriteList(bytes);
        ASSERT_TRUE(AddFileInfo(list_, info, dosTime));
        ASSERT_EQ(ReadLines(), expected) << "list:\n" << bytes << "infoidx " << info.infoidx;
    }
}

// Files of this size took seconds and gigabytes when every line was a string.
TEST_F(ReadingPositionsTest, HugeHandMadeListsAreReadInOnePassAndNeverWrittenUnreadable)
{
    // All line feeds: written back as the one record.
    WriteList(std::string(34 * 1024 * 1024, '\n') + Line(1, 0xA, 1, 1));
    TFileInfo info;
    ASSERT_TRUE(FindFileInfo(list_, 0xA, info, true));
    // The line feeds before the record are that many empty lines, each of them counted.
    EXPECT_EQ(info.infoidx, 34 * 1024 * 1024);
    ASSERT_TRUE(AddFileInfo(list_, info, 2));
    EXPECT_EQ(ReadList(), Line(2, 0xA, 1, 1) + "\r\n");

    // Short lines at the reading limit would grow past it with CR LF: refused.
    const std::string full(ORVEL_FILEINFO_LIST_MAX_BYTES / 8 * 8, '\n');
    std::string lines = full;
    // Each piece of 8 bytes becomes a seven-character record and its line feed. With CR LF it
    // would take 9 bytes, so the rewritten list would be an eighth larger.
    for (std::size_t k = 0; k < lines.size(); k += 8)
        lines.replace(k, 7, "1:2:3:4");
    WriteList(lines);
    // The lines all carry checksum 2 and parse as records, so this lookup has to go through the
    // whole list before it gives up.
    ASSERT_FALSE(FindFileInfo(list_, 0xA, info, true));
    std::string error;
    EXPECT_FALSE(AddFileInfo(list_, info, 3, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(fs::file_size(list_), lines.size());
    EXPECT_EQ(Entries(), (std::set<std::string>{"orvelflist.cfg", "orvelview.lock"}));
}

TEST_F(ReadingPositionsTest, LinkAtTheListIsReplacedAndReadOnlyListKept)
{
    const fs::path elsewhere = dir_ / "elsewhere.cfg";
    const std::string theirs = Line(1, 0xA, 1, 1) + "\r\n";
    std::ofstream(elsewhere, std::ios::binary) << theirs;
    fs::create_symlink(elsewhere, list_);
    ASSERT_TRUE(AddFileInfo(list_, TFileInfo{-1, 0xB, 2, true}, 2));
    // A write through the link would have kept the link and changed the file it points to.
    EXPECT_FALSE(fs::is_symlink(list_));
    // The records seen through the link are carried over; its target is untouched.
    EXPECT_EQ(ReadList(), theirs + Line(2, 0xB, 2, 1) + "\r\n");
    std::ifstream in(elsewhere, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), theirs);

    // Renaming a new file over a read-only one needs write permission on the folder alone, so the
    // refusal has to come from a look at the list's own permissions.
    fs::permissions(list_, fs::perms::owner_read | fs::perms::group_read,
                    fs::perm_options::replace);
    std::string error;
    EXPECT_FALSE(AddFileInfo(list_, TFileInfo{-1, 0xC, 3, true}, 3, &error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    fs::permissions(list_, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(ReadList(), theirs + Line(2, 0xB, 2, 1) + "\r\n");
}

TEST_F(ReadingPositionsTest, SaveGoesAheadWhenTheLockIsNotFreedInTime)
{
    // The lock is held by this test until it returns, so the save cannot get it and has to run
    // into its timeout.
    const TFileLock held = LockConfigFolderOf(list_);
    ASSERT_TRUE(held.Held());
    // The steady clock is not moved by changes of the system time, which would spoil the
    // measurement.
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    EXPECT_TRUE(AddFileInfo(list_, TFileInfo{-1, 0xA, 1, true}, 1, &error)) << error;
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the save did wait for the lock. The upper one leaves three
    // seconds for a slow machine.
    EXPECT_GE(waited, ORVEL_CONFIG_LOCK_TIMEOUT);
    EXPECT_LT(waited, ORVEL_CONFIG_LOCK_TIMEOUT + std::chrono::seconds(3));
    EXPECT_EQ(ReadList(), Line(1, 0xA, 1, 1) + "\r\n");
}

} // namespace
