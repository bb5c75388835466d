/*
 * Tests how Shift_JIS codes are sorted into class bytes and kanji, which UTF-16 characters count
 * as space, and how the kinsoku table turns into strings and back. The table tests that change
 * anything work on copies of kDefaultKinsokuTable, where a bool picks the set: true for characters
 * barred from the top of a line, false for the other one. Both sets share one byte per character,
 * so setting one must leave the other alone.
 */
#include "document/char_classes.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

TEST(CharClasses, ClassBytesOfSampleCodes)
{
    TCharClasses classes;
    struct Case {
        std::uint16_t code;
        std::uint8_t cls;
    } cases[] = {
        {0x8140, 0x00}, {0x0020, 0x00}, {0x0041, 0x04}, {0x8260, 0x00}, {0x002D, 0x0D},
        {0x00B0, 0x00}, {0x82C1, 0x08}, {0x82C2, 0x00}, {0x0030, 0x00}, {0x00A5, 0x05},
        {0x8141, 0x09}, {0x8175, 0x0A}, {0x818D, 0x01}, {0x8396, 0x08}, {0x839F, 0x00},
        {0x889F, 0x00}, {0x001F, 0x00}, {0x007A, 0x04}, {0x007B, 0x02},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classes.check_attr(c.code), c.cls) << std::hex << c.code;
}

// Several rows sit on the edge of a range: 0xEEEC is in and 0xEEED out, 0x8395 out and 0x8396 in.
TEST(CharClasses, KanjiTest)
{
    struct Case {
        std::uint16_t code;
        bool kanji;
    } cases[] = {
        {0x8158, true}, {0x8396, true},  {0x815A, false}, {0x8395, false}, {0x8890, true},
        {0x8157, true}, {0x8159, true},  {0x8740, true},  {0x87FC, true},  {0x888F, false},
        {0xEEEC, true}, {0xEEED, false}, {0xF040, true},  {0xFCFC, true},  {0x0041, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsKanjiSjis(c.code), c.kanji) << std::hex << c.code;
}

TEST(CharClasses, WhiteSpace)
{
    for (char16_t c : {u'\t', u'\n', u'\r', u' ', char16_t(0x85), char16_t(0xA0), u'\u3000',
                       u'\u2003', u'\u2028', u'\u2029', u'\u1680', u'\u205F'})
        EXPECT_TRUE(IsSpaceChar(c)) << std::hex << int(c);
    for (char16_t c :
         {u'a', char16_t(0x08), char16_t(0x1F), u'\u200B', u'\u00AD', u'\uFEFF', u'漢'})
        EXPECT_FALSE(IsSpaceChar(c)) << std::hex << int(c);
}

TEST(CharClasses, SjisCodeOfConvertedCharacter)
{
    EXPECT_EQ(CharToSjisCode(""), 0);
    EXPECT_EQ(CharToSjisCode("a"), 0x61);
    EXPECT_EQ(CharToSjisCode("ab"), 0x6162); // no lead-byte test
    EXPECT_EQ(CharToSjisCode("\x88\x9f"), 0x889F);
}

TEST(KinsokuTable, DefaultSetsAsStrings)
{
    EXPECT_EQ(U8(GetProhibitString(true, kDefaultKinsokuTable)),
              "、。，．・：；？！゛゜ヽヾゝゞ々ー‐’”）〕］｝〉》」』】″");
    EXPECT_EQ(U8(GetProhibitString(false, kDefaultKinsokuTable)), "‘“（〔［｛〈《「『【");
    TKinsokuTable none{};
    EXPECT_EQ(GetProhibitString(true, none), u"");
}

TEST(KinsokuTable, SettingBitsFromAString)
{
    TKinsokuTable tbl = kDefaultKinsokuTable;
    // An empty string clears the line-top bit in every entry and touches no other bit.
    SetProhibitTable(u"", true, tbl);
    for (std::size_t i = 0; i < tbl.size(); ++i)
        EXPECT_EQ(tbl[i], kDefaultKinsokuTable[i] & ~CLS_LINETOP) << i;

    SetProhibitTable(U16("、、abc「"), true, tbl);
    for (std::size_t i = 0; i < tbl.size(); ++i) {
        // The index here is the code less 0x8140, so 0x8175 gives 0x35. The doubled 、 has the same
        // effect as a single one, and the letters abc set nothing.
        bool expected = i == 0x01 || i == 0x35; // 0x8141 、 and 0x8175 「
        EXPECT_EQ((tbl[i] & CLS_LINETOP) != 0, expected) << i;
        EXPECT_EQ(tbl[i] & ~CLS_LINETOP, kDefaultKinsokuTable[i] & ~CLS_LINETOP) << i;
    }
}

TEST(KinsokuTable, StringsRoundTrip)
{
    TKinsokuTable tbl = kDefaultKinsokuTable;
    SetProhibitTable(GetProhibitString(true, tbl), true, tbl);
    // Written back after the first set, so the table comes out equal only if neither call disturbs
    // the other's bit.
    SetProhibitTable(GetProhibitString(false, tbl), false, tbl);
    EXPECT_EQ(tbl, kDefaultKinsokuTable);

    // Order and repetition of the input do not matter; only row-1 characters count.
    SetProhibitTable(U16("」「」漢A"), false, tbl);
    EXPECT_EQ(U8(GetProhibitString(false, tbl)), "「」");
}

} // namespace
