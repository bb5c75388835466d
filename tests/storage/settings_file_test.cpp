/*
 * Checks that settings survive loading and saving through an ini file, and which folder that file
 * is kept in. The settings tests write raw bytes to a file in a temporary folder, then compare
 * what LoadSettings returns or what SaveSettings leaves there, including the merge of recent files
 * and the refusals that must keep the old file. The folder tests build on the same fixture and
 * point the environment variables into the temporary folder before they call ResolveConfigDir, so
 * the outcome does not depend on the user's own settings. EnvOverride puts the variables back
 * after each of them.
 */
#include "platform/ini_file.h"
#include "storage/config_dir.h"
#include "storage/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "../support/file_size_limit.h"

#include "../support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// "ＭＳ 明朝" in code page 932.
const std::string kDefaultFaceCp932 = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9";

// Widens byte by byte, which is right for ASCII alone: a UTF-8 letter of two bytes would become
// two wrong characters.
std::u16string U16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Gives each test its own folder, with the path of an ini file that does not exist until the test
// or a save writes it. The same folder also serves as the executable's folder, the fallback for
// the document folder.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ini_ = (dir_ / "orvelview.ini").string();
        exeDir_ = U16(dir_.string());
    }

    void WriteIni(const std::string& bytes) const
    {
        std::ofstream(ini_, std::ios::binary) << bytes;
    }
    // Returns the bytes without decoding them, so the checks also cover line ends and the
    // encoding. A file that cannot be opened reads as empty.
    std::string ReadIni() const
    {
        std::ifstream in(ini_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    TSettings Load() const { return LoadSettings(ini_, exeDir_); }
    std::set<std::string> Entries() const { return FolderEntries(dir_); }

    TempFolder folder_;
    fs::path dir_{folder_.path()};
    std::string ini_;
    std::u16string exeDir_;
};

TEST_F(SettingsFileTest, WithoutAFileEveryValueIsItsDefault)
{
    const TSettings s = Load();
    EXPECT_TRUE(s.is_justify);
    EXPECT_FALSE(s.is_alph90rot);
    EXPECT_TRUE(s.is_auto_tcy);
    EXPECT_TRUE(s.is_savefilepos);
    EXPECT_TRUE(s.is_defaultvert);
    EXPECT_TRUE(s.is_prohibit);
    EXPECT_TRUE(s.is_prohibit_alp);
    // Without a stored document folder the executable's folder, passed to LoadSettings, is used.
    EXPECT_EQ(s.CurrentFolder, exeDir_);
    EXPECT_EQ(s.Top, 0);
    EXPECT_EQ(s.Left, 0);
    EXPECT_EQ(s.Width, 600);
    EXPECT_EQ(s.Height, 400);
    EXPECT_EQ(s.State, TWindowState::wsNormal);
    EXPECT_TRUE(s.toolBarVisible);
    EXPECT_EQ(s.ChrColor, 0);
    EXPECT_EQ(s.BackColor, 0xFFFFFF);
    EXPECT_EQ(s.FontName, u"ＭＳ 明朝");
    EXPECT_EQ(s.Size, 16);
    EXPECT_EQ(s.rubyRatio, 50);
    EXPECT_TRUE(s.FileHist.empty());
}

TEST_F(SettingsFileTest, ValuesOfTheWrongFormGiveTheKeysDefault)
{
    using Field = std::function<std::int64_t(const TSettings&)>;
    // The readers return a 64-bit integer, so flags, numbers and enum values fit into one table.
    const Field size = [](const TSettings& s) { return s.Size; };
    const Field justify = [](const TSettings& s) { return s.is_justify; };
    const Field state = [](const TSettings& s) { return static_cast<int>(s.State); };
    const Field latin = [](const TSettings& s) { return s.LatinOrientation; };
    // A value that does not parse or is out of range gives the default of its own key and not a
    // common zero: Margin falls back to -1, Size to 16. Numbers may be decimal or hex with 0x or
    // $, so 0x14 and $14 are both 20, while 99999999999 does not fit 32 bits. Section and key
    // names match in any case, and of two equal keys the first counts.
    const struct {
        const char* ini;
        Field field;
        std::int64_t expected;
    } cases[] = {
        {"[Font]\r\nSize=0x14\r\n", size, 20},
        {"[Font]\r\nSize=$14\r\n", size, 20},
        {"[Font]\r\nSize=abc\r\n", size, 16},
        {"[Font]\r\nSize=99999999999\r\n", size, 16},
        {"[Generic]\r\nJustify=2\r\n", justify, true},
        {"[Generic]\r\nJustify=yes\r\n", justify, true},
        {"[Generic]\r\nJustify=0\r\n", justify, false},
        {"[Window]\r\nState=1\r\n", state, static_cast<int>(TWindowState::wsMinimized)},
        {"[Window]\r\nState=2\r\n", state, static_cast<int>(TWindowState::wsMaximized)},
        {"[Window]\r\nState=7\r\n", state, static_cast<int>(TWindowState::wsNormal)},
        {"[Window]\r\nState=x\r\n", state, static_cast<int>(TWindowState::wsNormal)},
        {"[generic]\r\ndefaultvert=0\r\n", [](const TSettings& s) { return s.is_defaultvert; },
         false},
        {"[Font]\r\nBackColor=$FF\r\n", [](const TSettings& s) { return s.BackColor; }, 255},
        {"[Font]\r\nRubyRatio=fifty\r\n", [](const TSettings& s) { return s.rubyRatio; }, 50},
        {"[Window]\r\nWidth=800\r\nWidth=900\r\n", [](const TSettings& s) { return s.Width; }, 800},
        {"[Window]\r\nCoolBarVisible=0\r\n", [](const TSettings& s) { return s.toolBarVisible; },
         false},
        {"[Generic]\r\nNotation=0\r\n", [](const TSettings& s) { return s.is_notation; }, false},
        {"[Generic]\r\nNotation=full\r\n", [](const TSettings& s) { return s.is_notation; }, true},
        {"[Generic]\r\n", [](const TSettings& s) { return s.is_notation; }, true},
        {"[Generic]\r\nAlp90rot=1\r\n", [](const TSettings& s) { return s.is_alph90rot; }, true},
        {"[Generic]\r\nAlp90rot=on\r\n", [](const TSettings& s) { return s.is_alph90rot; }, false},
        {"[Generic]\r\nAutoTateChuYoko=0\r\n", [](const TSettings& s) { return s.is_auto_tcy; },
         false},
        {"[Generic]\r\nAutoTateChuYoko=off\r\n", [](const TSettings& s) { return s.is_auto_tcy; },
         true},
        {"[Generic]\r\nAutoTateChuYoko=\r\n", [](const TSettings& s) { return s.is_auto_tcy; },
         true},
        {"[Generic]\r\nReopenLast=0\r\n", [](const TSettings& s) { return s.is_reopenlast; },
         false},
        {"[Generic]\r\nMargin=12\r\n", [](const TSettings& s) { return s.Margin; }, 12},
        {"[Generic]\r\nMargin=wide\r\n", [](const TSettings& s) { return s.Margin; }, -1},
        {"[Generic]\r\nMargin=-7\r\n", [](const TSettings& s) { return s.Margin; }, -1},
        {"[Generic]\r\nReopenLast=no\r\n", [](const TSettings& s) { return s.is_reopenlast; },
         true},
        {"[Generic]\r\nLatinOrientation=2\r\n", latin, 2},
        {"[Generic]\r\nLatinOrientation=3\r\n", latin, 0},
        {"[Generic]\r\nLatinOrientation=-1\r\n", latin, 0},
        {"[Generic]\r\nLatinOrientation=upright\r\n", latin, 0},
        {"[Generic]\r\nHangPunctuation=0\r\n", [](const TSettings& s) { return s.is_hang; }, false},
        {"[Generic]\r\nHangPunctuation=x\r\n", [](const TSettings& s) { return s.is_hang; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteIni(c.ini);
        EXPECT_EQ(c.field(Load()), c.expected);
    }
}

TEST_F(SettingsFileTest, RecentFilesSkipEmptyAndMissingEntries)
{
    // The keys FILE1 to FILE5 are read in the order of their numbers, not of their lines, and gaps
    // close up, so 3, 1, 5 gives /a, /c, /e. FILE0 and FILE6 lie outside the range. Loading keeps
    // duplicates; they are dropped when the list is saved.
    const struct {
        const char* ini;
        std::vector<std::u16string> expected;
    } cases[] = {
        {"[history]\r\nfile1=C:\\a.txt\r\n", {u"C:\\a.txt"}},
        {"[History]\r\nFILE1=\r\nFILE2=C:\\a.txt\r\n", {u"C:\\a.txt"}},
        {"[History]\r\nFILE3=/c\r\nFILE1=/a\r\nFILE5=/e\r\n", {u"/a", u"/c", u"/e"}},
        {"[History]\r\nFILE1=/a\r\nFILE6=/f\r\nFILE0=/z\r\n", {u"/a"}},
        {"[History]\r\nFILE1=/a\r\nFILE2=/a\r\n", {u"/a", u"/a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteIni(c.ini);
        EXPECT_EQ(Load().FileHist, c.expected);
    }
}

TEST_F(SettingsFileTest, DocumentFolderFallsBackToTheExecutablesFolder)
{
    fs::create_directory(dir_ / "docs");
    // An entry that exists but is no folder, to show that existing is not enough.
    std::ofstream(dir_ / "plain.txt") << "x";
    // The stored folder is used only if it is there and is a folder. An empty value, a deleted
    // folder and a plain file all lead to the executable's folder.
    const struct {
        std::string archive;
        std::u16string expected;
    } cases[] = {
        {(dir_ / "docs").string(), U16((dir_ / "docs").string())},
        {"", exeDir_},
        {(dir_ / "gone").string(), exeDir_},
        {(dir_ / "plain.txt").string(), exeDir_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        WriteIni("[Generic]\r\nArchiveFolder=" + c.archive + "\r\n");
        EXPECT_EQ(Load().CurrentFolder, c.expected);
    }
}

TEST_F(SettingsFileTest, LineBreakingStringsAreReadAsWritten)
{
    // The bytes 81 41 are one ideographic comma in code page 932, the encoding used here for a
    // file without a byte order mark. Proh_LineEnd is left out, so its default, a hyphen, is
    // expected below.
    WriteIni("[Generic]\r\nProh_LineTop=\x81\x41\r\n");
    const TSettings s = Load();
    EXPECT_EQ(s.Proh_LineTop, u"、");
    EXPECT_EQ(s.Proh_LineEnd, u"-");
}

TEST_F(SettingsFileTest, FileWrittenFromNothingFollowsTheWriteOrder)
{
    // Values not set below keep the defaults of TSettings, so the expected text also fixes what a
    // fresh settings object writes.
    TSettings s;
    s.CurrentFolder = u"/home/u/docs";
    s.Proh_LineTop = u"、";
    s.Proh_LineEnd = u"（";
    s.Top = 10;
    s.Left = 20;
    s.Width = 640;
    s.Height = 480;
    s.FileHist = {u"/a.txt", u"/b.txt"};
    std::string error;
    ASSERT_TRUE(SaveSettings(ini_, s, &error)) << error;
    // Compared byte for byte, so a change in the order of keys, in the line ends or in the blank
    // line between sections shows here. The text is in code page 932, where the full-width bracket
    // is 81 69. Just the two recent files present get a key, with no empty FILE3 to FILE5.
    EXPECT_EQ(ReadIni(), "[Generic]\r\n"
                         "Justify=1\r\n"
                         "Alp90rot=0\r\n"
                         "SavePos=1\r\n"
                         "DefaultVert=1\r\n"
                         "Notation=1\r\n"
                         "AutoTateChuYoko=1\r\n"
                         "ReopenLast=1\r\n"
                         "LatinOrientation=0\r\n"
                         "Margin=-1\r\n"
                         "Prohibit=1\r\n"
                         "ProhibitAlp=1\r\n"
                         "HangPunctuation=1\r\n"
                         "ArchiveFolder=/home/u/docs\r\n"
                         "Proh_LineTop=\x81\x41\r\n"
                         "Proh_LineEnd=\x81\x69\r\n"
                         "\r\n"
                         "[Window]\r\n"
                         "CoolBarVisible=1\r\n"
                         "State=0\r\n"
                         "Top=10\r\n"
                         "Left=20\r\n"
                         "Width=640\r\n"
                         "Height=480\r\n"
                         "\r\n"
                         "[Font]\r\n"
                         "FontName=" +
                             kDefaultFaceCp932 +
                             "\r\n"
                             "Size=16\r\n"
                             "RubyRatio=50\r\n"
                             "ChrColor=0\r\n"
                             "BackColor=16777215\r\n"
                             "\r\n"
                             "[History]\r\n"
                             "FILE1=/a.txt\r\n"
                             "FILE2=/b.txt\r\n");
}

TEST_F(SettingsFileTest, SavedSettingsLoadBackUnchanged)
{
    // The folder has to exist, or loading would answer with the executable's folder and the
    // comparison would fail.
    fs::create_directory(dir_ / "docs");
    TSettings s;
    s.is_justify = false;
    s.is_alph90rot = true;
    s.is_auto_tcy = false;
    s.is_savefilepos = false;
    s.is_defaultvert = false;
    s.is_prohibit = false;
    s.is_prohibit_alp = false;
    s.is_notation = false;
    s.LatinOrientation = 1;
    s.is_hang = false;
    s.CurrentFolder = U16((dir_ / "docs").string());
    s.Proh_LineTop = u"、。";
    s.Proh_LineEnd = u"「";
    // State stays normal, so these four values are stored. A window may hang over the top edge or
    // stand on a second screen, and neither -8 nor 1930 may be pulled back into a range.
    s.Top = -8;
    s.Left = 1930;
    s.Width = 1024;
    s.Height = 768;
    s.toolBarVisible = false;
    s.ChrColor = 0x00336699;
    // The top bit is set, so the colour is negative as a signed number and has to come back with
    // its sign.
    s.BackColor = static_cast<std::int32_t>(0xFF000005u);
    s.FontName = u"IPAGothic";
    s.Size = 24;
    s.rubyRatio = 40;
    // Five paths fill the list. The é is not in code page 932, so its path comes back whole only
    // if the save does not settle for that encoding.
    s.FileHist = {u"/d/第一.txt", u"/d/café.txt", u"/d/c.txt", u"/d/d.txt", u"/d/e.txt"};
    std::string error;
    ASSERT_TRUE(SaveSettings(ini_, s, &error)) << error;
    EXPECT_EQ(Load(), s);
}

TEST_F(SettingsFileTest, MinimisedOrMaximisedCloseKeepsTheStoredGeometry)
{
    const std::string stored = "[Window]\r\nTop=11\r\nLeft=22\r\nWidth=333\r\nHeight=444\r\n"
                               "State=0\r\n";
    for (const TWindowState state : {TWindowState::wsMinimized, TWindowState::wsMaximized}) {
        SCOPED_TRACE(static_cast<int>(state));
        // The save rewrites the file, so the second state needs the stored values laid out again.
        WriteIni(stored);
        TSettings s;
        s.State = state;
        // These differ from the stored numbers, so it is plain which set the file holds
        // afterwards. The position and size of a minimised or maximised window are not those it
        // should return to.
        s.Top = 1;
        s.Left = 2;
        s.Width = 3;
        s.Height = 4;
        ASSERT_TRUE(SaveSettings(ini_, s));
        const TSettings back = Load();
        EXPECT_EQ(back.State, state);
        EXPECT_EQ(back.Top, 11);
        EXPECT_EQ(back.Left, 22);
        EXPECT_EQ(back.Width, 333);
        EXPECT_EQ(back.Height, 444);
        const std::string written = ReadIni();
        // The number is looked for in the text itself, because a load alone would not notice if
        // writing and reading swapped the two states in the same way.
        EXPECT_NE(written.find(state == TWindowState::wsMaximized ? "State=2\r\n" : "State=1\r\n"),
                  std::string::npos);
    }
}

TEST_F(SettingsFileTest, UnknownKeysSectionsAndCommentsSurviveTheRewrite)
{
    WriteIni("; my settings\r\n[Generic]\r\nJustify=1\r\nMystery=42\r\n\r\n[Extra]\r\n"
             "foo=bar\r\n; note\r\n");
    ASSERT_TRUE(SaveSettings(ini_, TSettings{}));
    const std::string written = ReadIni();
    // With start position 0, rfind can match at the beginning alone, so this asks whether the file
    // starts with the text. Keys new to a section go after its existing ones, which puts Alp90rot
    // behind Mystery and not after the next section.
    EXPECT_EQ(
        written.rfind("; my settings\r\n[Generic]\r\nJustify=1\r\nMystery=42\r\nAlp90rot=0\r\n", 0),
        0u)
        << written;
    // A section the program does not know is carried over whole, with its comment.
    EXPECT_NE(written.find("\r\n[Extra]\r\nfoo=bar\r\n; note\r\n"), std::string::npos) << written;
}

// Another running copy may have stored its recent files since this one
// started: the saving copy's list comes first, then what the file holds.
// Two copies that each opened a file and close one after the other: the
// second keeps the file the first opened before the older entries.
TEST(RecentFilesMerge, FilesOpenedByEachCopyComeFirst)
{
    // Both copies start from the same four stored files, and each puts the one it opened in front.
    const std::vector<std::u16string> old = {u"/o1", u"/o2", u"/o3", u"/o4"};
    std::vector<std::u16string> first = {u"/first"};
    first.insert(first.end(), old.begin(), old.end());
    std::vector<std::u16string> second = {u"/second"};
    second.insert(second.end(), old.begin(), old.end());
    // The last argument tells how many entries at the front were opened by the saving copy. With
    // 1, the second copy puts /second before the stored list and the limit of five drops /o4. Had
    // its whole list gone first, its five entries would have filled the limit and /first would be
    // lost.
    const auto afterFirst = MergeRecentFiles(first, old, 1);
    EXPECT_EQ(afterFirst, first);
    EXPECT_EQ(MergeRecentFiles(second, afterFirst, 1),
              (std::vector<std::u16string>{u"/second", u"/first", u"/o1", u"/o2", u"/o3"}));
    // Nothing opened: the list as stored stands.
    EXPECT_EQ(MergeRecentFiles(old, afterFirst, 0), afterFirst);
}

TEST_F(SettingsFileTest, SavedRecentFilesMergeWithTheFilesList)
{
    // The settings' own entries come first, then the stored ones that are not among them, up to
    // five. When paths differ in case alone, the spelling that comes first stays: /CAFÉ replaces
    // /Café, and of /x and /X just /x is kept.
    const struct {
        const char* stored;
        std::vector<std::u16string> hist;
        std::vector<std::u16string> expected;
    } cases[] = {
        {"FILE1=/a\r\nFILE2=/b\r\nFILE3=/c", {}, {u"/a", u"/b", u"/c"}},
        {"FILE1=/a\r\nFILE2=/b\r\nFILE3=/c", {u"/x"}, {u"/x", u"/a", u"/b", u"/c"}},
        // Paths compare as the recent-files menu compares them.
        {"FILE1=/a\r\nFILE2=/b\r\nFILE3=/Café", {u"/B", u"/CAFÉ"}, {u"/B", u"/CAFÉ", u"/a"}},
        {"FILE1=/a\r\nFILE2=/b\r\nFILE3=/c",
         {u"/x", u"/X", u"/y"},
         {u"/x", u"/y", u"/a", u"/b", u"/c"}},
        {"FILE1=/a\r\nFILE2=/b\r\nFILE3=/c",
         {u"/1", u"/2", u"/3", u"/4", u"/5", u"/6"},
         {u"/1", u"/2", u"/3", u"/4", u"/5"}},
        {"FILE1=/a\r\nFILE2=/b\r\nFILE3=/c",
         {u"/1", u"/2", u"/3", u"/a"},
         {u"/1", u"/2", u"/3", u"/a", u"/b"}},
        // A path with a line break cannot be kept; the next one takes its place.
        {"FILE1=/a\r\nFILE2=/b\r\nFILE3=/c", {u"/new\nline", u"/y"}, {u"/y", u"/a", u"/b", u"/c"}},
        // Duplicates the file held are dropped, and their keys emptied.
        {"FILE1=/a\r\nFILE2=/A\r\nFILE3=/b\r\nFILE5=/b", {}, {u"/a", u"/b"}},
        {"FILE2=/b\r\nFILE4=/d", {u"/x"}, {u"/x", u"/b", u"/d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // UTF-8, so that paths outside code page 932 can be stored.
        WriteIni(std::string("\xEF\xBB\xBF[History]\r\n") + c.stored + "\r\n");
        // Fresh settings are used, so the recent files are the one part of them that differs
        // between the cases.
        TSettings s;
        s.FileHist = c.hist;
        std::string error;
        ASSERT_TRUE(SaveSettings(ini_, s, &error)) << error;
        const TSettings back = Load();
        // The saved list is checked through a load, which passes over empty keys, so keys that a
        // shorter list left empty do not show here.
        EXPECT_EQ(back.FileHist, c.expected);
        // Loaded and saved again by the same copy, nothing changes.
        ASSERT_TRUE(SaveSettings(ini_, back));
        EXPECT_EQ(Load().FileHist, c.expected);
    }
    WriteIni("[History]\r\nFILE1=/a\r\nFILE2=/A\r\nFILE3=/b\r\n");
    ASSERT_TRUE(SaveSettings(ini_, TSettings{}));
    // Two files are left from three keys, so FILE3 is written without a value. Left alone, it
    // would still hold /b and bring the duplicate back on the next load.
    EXPECT_NE(ReadIni().find("[History]\r\nFILE1=/a\r\nFILE2=/b\r\nFILE3=\r\n"), std::string::npos)
        << ReadIni();
}

TEST_F(SettingsFileTest, EmptyHistoryWritesNoHistorySection)
{
    // No file is there beforehand, so no stored keys need emptying and the section has no reason
    // to appear.
    ASSERT_TRUE(SaveSettings(ini_, TSettings{}));
    EXPECT_EQ(ReadIni().find("History"), std::string::npos);
}

TEST_F(SettingsFileTest, FailedWriteKeepsTheOldFile)
{
    const std::string old = "[Font]\r\nSize=30\r\n";
    WriteIni(old);
    TSettings s;
    s.Size = 12;
    std::string error;
    {
        // The old file is 17 bytes long, which makes the limit 25, far less than a full set of
        // settings needs. The object lives for the save alone, so the checks run after its block
        // has ended.
        FileSizeLimit limit(old.size() + 8);
        EXPECT_FALSE(SaveSettings(ini_, s, &error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadIni(), old);
    // Besides the old file just the lock file remains, so the broken-off save cleaned up what it
    // had written.
    EXPECT_EQ(Entries(), (std::set<std::string>{"orvelview.ini", "orvelview.lock"}));
}

TEST_F(SettingsFileTest, LinkAtTheFileIsReplacedAndReadOnlyFileKept)
{
    const fs::path elsewhere = dir_ / "shared.ini";
    const std::string theirs = "[Font]\r\nSize=30\r\n";
    std::ofstream(elsewhere, std::ios::binary) << theirs;
    // The ini path is a link to a file elsewhere, as when several folders share one settings file.
    fs::create_symlink(elsewhere, ini_);
    TSettings s;
    s.Size = 12;
    ASSERT_TRUE(SaveSettings(ini_, s));
    EXPECT_FALSE(fs::is_symlink(ini_));
    EXPECT_EQ(Load().Size, 12);
    std::ifstream in(elsewhere, std::ios::binary);
    // The shared file keeps Size=30 while the ini path now gives 12, so the save did not write
    // through the link.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), theirs);

    const std::string before = ReadIni();
    // Permissions on the file do not stop a rename over it, so the save itself has to look at
    // them. They need no resetting here: removing the file later takes write permission on the
    // folder alone.
    fs::permissions(ini_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    s.Size = 40;
    std::string error;
    EXPECT_FALSE(SaveSettings(ini_, s, &error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(ReadIni(), before);
}

TEST_F(SettingsFileTest, SettingsTooLargeToReadBackAreNotWritten)
{
    // Under the reading limit as it stands; CR LF line ends would take it over.
    std::string lines;
    // Each line takes 3 bytes, and 4 with CR LF, so a file filled to the limit would grow by a
    // third when written back.
    while (lines.size() + 3 <= TIniFile::kMaxFileSize)
        lines += ";x\n";
    WriteIni(lines);
    std::string error;
    EXPECT_FALSE(SaveSettings(ini_, TSettings{}, &error));
    EXPECT_FALSE(error.empty());
    // The refusal comes before the file is touched, so its plain line feeds are still there.
    EXPECT_EQ(ReadIni(), lines);
}

TEST_F(SettingsFileTest, UnreadableFileIsNotReplaced)
{
    // Far larger than any settings file; rewriting it would drop its content.
    WriteIni("[Generic]\r\nJustify=0\r\n");
    // Growing the file pads it with zero bytes and leaves the valid settings at its start.
    fs::resize_file(ini_, 64 * 1024 * 1024);
    std::string error;
    EXPECT_FALSE(SaveSettings(ini_, TSettings{}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(fs::file_size(ini_), 64u * 1024 * 1024);
    // Loading treats such a file as if it were not there: the Justify=0 at its start is not used,
    // and the default comes back.
    EXPECT_TRUE(Load().is_justify);
}

// Sets or clears environment variables for one test and puts them back.
class EnvOverride {
public:
    void Set(const char* name, const std::optional<std::string>& value)
    {
        // The old value is noted on the first call for a name alone. A later call would find the
        // override instead, and the destructor would restore that.
        if (saved_.end() == std::find_if(saved_.begin(), saved_.end(),
                                         [&](const auto& e) { return e.first == name; })) {
            // getenv returns a pointer that a later setenv may make invalid, so the value is
            // copied. No value stands for a variable that was not set, which is not the same as an
            // empty one.
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvOverride()
    {
        // A variable that was unset before is removed again, since an empty one could be read
        // differently by later code.
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    // Holds one entry for each name that was changed, so the order in which they are restored does
    // not matter.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Adds an executable's folder and a user's configuration folder to the settings fixture. Of the
// two, just the first exists at the start, so a test can see whether a call created the other.
class ConfigDirTest : public SettingsFileTest {
protected:
    void SetUp() override
    {
        // This override hides the one in the base class, so it has to be called by hand for ini_
        // and exeDir_ to be filled.
        SettingsFileTest::SetUp();
        exe_ = (dir_ / "bin").string();
        xdg_ = (dir_ / "xdg").string();
        user_ = xdg_ + "/orvelview";
        fs::create_directory(exe_);
        // This variable overrides the other choices, so one set in the shell that runs the tests
        // would change the results.
        env_.Set("ORVEL_CONFIG_DIR", std::nullopt);
        env_.Set("XDG_CONFIG_HOME", xdg_);
        // HOME is redirected too, because the fallback without XDG_CONFIG_HOME creates folders
        // below it.
        env_.Set("HOME", (dir_ / "home").string());
    }

    EnvOverride env_;
    std::string exe_;
    std::string xdg_;
    std::string user_;
};

TEST_F(ConfigDirTest, WritableExecutableFolderIsUsedAndNothingIsCreated)
{
    EXPECT_EQ(ResolveConfigDir(exe_), exe_);
    EXPECT_FALSE(fs::exists(xdg_));
    // The folder must be as empty as before, so finding out whether it can be written may not
    // leave a file in it.
    EXPECT_EQ(std::distance(fs::directory_iterator(exe_), fs::directory_iterator()), 0);
}

TEST_F(ConfigDirTest, UnwritableExecutableFolderMovesToTheUsersConfigFolder)
{
    // A path that is no folder stands for one that cannot be written, even by root.
    const std::string notAFolder = (dir_ / "orvelview-binary").string();
    std::ofstream(notAFolder) << "x";
    // The call returns the folder and also creates it, together with its missing parent.
    EXPECT_EQ(ResolveConfigDir(notAFolder), user_);
    EXPECT_TRUE(fs::is_directory(user_));
    // An empty path gives no folder to write in, so it is treated like one that cannot be used.
    EXPECT_EQ(ResolveConfigDir(""), user_);
}

TEST_F(ConfigDirTest, ReadOnlyExecutableFolderMovesToTheUsersConfigFolder)
{
    // Made read-only, the folder is not used even by a user (root) whom
    // permissions do not stop.
    fs::permissions(exe_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(ResolveConfigDir(exe_), user_);
    // Write permission is given back for the second half of the check, and it also lets the
    // temporary folder be cleared later.
    fs::permissions(exe_, fs::perms::owner_all);
    // The call above created this folder. With it gone, the next answer depends on the
    // executable's folder alone.
    fs::remove_all(user_);
    EXPECT_EQ(ResolveConfigDir(exe_), exe_);
}

TEST_F(ConfigDirTest, UsersConfigFolderHoldingEitherFileIsKept)
{
    // Either file is enough by itself, because a user may have saved reading positions without
    // settings or the other way round.
    for (const char* name : {ORVEL_INI_FILE_NAME, ORVEL_FILEINFO_LIST_NAME}) {
        SCOPED_TRACE(name);
        fs::create_directories(user_);
        // The file is empty: that it exists decides, not what it holds.
        std::ofstream(user_ + "/" + name) << "";
        EXPECT_EQ(ResolveConfigDir(exe_), user_);
        fs::remove_all(user_);
        // With the file gone the writable executable's folder is chosen again, so the answer is
        // worked out on each call and not remembered.
        EXPECT_EQ(ResolveConfigDir(exe_), exe_);
    }
}

TEST_F(ConfigDirTest, UsersConfigFolderFollowsTheBaseDirectoryConvention)
{
    const std::string home = (dir_ / "home").string();
    const std::string notAFolder = (dir_ / "orvelview-binary").string();
    std::ofstream(notAFolder) << "x";
    // An unset, empty or relative XDG_CONFIG_HOME counts as none, and .config below HOME is used.
    // A slash at its end must not be doubled, or the last path would not equal user_.
    const struct {
        std::optional<std::string> xdg;
        std::string expected;
    } cases[] = {
        {std::nullopt, home + "/.config/orvelview"},
        {"", home + "/.config/orvelview"},
        {"relative/config", home + "/.config/orvelview"},
        {xdg_ + "/", user_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg.value_or("(unset)"));
        env_.Set("XDG_CONFIG_HOME", c.xdg);
        // The path passed in is a plain file, which rules out the executable's folder and leaves
        // the choice to the variables.
        EXPECT_EQ(ResolveConfigDir(notAFolder), c.expected);
        EXPECT_TRUE(fs::is_directory(c.expected));
    }
}

TEST_F(ConfigDirTest, ConfigDirVariableOverridesBoth)
{
    fs::create_directories(user_);
    // With this file in it the user's folder wins over the executable's, so the variable has to
    // beat the stronger of the two. It is also why the empty value below leads to user_ and not to
    // exe_.
    std::ofstream(user_ + "/" + ORVEL_INI_FILE_NAME) << "";
    const std::string chosen = (dir_ / "chosen").string();
    env_.Set("ORVEL_CONFIG_DIR", chosen);
    EXPECT_EQ(ResolveConfigDir(exe_), chosen);
    // An empty value counts as unset.
    env_.Set("ORVEL_CONFIG_DIR", "");
    EXPECT_EQ(ResolveConfigDir(exe_), user_);
}

TEST_F(ConfigDirTest, StartUpRemovesWhatKilledSavesLeft)
{
    const fs::path config = dir_ / "config";
    fs::create_directory(config);
    // Sets the time of the last write back by the given seconds, since the clean-up goes by the
    // age of a file as well as by its name.
    const auto make = [&](const std::string& name, int ageSeconds) {
        std::ofstream(config / name) << "part";
        fs::last_write_time(config / name,
                            fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
    };
    // The first file is the settings file itself and must stay, however old. Leftovers are named
    // with a dot, the file's name, another dot and six characters. The one of 2 seconds may belong
    // to a save that is still running, so it stays, and .notes.txt.Ab3dE5 has the right form but
    // the name of a foreign file.
    make(ORVEL_INI_FILE_NAME, 3600);
    make(std::string(".") + ORVEL_INI_FILE_NAME + ".Ab3dE5", 3600);
    make(std::string(".") + ORVEL_FILEINFO_LIST_NAME + ".x1y2z3", 120);
    make(std::string(".") + ORVEL_FILEINFO_LIST_NAME + ".n0w0n0", 2);
    make(".notes.txt.Ab3dE5", 3600);
    EXPECT_EQ(RemoveStaleSaveFiles(config.string()), 2u);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(config))
        left.insert(e.path().filename().string());
    // The names are compared as well as the count, because removing two wrong files would also
    // give 2.
    EXPECT_EQ(left, (std::set<std::string>{ORVEL_INI_FILE_NAME,
                                           std::string(".") + ORVEL_FILEINFO_LIST_NAME + ".n0w0n0",
                                           ".notes.txt.Ab3dE5"}));
}

} // namespace
