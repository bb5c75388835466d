/*
 * Checks TIniFile from bytes to values and back, first in memory and then on disk. FromBytes or
 * Load picks the encoding from the byte order mark, the Read calls look up section and key without
 * regard to letter case, the Write calls change or add single lines, and ToBytes or Save puts the
 * text out again. Two promises run through the tests: tidy content that nobody changed comes back
 * byte for byte, and what was written can be read back. Expected results are spelled out as raw
 * bytes, so encoding and line ends are compared too.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

#include "../support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Widens byte by byte, which is correct for ASCII only; the tests pass it decimal numbers.
std::u16string U16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// UTF-16 bytes of ASCII-and-BMP text, for building files by hand.
std::string Utf16Bytes(std::u16string_view text, bool le)
{
    // Text is built here because ASCII in UTF-16 has a zero byte in every unit, and a std::string
    // made from a plain literal would end at the first one. The mark is U+FEFF in the same byte
    // order as the units after it.
    std::string out = le ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t u : text) {
        // For あ, U+3042, the low byte is 0x42 and the high byte 0x30, so little endian gives 42 30
        // and big endian 30 42.
        const char lo = static_cast<char>(u & 0xFF);
        const char hi = static_cast<char>(u >> 8);
        out.push_back(le ? lo : hi);
        out.push_back(le ? hi : lo);
    }
    return out;
}

TEST(IniFileReading, FindsValuesByTheReadingRules)
{
    // An expected nullopt means that no such entry exists, which is different from an entry with
    // an empty value. In the code page 932 row the second byte of 表 is 0x5C, a backslash if it
    // were taken alone, so characters have to be decoded as pairs.
    const struct {
        const char* name;
        std::string bytes;
        std::u16string section;
        std::u16string key;
        std::optional<std::u16string> expected;
    } cases[] = {
        {"section and key ignore letter case", "[generic]\r\njustify=1\r\n", u"Generic", u"JUSTIFY",
         u"1"},
        {"first occurrence of a key wins", "[A]\r\nk=1\r\nk=2\r\n", u"A", u"k", u"1"},
        {"later spelling of a key does not win", "[A]\r\nKey=1\r\nkey=2\r\n", u"A", u"key", u"1"},
        {"lines and names are trimmed", "  [ A ]  \r\n\t k \t=  v w \t\r\n", u"A", u"k", u"v w"},
        {"comment lines are skipped", "[A]\r\n;k=1\r\n  ;k=3\r\nk=2\r\n", u"A", u"k", u"2"},
        {"value runs from the first equals sign", "[A]\r\nk=a=b\r\n", u"A", u"k", u"a=b"},
        {"empty value is a value", "[A]\r\nk=\r\n", u"A", u"k", u""},
        {"entry before the first section is not read", "k=1\r\n[A]\r\n", u"A", u"k", std::nullopt},
        {"line without equals sign is no entry", "[A]\r\nk\r\n", u"A", u"k", std::nullopt},
        {"key of another section is not found", "[A]\r\nk=1\r\n[B]\r\n", u"B", u"k", std::nullopt},
        {"unclosed bracket is no header", "[A]\r\n[B\r\nk=1\r\n", u"A", u"k", u"1"},
        {"repeated header continues the section", "[A]\r\nx=1\r\n[B]\r\n[a]\r\nk=2\r\n", u"A", u"k",
         u"2"},
        {"first occurrence wins across repeated headers", "[A]\r\nk=1\r\n[A]\r\nk=2\r\n", u"A",
         u"k", u"1"},
        {"LF and lone CR end lines too", "[A]\nj=2\rk=1", u"A", u"k", u"1"},
        {"missing final line end", "[A]\r\nk=1", u"A", u"k", u"1"},
        {"code page 932 without a mark", "[A]\r\nk=\x82\xa0\x95\x5c\r\n", u"A", u"k", u"あ表"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF[A]\r\nk=\xE3\x81\x82\r\n", u"A", u"k", u"あ"},
        {"UTF-16 LE with a mark", Utf16Bytes(u"[A]\r\nk=あ\r\n", true), u"A", u"k", u"あ"},
        {"UTF-16 BE with a mark", Utf16Bytes(u"[A]\r\nk=あ\r\n", false), u"A", u"k", u"あ"},
        // U+010A holds the byte 0x0A; only whole units may end a line.
        {"UTF-16 line ends are whole units", Utf16Bytes(u"[A]\r\nk=\u010A\u0D0D\r\n", true), u"A",
         u"k", u"\u010A\u0D0D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TIniFile::FromBytes(c.bytes).ReadValue(c.section, c.key), c.expected);
    }
}

// A file without a mark counts as code page 932, even if it is pure ASCII, and so does a new
// object that has read nothing.
TEST(IniFileReading, ByteOrderMarkChoosesTheEncoding)
{
    EXPECT_EQ(TIniFile().Encoding(), TIniEncoding::Cp932);
    EXPECT_EQ(TIniFile::FromBytes("[A]\r\n").Encoding(), TIniEncoding::Cp932);
    EXPECT_EQ(TIniFile::FromBytes("\xEF\xBB\xBF[A]").Encoding(), TIniEncoding::Utf8Bom);
    EXPECT_EQ(TIniFile::FromBytes(Utf16Bytes(u"[A]", true)).Encoding(), TIniEncoding::Utf16LeBom);
    EXPECT_EQ(TIniFile::FromBytes(Utf16Bytes(u"[A]", false)).Encoding(), TIniEncoding::Utf16BeBom);
}

TEST(IniFileValueForms, IntegersAreDecimalOrMarkedHexadecimal)
{
    // Decimal text must fit a signed 32-bit number, while hexadecimal may use all 32 bits:
    // 0xFF000005 comes back as -16777211, and $100000000 needs a 33rd bit and is refused. The
    // limit is on the value, not on the digits, as 0x0000000014 with its ten digits is still 20.
    // Signs go with decimal only, and the whole text has to be a number.
    const struct {
        const char16_t* text;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {u"20", 20},
        {u"0", 0},
        {u"-5", -5},
        {u"+5", 5},
        {u"007", 7},
        {u"0x14", 20},
        {u"0X14", 20},
        {u"$14", 20},
        {u"$ff", 255},
        {u"0x0000000014", 20},
        {u"2147483647", INT32_MAX},
        {u"-2147483648", INT32_MIN},
        // Hexadecimal is a bit pattern: colours with a high byte come back.
        {u"$FFFFFFFF", -1},
        {u"0xFF000005", static_cast<std::int32_t>(0xFF000005u)},
        {u"2147483648", std::nullopt},
        {u"-2147483649", std::nullopt},
        {u"99999999999", std::nullopt},
        {u"$100000000", std::nullopt},
        {u"abc", std::nullopt},
        {u"yes", std::nullopt},
        {u"", std::nullopt},
        {u"-", std::nullopt},
        {u"$", std::nullopt},
        {u"0x", std::nullopt},
        {u"-$14", std::nullopt},
        {u"1.5", std::nullopt},
        {u"1 2", std::nullopt},
        {u"12abc", std::nullopt},
        {u"0x1G", std::nullopt},
        {u"\uFF11", std::nullopt}, // full-width digit one
    };
    for (const auto& c : cases) {
        // Each unit is cut down to one char, which is good enough for a label in the failure
        // message; the parser gets the full text.
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        EXPECT_EQ(ParseIniInteger(c.text), c.expected);
    }
}

TEST(IniFileValueForms, ReadFallsBackToTheDefaultForAnythingElse)
{
    const TIniFile ini = TIniFile::FromBytes("[A]\r\nhex=0x14\r\ndollar=$14\r\nword=abc\r\n"
                                             "big=99999999999\r\ntwo=2\r\nzero=0\r\nyes=yes\r\n"
                                             "minus=-1\r\nempty=\r\n");
    // A flag is read as an integer, with any number but 0 counting as true, so "yes" is no flag
    // and gives the default. The two flag columns differ exactly in the rows where the default is
    // used, such as "big", which does not fit 32 bits.
    const struct {
        const char16_t* key;
        std::int32_t integer; // read with default 16
        bool flagIfTrue;      // read with default true
        bool flagIfFalse;     // read with default false
    } cases[] = {
        {u"hex", 20, true, true},      {u"dollar", 20, true, true}, {u"word", 16, true, false},
        {u"big", 16, true, false},     {u"two", 2, true, true},     {u"zero", 0, false, false},
        {u"yes", 16, true, false},     {u"minus", -1, true, true},  {u"empty", 16, true, false},
        {u"missing", 16, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
        EXPECT_EQ(ini.ReadInteger(u"A", c.key, 16), c.integer);
        EXPECT_EQ(ini.ReadBool(u"A", c.key, true), c.flagIfTrue);
        EXPECT_EQ(ini.ReadBool(u"A", c.key, false), c.flagIfFalse);
    }
    EXPECT_EQ(ini.ReadString(u"A", u"word", u"x"), u"abc");
    EXPECT_EQ(ini.ReadString(u"A", u"missing", u"x"), u"x");
}

TEST(IniFileWriting, UntouchedContentComesBackByteForByte)
{
    // Holds what a parser would be tempted to tidy up: a stray line before any section, spaces
    // around a key and its value, and bytes that do not form proper text. They have to survive
    // because untouched lines keep their original bytes.
    const std::string cp932 = "; settings\r\nstray line\r\n[Generic]\r\n  Justify = 1 \r\n"
                              "bad\xFF\xFE bytes\r\n\r\n[Font]\r\nFontName=\x82\x6c\x82\x72 "
                              "\x96\xbe\x92\xa9\r\n";
    const std::string files[] = {
        cp932,
        "\xEF\xBB\xBF[Generic]\r\nJustify=1\r\n; \xE3\x81\x82\r\n[X]\r\ny=\xE3\x81\x82\r\n",
        Utf16Bytes(u"[Generic]\r\nJustify=1\r\n; あ\r\n\r\n[X]\r\ny=\u010A\r\n", true),
        Utf16Bytes(u"[Generic]\r\nJustify=1\r\n[X]\r\ny=あ\r\n", false),
    };
    for (const std::string& bytes : files) {
        SCOPED_TRACE(bytes);
        TIniFile ini = TIniFile::FromBytes(bytes);
        EXPECT_EQ(ini.ToBytes(), bytes);
        // Writing the value a line already holds leaves the line as it was.
        ini.WriteBool(u"generic", u"justify", true);
        EXPECT_EQ(ini.ToBytes(), bytes);
    }
}

TEST(IniFileWriting, ChangesGoInPlaceAndNewKeysAfterTheirSection)
{
    TIniFile ini = TIniFile::FromBytes("; kept\r\nbefore=1\r\n[generic]\r\nJustify=1\r\n"
                                       "Unknown=x\r\n\r\n; about the font\r\n[Font]\r\n"
                                       "size = 12\r\n");
    // Changes the line where it stands. The header stays "[generic]", since the spelling in the
    // file wins over the one in the call.
    ini.WriteBool(u"Generic", u"Justify", false);
    // A new key goes after the last entry of its section, here behind "Unknown=x". The blank line
    // and the comment that leads into [Font] stay below it.
    ini.WriteBool(u"Generic", u"SavePos", true);
    // "size = 12" becomes "size=20": the key keeps its own spelling, but the spaces around the
    // equals sign are lost because the line is written anew.
    ini.WriteInteger(u"Font", u"Size", 20);
    // The section does not exist yet, so it is added at the end after a blank line. The second key
    // then joins it in the order of the calls.
    ini.WriteInteger(u"Window", u"Top", -3);
    ini.WriteInteger(u"Window", u"Left", 7);
    EXPECT_EQ(ini.ToBytes(), "; kept\r\nbefore=1\r\n[generic]\r\nJustify=0\r\nUnknown=x\r\n"
                             "SavePos=1\r\n\r\n; about the font\r\n[Font]\r\nsize=20\r\n\r\n"
                             "[Window]\r\nTop=-3\r\nLeft=7\r\n");
}

TEST(IniFileWriting, EmptySectionTakesItsFirstKeyUnderTheHeader)
{
    TIniFile ini = TIniFile::FromBytes("[A]\r\n\r\n[B]\r\nk=1\r\n");
    // With no entry to go after, the key is placed right under the header and above the blank
    // line, and not next to [B].
    ini.WriteString(u"a", u"new", u"v");
    EXPECT_EQ(ini.ToBytes(), "[A]\r\nnew=v\r\n\r\n[B]\r\nk=1\r\n");
}

TEST(IniFileWriting, FileFromNothingIsCodePage932WithCrLf)
{
    TIniFile ini;
    ini.WriteString(u"Font", u"FontName", u"ＭＳ 明朝");
    ini.WriteInteger(u"Font", u"Size", 16);
    // The blank line comes between sections only; the first section of a new file starts at the
    // very first byte.
    ini.WriteBool(u"History", u"FILE1", true);
    EXPECT_EQ(ini.Encoding(), TIniEncoding::Cp932);
    EXPECT_EQ(ini.ToBytes(), "[Font]\r\nFontName=\x82\x6c\x82\x72 \x96\xbe\x92\xa9\r\nSize=16\r\n"
                             "\r\n[History]\r\nFILE1=1\r\n");
}

TEST(IniFileWriting, MarkedFilesAreWrittenBackInTheirEncoding)
{
    TIniFile le = TIniFile::FromBytes(Utf16Bytes(u"[A]\r\nk=1\r\n", true));
    le.WriteString(u"A", u"k", u"あ");
    // Lines added by the class itself, the blank one and the header included, have to be in UTF-16
    // as well, or the units after them would be out of step.
    le.WriteString(u"B", u"j", u"2");
    EXPECT_EQ(le.ToBytes(), Utf16Bytes(u"[A]\r\nk=あ\r\n\r\n[B]\r\nj=2\r\n", true));

    TIniFile be = TIniFile::FromBytes(Utf16Bytes(u"[A]\r\n", false));
    be.WriteString(u"A", u"k", u"あ");
    EXPECT_EQ(be.ToBytes(), Utf16Bytes(u"[A]\r\nk=あ\r\n", false));

    TIniFile u8 = TIniFile::FromBytes("\xEF\xBB\xBF[A]\r\n");
    // é has no place in code page 932, but this file is UTF-8 already, so the encoding need not
    // change.
    u8.WriteString(u"A", u"k", u"é");
    EXPECT_EQ(u8.ToBytes(), "\xEF\xBB\xBF[A]\r\nk=\xC3\xA9\r\n");
}

TEST(IniFileWriting, TextOutsideCodePage932TurnsTheFileIntoUtf8)
{
    TIniFile ini = TIniFile::FromBytes("[A]\r\nname=\x82\xa0\r\n");
    // The é cannot be written in code page 932, so the whole file changes over and not just the
    // new line: あ goes from 82 A0 to E3 81 82.
    ASSERT_TRUE(ini.WriteString(u"History", u"FILE1", u"/home/u/café.txt"));
    EXPECT_EQ(ini.Encoding(), TIniEncoding::Utf8Bom);
    const std::string bytes = ini.ToBytes();
    // The mark is needed, since without it the next reader would take the UTF-8 bytes for code
    // page 932.
    EXPECT_EQ(bytes, "\xEF\xBB\xBF[A]\r\nname=\xE3\x81\x82\r\n\r\n[History]\r\n"
                     "FILE1=/home/u/caf\xC3\xA9.txt\r\n");
    const TIniFile back = TIniFile::FromBytes(bytes);
    EXPECT_EQ(back.ReadValue(u"A", u"name"), u"あ");
    EXPECT_EQ(back.ReadValue(u"History", u"FILE1"), u"/home/u/café.txt");
}

TEST(IniFileWriting, TextThatCannotStayOnOneLineIsRefused)
{
    const std::string bytes = "[A]\r\nk=1\r\n";
    // Each text would be read back as something else. A line break splits the entry, '=' in the
    // key moves the point where the value begins, ';' makes the line a comment, and "[k]" could
    // pass for a header. A key that is empty after trimming could not be found again.
    const struct {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    } cases[] = {
        {u"A", u"k", u"two\nlines"}, {u"A", u"k", u"cr\r"}, {u"A\n", u"k", u"v"},
        {u"A", u"k\r\nx", u"v"},     {u"A", u"", u"v"},     {u"A", u"  ", u"v"},
        {u"A", u"a=b", u"v"},        {u"A", u";k", u"v"},   {u"A", u"[k]", u"v"},
    };
    for (const auto& c : cases) {
        TIniFile ini = TIniFile::FromBytes(bytes);
        EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value));
        // A refusal must come before any change, so that not even a new section or half a line is
        // left behind.
        EXPECT_EQ(ini.ToBytes(), bytes);
    }
}

TEST(IniFileWriting, LineEndsBecomeCrLfAndBlankRunsShrinkToOneLine)
{
    // In the second row "[A]\n" is followed by "\n", "\r\n" and "\r", three empty lines with
    // different ends, and one remains. Of a run the first line is kept as it is, so in the third
    // row the two spaces stay and the tab goes.
    const struct {
        const char* what;
        std::string in;
        std::string out;
    } cases[] = {
        {"LF and lone CR", "[A]\nk=1\rj=2", "[A]\r\nk=1\r\nj=2\r\n"},
        {"runs of empty lines", "\n\n\n[A]\n\n\r\n\rk=1\n\n\n", "\r\n[A]\r\n\r\nk=1\r\n\r\n"},
        {"white space counts as blank, the first of a run stays", "[A]\r\n  \r\n\t\r\n\r\nk=1",
         "[A]\r\n  \r\nk=1\r\n"},
        {"comments are not blank", ";\n;\n\n;\n", ";\r\n;\r\n\r\n;\r\n"},
        {"only line ends", std::string(100000, '\n'), "\r\n"},
        {"UTF-16", Utf16Bytes(u"[A]\n\n\nk=1\n", true), Utf16Bytes(u"[A]\r\n\r\nk=1\r\n", true)},
        // The line end after the odd byte must stay on a unit boundary.
        {"UTF-16 cut short in a unit", Utf16Bytes(u"[A]\nk=1", true) + "A",
         Utf16Bytes(u"[A]\r\nk=1\uFFFD\r\n", true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TIniFile ini = TIniFile::FromBytes(c.in);
        EXPECT_EQ(ini.ToBytes(), c.out);
        // Written once more, nothing changes.
        EXPECT_EQ(TIniFile::FromBytes(ini.ToBytes()).ToBytes(), c.out);
    }
    // A new section after a blank run gets no second blank line.
    TIniFile ini = TIniFile::FromBytes("[A]\nk=1\n\n\n");
    ini.WriteString(u"B", u"j", u"2");
    EXPECT_EQ(ini.ToBytes(), "[A]\r\nk=1\r\n\r\n[B]\r\nj=2\r\n");
}

TEST(IniFileWriting, WrittenNamesAndValuesReadBackAfterARewrite)
{
    TIniFile ini = TIniFile::FromBytes("[A]\r\nk=1\r\n");
    // Names and values are trimmed on writing just as on reading. " A " therefore finds the
    // existing [A] and replaces its k, where an untrimmed name would add a second section.
    ASSERT_TRUE(ini.WriteString(u" A ", u" k ", u" 2 "));
    ASSERT_TRUE(ini.WriteString(u" New ", u"\tx", u"v w "));
    EXPECT_EQ(ini.ToBytes(), "[A]\r\nk=2\r\n\r\n[New]\r\nx=v w\r\n");
    const TIniFile back = TIniFile::FromBytes(ini.ToBytes());
    // The changed object and the one read from its bytes must give the same answers. The cast is
    // needed because a braced list must have a single type, and &back points to a const object.
    for (const TIniFile* f : {static_cast<const TIniFile*>(&ini), &back}) {
        EXPECT_EQ(f->ReadValue(u"a", u"K"), u"2");
        EXPECT_EQ(f->ReadValue(u"new", u"X"), u"v w");
    }
}

TEST(IniFileReading, NamesAreListedOnceInFileOrder)
{
    const TIniFile ini = TIniFile::FromBytes("x=0\r\n[B]\r\nk=1\r\nK=2\r\n[a]\r\nz=1\r\n[b]\r\n"
                                             "j=3\r\n;c=4\r\n[A]\r\ny=5\r\n");
    // [b] and [A] continue sections seen before, and a name is listed in its first spelling. The
    // entry ahead of [B] belongs to no section and adds no name.
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::u16string>{u"B", u"a"}));
    // Collected from both [B] and [b]. "K" is a repeat of "k", and the ";c" line is a comment.
    EXPECT_EQ(ini.KeyNames(u"b"), (std::vector<std::u16string>{u"k", u"j"}));
    EXPECT_EQ(ini.KeyNames(u"A"), (std::vector<std::u16string>{u"z", u"y"}));
    EXPECT_TRUE(ini.KeyNames(u"none").empty());
}

// Hundreds of thousands of sections and keys: seconds when the work grows
// with the file, many minutes when every look-up walks it.
TEST(IniFileScale, ManySectionsAndKeysAreReadAndWrittenInOnePass)
{
    constexpr int kSections = 200000;
    std::string bytes;
    for (int i = 0; i < kSections; ++i)
        bytes += "[S" + std::to_string(i) + "]\r\nk=" + std::to_string(i) + "\r\n";
    // Repeats every section in lower case, so each look-up has to merge two places that lie far
    // apart. The value "dup" is no integer: if the later k won, the read below would give its
    // default of -1 instead of i.
    for (int i = 0; i < kSections; ++i)
        bytes += "[s" + std::to_string(i) + "]\r\nk=dup\r\nextra" + std::to_string(i) + "=x\r\n";

    TIniFile ini = TIniFile::FromBytes(bytes);
    EXPECT_EQ(ini.SectionNames().size(), static_cast<std::size_t>(kSections));
    for (int i = 0; i < kSections; ++i) {
        const std::u16string section = u"s" + U16(std::to_string(i));
        // ASSERT ends the test at the first wrong value, which spares the log up to 200000
        // failures.
        ASSERT_EQ(ini.ReadInteger(section, u"K", -1), i);
        // Reads and writes alternate on purpose. Whatever makes look-ups fast has to stay correct
        // after each insertion without being built again from the whole file.
        ini.WriteInteger(section, u"new", i);
    }
    ini.WriteString(u"last", u"k", u"v");

    const TIniFile back = TIniFile::FromBytes(ini.ToBytes());
    // Samples both ends and the middle: 0, 1, 100000 and 199999.
    for (int i : {0, 1, kSections / 2, kSections - 1}) {
        const std::u16string section = u"S" + U16(std::to_string(i));
        EXPECT_EQ(back.ReadInteger(section, u"k", -1), i);
        EXPECT_EQ(back.ReadInteger(section, u"new", -1), i);
        EXPECT_EQ(back.ReadValue(section, u"extra" + U16(std::to_string(i))), u"x");
        // "new" comes last because it was added after the final entry of the repeated section, not
        // at the end of the first block.
        EXPECT_EQ(back.KeyNames(section),
                  (std::vector<std::u16string>{u"k", u"extra" + U16(std::to_string(i)), u"new"}));
    }
    EXPECT_EQ(back.ReadValue(u"last", u"k"), u"v");
}

class IniFileOnDiskTest : public ::testing::Test {
protected:
    static std::string ReadAll(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Has to be declared before dir_, which is initialised from it.
    TempFolder folder_;
    fs::path dir_{folder_.path()};
};

TEST_F(IniFileOnDiskTest, LoadTellsMissingFromUnreadable)
{
    // Starts with content, so that the check after the first Load can show that a missing file
    // empties the object and does not leave old values in it.
    TIniFile ini = TIniFile::FromBytes("[A]\r\nk=1\r\n");
    EXPECT_EQ(ini.Load((dir_ / "absent.ini").string()), TIniFile::LoadStatus::Missing);
    EXPECT_FALSE(ini.SectionExists(u"A"));

    std::string error;
    // A folder exists but cannot be read as a file, so it must count as Failed with a message and
    // not as Missing.
    EXPECT_EQ(ini.Load(dir_.string(), &error), TIniFile::LoadStatus::Failed);
    EXPECT_FALSE(error.empty());

    const fs::path huge = dir_ / "huge.ini";
    std::ofstream(huge, std::ios::binary) << "[A]\r\n";
    // Stretches the file to 64 MiB with zero bytes. It begins as a valid file, so its size is what
    // Load has to object to.
    fs::resize_file(huge, 64 * 1024 * 1024);
    EXPECT_EQ(ini.Load(huge.string()), TIniFile::LoadStatus::Failed);
}

TEST_F(IniFileOnDiskTest, SavedFileLoadsBackWithItsEncoding)
{
    const fs::path path = dir_ / "orvelview.ini";
    const std::string original = Utf16Bytes(u"[A]\r\nk=あ\r\n", true);
    std::ofstream(path, std::ios::binary) << original;

    TIniFile ini;
    ASSERT_EQ(ini.Load(path.string()), TIniFile::LoadStatus::Read);
    EXPECT_EQ(ini.Encoding(), TIniEncoding::Utf16LeBom);
    ini.WriteInteger(u"A", u"n", 5);
    std::string error;
    ASSERT_TRUE(ini.Save(path.string(), &error)) << error;
    // The object began as code page 932 and took over UTF-16 from the file; both the old line and
    // the new one must be saved that way.
    EXPECT_EQ(ReadAll(path), Utf16Bytes(u"[A]\r\nk=あ\r\nn=5\r\n", true));
}

TEST_F(IniFileOnDiskTest, FileOfLineEndsIsWrittenBackSmall)
{
    // At the reading limit, all line feeds: rewritten with doubled line ends it
    // could not be read again.
    const fs::path path = dir_ / "orvelview.ini";
    // Exactly the limit, which Load still accepts. The whole file is one run of blank lines and
    // shrinks to a single CR LF.
    std::ofstream(path, std::ios::binary) << std::string(TIniFile::kMaxFileSize, '\n');
    TIniFile ini;
    ASSERT_EQ(ini.Load(path.string()), TIniFile::LoadStatus::Read);
    ini.WriteInteger(u"Font", u"Size", 20);
    std::string error;
    ASSERT_TRUE(ini.Save(path.string(), &error)) << error;
    // The one blank line left over also serves as the gap before the new section.
    EXPECT_EQ(ReadAll(path), "\r\n[Font]\r\nSize=20\r\n");
}

TEST_F(IniFileOnDiskTest, ContentTooLargeToReadBackIsNotWritten)
{
    // Short lines under the limit grow past it when their line ends become CR LF.
    const fs::path path = dir_ / "orvelview.ini";
    std::string lines;
    lines.reserve(TIniFile::kMaxFileSize);
    // Stops when another two bytes would not fit, so the size ends at the limit or one byte below
    // it. Every "x\n" grows from two bytes to three when written, about half as much again, and as
    // the lines are not blank nothing shrinks to make up for it.
    while (lines.size() + 2 <= TIniFile::kMaxFileSize)
        lines += "x\n";
    std::ofstream(path, std::ios::binary) << lines;
    TIniFile ini;
    ASSERT_EQ(ini.Load(path.string()), TIniFile::LoadStatus::Read);
    ini.WriteInteger(u"Font", u"Size", 20);
    std::string error;
    // Load accepts the file and Save refuses it, so the size has to be measured on the bytes about
    // to be written.
    EXPECT_FALSE(ini.Save(path.string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadAll(path), lines);
    // One entry means that the refused save left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

} // namespace
