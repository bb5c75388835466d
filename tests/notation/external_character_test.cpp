/*
 * Checks how the bodies of external character references turn into text, and how doubled
 * repetition marks and accent groups are found and composed. Hand-written tables come first, then
 * very long generated inputs, a published code table and a directory of real texts. Expected
 * values are mostly UTF-8 literals that pass through U16 on the way in, while results come back
 * through U8, Hex, KindName and CodeName so that a failure prints something readable. The corpus
 * tests hand a lambda to ForEachCorpusLine, gather counters by reference and compare them with
 * fixed totals once the files are read. Tests that need outside data skip when it is absent.
 */
#include "notation/external_character.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "document/line_reader.h"
#include "platform/byte_stream.h"
#include "platform/utf.h"

namespace {

using Kind = ExternalCharacterKind;
using Code = ExternalCharacterCode;

std::u16string U16(std::string_view utf8)
{
    return Utf8ToUtf16(utf8);
}

std::string U8(std::u16string_view s)
{
    return Utf16ToUtf8(s);
}

// Works on code units, not characters, so U+2000B prints as "D840 DC0B ". Four digits, a blank and
// the terminator take 6 of the 8 bytes in the buffer.
std::string Hex(std::u16string_view s)
{
    std::string r;
    char buf[8];
    for (char16_t c : s) {
        std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
        r += buf;
    }
    return r;
}

// Appends instead of assigning, so a caller can build a base letter and its combining mark in one
// string. For U+20089 the high half is 0xD800 + (0x10089 >> 10) = 0xD840 and the low half is
// 0xDC00 + 0x89 = 0xDC89. The low half needs no subtraction because 0x10000 has none of the ten
// low bits set.
void AppendUtf16(std::uint32_t v, std::u16string& out)
{
    if (v <= 0xFFFF) {
        out.push_back(static_cast<char16_t>(v));
    } else {
        out.push_back(static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
}

std::u16string Repeat(std::u16string_view unit, std::size_t count)
{
    std::u16string s;
    // Reserving the full size first avoids repeated reallocation for the bodies of about a million
    // units built below.
    s.reserve(unit.size() * count);
    for (std::size_t k = 0; k < count; ++k)
        s += unit;
    return s;
}

// The switch has no default label, so a compiler can warn when an enumerator is added without a
// name here.
const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::kResolved:
        return "resolved";
    case Kind::kDescriptionOnly:
        return "description only";
    case Kind::kUnresolvable:
        return "unresolvable";
    }
    return "?";
}

// These names and those of KindName also form the keys of the corpus counts, such as "resolved,
// level 3". Rewording one means changing the expected keys too, or the lookup there finds zero.
const char* CodeName(Code code)
{
    switch (code) {
    case Code::kNone:
        return "none";
    case Code::kLevel3:
        return "level 3";
    case Code::kLevel4:
        return "level 4";
    case Code::kPlaneRowCell:
        return "plane-row-cell";
    case Code::kUnicode:
        return "U+";
    }
    return "?";
}

// One expected result. The text is UTF-16 and stays empty where no character is expected;
// description and location are UTF-8, and empty means the field is absent.
struct ResolveCase {
    const char* body;
    Kind kind;
    Code code;
    const char16_t* text;
    const char* description;
    const char* location;
    bool isKanji;
};

void ExpectResolves(const ResolveCase& c)
{
    SCOPED_TRACE(c.body);
    const ExternalCharacter r = ResolveExternalCharacter(U16(c.body));
    // One side is wrapped in std::string so that the names are compared by content; two plain char
    // pointers would be compared by address.
    EXPECT_EQ(KindName(r.kind), std::string(KindName(c.kind)));
    EXPECT_EQ(CodeName(r.code), std::string(CodeName(c.code)));
    // Comparing hex digits shows differences that glyphs hide, such as a letter followed by a
    // combining mark.
    EXPECT_EQ(Hex(r.text), Hex(c.text));
    EXPECT_EQ(U8(r.description), c.description);
    EXPECT_EQ(U8(r.location), c.location);
    EXPECT_EQ(r.isKanji, c.isKanji);
}

TEST(ExternalCharacter, EveryCodeSpellingResolvesToItsCharacter)
{
    // The description is expected exactly as written, quotes included, with code and location cut
    // away. For 「人がしら／二／心」、U+2B779、序言-3 that leaves the quoted part as description and 序言-3 as
    // location, while the code itself shows up only in text and code.
    const ResolveCase cases[] = {
        {"「特のへん＋廴＋聿」、第3水準1-87-71", Kind::kResolved, Code::kLevel3, u"\u728D",
         "「特のへん＋廴＋聿」", "", true},
        {"「てへん＋丑」、第4水準2-12-93", Kind::kResolved, Code::kLevel4, u"\u626D",
         "「てへん＋丑」", "", true},
        // The 、 after the description left out.
        {"「てへん＋丑」第4水準2-12-93", Kind::kResolved, Code::kLevel4, u"\u626D",
         "「てへん＋丑」", "", true},
        {"「口＋世」、第3水準1-14-2", Kind::kResolved, Code::kLevel3, u"\U0002000B", "「口＋世」",
         "", true},
        {"「丿＋丶」、第4水準2-1-1", Kind::kResolved, Code::kLevel4, u"\U00020089", "「丿＋丶」",
         "", true},
        {"濁点付き片仮名ワ、1-7-82", Kind::kResolved, Code::kPlaneRowCell, u"\u30F7",
         "濁点付き片仮名ワ", "", false},
        {"二の字点、面区点番号1-2-22", Kind::kResolved, Code::kPlaneRowCell, u"\u303B", "二の字点",
         "", true},
        {"ローマ数字1、1-13-21", Kind::kResolved, Code::kPlaneRowCell, u"\u2160", "ローマ数字1", "",
         false},
        // A bare code is a kanji when its character is one.
        {"「木＋共」、1-85-65", Kind::kResolved, Code::kPlaneRowCell, u"\u6831", "「木＋共」", "",
         true},
        {"栱、1-85-65", Kind::kResolved, Code::kPlaneRowCell, u"\u6831", "栱", "", true},
        // Base letter and combining mark stay one unit string.
        {"半濁点付き平仮名か、1-4-87", Kind::kResolved, Code::kPlaneRowCell, u"\u304B\u309A",
         "半濁点付き平仮名か", "", false},
        {"「人がしら／二／心」、U+2B779、表紙", Kind::kResolved, Code::kUnicode, u"\U0002B779",
         "「人がしら／二／心」", "表紙", true},
        {"「人がしら／二／心」、U+2B779、序言-3", Kind::kResolved, Code::kUnicode, u"\U0002B779",
         "「人がしら／二／心」", "序言-3", true},
        {"丸印、U+329E、36-10", Kind::kResolved, Code::kUnicode, u"\u329E", "丸印", "36-10", false},
        {"「女＋（而／大）」、U+5A86、7巻-16-下-14", Kind::kResolved, Code::kUnicode, u"\u5A86",
         "「女＋（而／大）」", "7巻-16-下-14", true},
        {"「足へん＋闌」、U+8E9D、117-下-15", Kind::kResolved, Code::kUnicode, u"\u8E9D",
         "「足へん＋闌」", "117-下-15", true},
        // U+ wins over a plane-row-cell code that names another character.
        {"「くさかんむり／間」、U+8573、第4水準2-86-80", Kind::kResolved, Code::kUnicode, u"\u8573",
         "「くさかんむり／間」", "", true},
        {"「くさかんむり／間」、第4水準2-86-80、U+8573", Kind::kResolved, Code::kUnicode, u"\u8573",
         "「くさかんむり／間」", "", true},
        // ... unless it names nothing.
        {"「くさかんむり／間」、U+D800、第4水準2-86-80", Kind::kResolved, Code::kLevel4, u"\u8551",
         "「くさかんむり／間」", "", true},
        // Empty fields and repeated codes.
        {"「袞」の「口」に代えて「厶」、U+886E、、59-14", Kind::kResolved, Code::kUnicode,
         u"\u886E", "「袞」の「口」に代えて「厶」", "59-14", true},
        {"「木＋罅のつくり」、U+3BC9、U+3BC9、7巻-130-上-2", Kind::kResolved, Code::kUnicode,
         u"\u3BC9", "「木＋罅のつくり」", "7巻-130-上-2", true},
        {"「車＋盾」、U+8F34", Kind::kResolved, Code::kUnicode, u"\u8F34", "「車＋盾」", "", true},
        // Notes before the location do not hide it.
        {"「竹かんむり／擂」、「籀」の本字、U+7C52、8巻-91-上-7", Kind::kResolved, Code::kUnicode,
         u"\u7C52", "「竹かんむり／擂」", "8巻-91-上-7", true},
        {"「※」は「言＋黨」、第4水準2-88-84、21-7", Kind::kResolved, Code::kLevel4, u"\u8B9C",
         "「※」は「言＋黨」", "21-7", true},
        // Lenient spellings: full-width digits, hyphens and hex, lower case,
        // blanks around fields.
        {"「特のへん＋廴＋聿」、第３水準１－８７－７１", Kind::kResolved, Code::kLevel3, u"\u728D",
         "「特のへん＋廴＋聿」", "", true},
        {"濁点付き片仮名ワ、１‐７‐８２", Kind::kResolved, Code::kPlaneRowCell, u"\u30F7",
         "濁点付き片仮名ワ", "", false},
        {"「人がしら／二／心」、u+2b779", Kind::kResolved, Code::kUnicode, u"\U0002B779",
         "「人がしら／二／心」", "", true},
        {"「人がしら／二／心」、Ｕ＋２Ｂ７７９", Kind::kResolved, Code::kUnicode, u"\U0002B779",
         "「人がしら／二／心」", "", true},
        {"　丸印 、 U+329E　、 36-10 ", Kind::kResolved, Code::kUnicode, u"\u329E", "丸印", "36-10",
         false},
        {"「特のへん＋廴＋聿」、第3水準　1-87-71", Kind::kResolved, Code::kLevel3, u"\u728D",
         "「特のへん＋廴＋聿」", "", true},
        {"「特のへん＋廴＋聿」、第3水準01-087-071", Kind::kResolved, Code::kLevel3, u"\u728D",
         "「特のへん＋廴＋聿」", "", true},
        // No description: the body starts with its code.
        {"U+4E00", Kind::kResolved, Code::kUnicode, u"\u4E00", "", "", true},
        {"1-7-82、12-3", Kind::kResolved, Code::kPlaneRowCell, u"\u30F7", "", "12-3", false},
        // A level written with the plane of the other level: the plane decides.
        {"「てへん＋丑」、第3水準2-12-93", Kind::kResolved, Code::kLevel3, u"\u626D",
         "「てへん＋丑」", "", true},
    };
    for (const ResolveCase& c : cases)
        ExpectResolves(c);
}

TEST(ExternalCharacter, BodiesWithoutCodeAreDescriptionsWithTheirLocation)
{
    // With no character to judge by, isKanji is expected from the description alone: true where 「」
    // encloses the whole name, as in 「纒のつくり＋おおざと」, and false for plain words such as 感嘆符三つ.
    const ResolveCase cases[] = {
        {"「にんべん＋鐶のつくり」、3-下-27", Kind::kDescriptionOnly, Code::kNone, u"",
         "「にんべん＋鐶のつくり」", "3-下-27", true},
        {"濁点付き小書き平仮名つ、25-10", Kind::kDescriptionOnly, Code::kNone, u"",
         "濁点付き小書き平仮名つ", "25-10", false},
        {"変体仮名え、8巻-138-上-4", Kind::kDescriptionOnly, Code::kNone, u"", "変体仮名え",
         "8巻-138-上-4", false},
        {"感嘆符三つ、626-10", Kind::kDescriptionOnly, Code::kNone, u"", "感嘆符三つ", "626-10",
         false},
        {"「（章＋夂／貢）／心」、66-上-14", Kind::kDescriptionOnly, Code::kNone, u"",
         "「（章＋夂／貢）／心」", "66-上-14", true},
        {"「纒のつくり＋おおざと」", Kind::kDescriptionOnly, Code::kNone, u"",
         "「纒のつくり＋おおざと」", "", true},
        // Quotes that do not enclose the whole name do not make a composition.
        {"「※」は半濁音符付きのラ", Kind::kDescriptionOnly, Code::kNone, u"",
         "「※」は半濁音符付きのラ", "", false},
        // Digits that are not three numbers are a location, not a code.
        {"丸印、36-10", Kind::kDescriptionOnly, Code::kNone, u"", "丸印", "36-10", false},
        {"丸印、1-2-3-4", Kind::kDescriptionOnly, Code::kNone, u"", "丸印", "1-2-3-4", false},
        {"丸印、1-2", Kind::kDescriptionOnly, Code::kNone, u"", "丸印", "1-2", false},
        {"第一章の飾り、12-3", Kind::kDescriptionOnly, Code::kNone, u"", "第一章の飾り", "12-3",
         false},
    };
    for (const ResolveCase& c : cases)
        ExpectResolves(c);
}

TEST(ExternalCharacter, CommasInsideQuotesOrNestedAnnotationsDoNotSplitFields)
{
    // The 、 that separates fields is the one outside quotes and brackets. In the row ending in
    // U+6A02 the first 、 belongs to the nested annotation, so 3-下-27 stays in the description and
    // does not become the outer location. In ［＃注、1-2-3］の字、1-7-82 the inner digits would otherwise
    // be taken for the code.
    const ResolveCase cases[] = {
        {"「女＋（「第－竹」の「コ」に代えて「ノ」）、「姉」の正字」、U+59CA、22-14",
         Kind::kResolved, Code::kUnicode, u"\u59CA",
         "「女＋（「第－竹」の「コ」に代えて「ノ」）、「姉」の正字」", "22-14", true},
        {"「木＋※［＃「にんべん＋鐶のつくり」、3-下-27］」、U+6A02", Kind::kResolved,
         Code::kUnicode, u"\u6A02", "「木＋※［＃「にんべん＋鐶のつくり」、3-下-27］」", "", true},
        {"［＃注、1-2-3］の字、1-7-82", Kind::kResolved, Code::kPlaneRowCell, u"\u30F7",
         "［＃注、1-2-3］の字", "", false},
        // A quote or bracket left open does not swallow the rest of the body.
        {"「※」は、「「工偏＋土」、168-13", Kind::kDescriptionOnly, Code::kNone, u"", "「※」は",
         "168-13", false},
        {"「言＋墟のつくり、第4水準2-88-74", Kind::kResolved, Code::kLevel4, u"\u8B43",
         "「言＋墟のつくり", "", true},
        {"「木＋罅、U+3BC9", Kind::kResolved, Code::kUnicode, u"\u3BC9", "「木＋罅", "", true},
        {"［＃注、U+3BC9", Kind::kResolved, Code::kUnicode, u"\u3BC9", "［＃注", "", true},
        {"「「木」、「罅」」、U+3BC9", Kind::kResolved, Code::kUnicode, u"\u3BC9",
         "「「木」、「罅」」", "", true},
        // Stray closing brackets change nothing.
        {"」］名、1-7-82", Kind::kResolved, Code::kPlaneRowCell, u"\u30F7", "」］名", "", false},
    };
    for (const ResolveCase& c : cases)
        ExpectResolves(c);
}

TEST(ExternalCharacter, CodesThatNameNoCharacterAreUnresolvable)
{
    // These bodies hold something that begins like a code and then fails: a cell past 94, a
    // missing number, a trailing letter, a surrogate, a noncharacter, a control character or a
    // value above U+10FFFF. The long digit runs catch wrapped arithmetic: keeping only the low 16
    // bits of U+FFFFFFFFFFFFFFFFFFFF4E00 would give a valid kanji. In the last row two surrogate
    // codes must not be joined into one character.
    const char* bodies[] = {
        "「特」、第3水準1-95-1",
        "「特」、第3水準1-0-5",
        "「特」、第3水準1-87-0",
        "「特」、第3水準1-87-95",
        "「特」、第3水準1-4-92", // reserved cell
        "「特」、第4水準2-2-1",  // a row plane 2 does not have
        "「特」、第4水準3-1-1",
        "名、0-1-1",
        "名、3-1-1",
        "「特」、第3水準1-87",
        "「特」、第3水準1--71",
        "「特」、第3水準1-87-71x",
        "「特」、第3水準",
        "「特」、第2水準99-99-99",
        "名、1-99999999999999999999-1",
        "名、U+",
        "名、U+D800",
        "名、U+DFFF",
        "名、U+DBFF",
        "名、U+FFFE",
        "名、U+FFFF",
        "名、U+1FFFF",
        "名、U+10FFFF",
        "名、U+FDD0",
        "名、U+FDEF",
        "名、U+110000",
        "名、U+0000",
        "名、U+001F",
        "名、U+0085",
        "名、U+4E00X",
        "名、U+00000000000000000000000000000000110000",
        "名、U+FFFFFFFFFFFFFFFFFFFF4E00",
        "名、U+D800、U+DFFF",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        const ExternalCharacter r = ResolveExternalCharacter(U16(body));
        EXPECT_EQ(KindName(r.kind), std::string("unresolvable"));
        EXPECT_TRUE(r.text.empty());
        // The code field still tells which spelling was tried, which separates a failed code from
        // a malformed body, where it is kNone.
        EXPECT_NE(r.code, Code::kNone);
    }
    // Leading zeros are no reason to refuse a code.
    EXPECT_EQ(ResolveExternalCharacter(u"名、U+00000000004E00").text, u"\u4E00");
    // Bodies with nothing to show are malformed.
    for (const char16_t* body : {u"", u"、", u"、、、", u"　", u"、36-10"}) {
        const ExternalCharacter r = ResolveExternalCharacter(body);
        EXPECT_EQ(r.kind, Kind::kUnresolvable) << U8(body);
        EXPECT_EQ(r.code, Code::kNone) << U8(body);
    }
    // A description spelt with a kanji level stays a kanji even when the code fails.
    EXPECT_TRUE(ResolveExternalCharacter(u"名、第3水準1-95-1").isKanji);
}

TEST(ExternalCharacter, HostileBodiesResolveInOnePass)
{
    // Nothing here measures time. With 2^20 units, a scan that started again at each unit would
    // need about 10^12 steps, so work that grows with the square of the length shows up as a test
    // that does not finish.
    constexpr std::size_t kUnits = 1 << 20;
    {
        // About a million empty fields precede the code; they must be passed over without becoming
        // a description.
        const ExternalCharacter r = ResolveExternalCharacter(Repeat(u"、", kUnits) + u"U+4E00");
        EXPECT_EQ(r.kind, Kind::kResolved);
        EXPECT_EQ(r.text, u"\u4E00");
        EXPECT_TRUE(r.description.empty());
    }
    {
        // None of these quotes is closed, so the 、 after them still has to separate fields, and
        // the quotes themselves become the description.
        const std::u16string open = Repeat(u"「", kUnits);
        const ExternalCharacter r = ResolveExternalCharacter(open + u"、U+4E00");
        EXPECT_EQ(r.kind, Kind::kResolved);
        EXPECT_EQ(r.description, open);
    }
    {
        // Here the quotes do close, so the code lies a million levels deep and belongs to the
        // description. A resolver that recursed once per quote would risk running out of stack.
        const std::u16string body = Repeat(u"「", kUnits) + u"、U+4E00" + Repeat(u"」", kUnits);
        const ExternalCharacter r = ResolveExternalCharacter(body);
        EXPECT_EQ(r.kind, Kind::kDescriptionOnly);
        EXPECT_EQ(r.description, body);
    }
    {
        const std::u16string body = Repeat(u"［", kUnits) + u"、U+4E00";
        EXPECT_EQ(ResolveExternalCharacter(body).text, u"\u4E00");
    }
    {
        // Stray closing brackets alternate with quotes that stay open, so neither kind may hide
        // the code at the end. The unit is two long, hence half the count.
        const std::u16string body = Repeat(u"］「", kUnits / 2) + u"、U+4E00";
        EXPECT_EQ(ResolveExternalCharacter(body).text, u"\u4E00");
    }
    {
        // 、U+4E00 is seven units long, so dividing by 7 gives 149796 repeats and a body of about
        // the same size as the others.
        const std::u16string body = u"名、" + Repeat(u"、U+4E00", kUnits / 7);
        EXPECT_EQ(ResolveExternalCharacter(body).text, u"\u4E00");
    }
    {
        // Leading zeros carry no value however many there are, so the row is still 7 and the code
        // reads as 1-7-82.
        const std::u16string body = u"名、1-" + Repeat(u"0", kUnits) + u"7-82";
        EXPECT_EQ(ResolveExternalCharacter(body).text, u"\u30F7");
    }
    {
        // The value must be recognised as too large while the digits are read, because no integer
        // type could hold it.
        const std::u16string body = u"名、U+" + Repeat(u"F", kUnits);
        EXPECT_EQ(ResolveExternalCharacter(body).kind, Kind::kUnresolvable);
    }
    {
        // This is 524289 numbers joined by hyphens. A code has exactly three, so the whole run is
        // a location and the result is a plain description.
        const std::u16string body = u"名、" + Repeat(u"1-", kUnits / 2) + u"1";
        EXPECT_EQ(ResolveExternalCharacter(body).kind, Kind::kDescriptionOnly);
    }
}

// The symbols that appear with bare codes in real texts, and the characters
// that take a combining mark.
TEST(ExternalCharacter, BarePlaneRowCellSymbols)
{
    // Row and cell on plane 1; the plane is added when the body is built, so {4, 87} becomes
    // 記号、1-4-87.
    struct Case {
        int row, cell;
        const char16_t* text;
    };
    const Case cases[] = {
        {7, 82, u"\u30F7"},        {3, 29, u"\uFE46"},       {2, 22, u"\u303B"},
        {2, 54, u"\uFF5F"},        {2, 55, u"\uFF60"},       {8, 78, u"\u2049"},
        {3, 26, u"\u29BF"},        {8, 75, u"\u203C"},       {7, 83, u"\u30F8"},
        {3, 28, u"\u303D"},        {8, 77, u"\u2048"},       {13, 21, u"\u2160"},
        {13, 89, u"\u22BF"},       {1, 44, u"\u3014"},       {13, 24, u"\u2163"},
        {6, 84, u"\u31F6"},        {13, 22, u"\u2161"},      {3, 60, u"\u2135"},
        {8, 76, u"\u2047"},        {2, 25, u"\u309F"},       {13, 23, u"\u2162"},
        {13, 25, u"\u2164"},       {9, 20, u"\u00BD"},       {9, 21, u"\u00BE"},
        {4, 87, u"\u304B\u309A"},  {5, 87, u"\u30AB\u309A"}, {11, 36, u"\u00E6\u0300"},
        {11, 69, u"\u02E9\u02E5"},
    };
    for (const Case& c : cases) {
        const std::string body = "記号、1-" + std::to_string(c.row) + "-" + std::to_string(c.cell);
        const ExternalCharacter r = ResolveExternalCharacter(U16(body));
        EXPECT_EQ(r.kind, Kind::kResolved) << body;
        EXPECT_EQ(Hex(r.text), Hex(c.text)) << body;
        // The iteration mark 〻 repeats a kanji and joins a run of them.
        EXPECT_EQ(r.isKanji, r.text == u"\u303B") << body;
    }
}

// The Shift_JIS-2004 route must agree with the published plane-row-cell table
// for every code, through the kanji-level spelling and the bare one alike.
TEST(ExternalCharacter, EveryPlaneRowCellAgreesWithThePublishedTable)
{
    // The table is looked up beside the corpus directory. ORVEL_CORPUS_DIR therefore must not end
    // in a slash, since parent_path would then only remove the slash.
    const std::filesystem::path table = std::filesystem::path(ORVEL_CORPUS_DIR).parent_path() /
                                        "reference" / "jisx0213-2004-std.txt";
    std::ifstream in(table);
    if (!in)
        GTEST_SKIP() << "reference table not present";
    std::string line;
    int checked = 0, reserved = 0, alternatives = 0, pairs = 0;
    while (std::getline(in, line)) {
        // "3-XXXX" or "4-XXXX" (row and cell + 0x20), the mapping, the name, notes.
        std::istringstream fields(line);
        std::string key, mapping, name, notes;
        // The first three fields end at a tab and the notes take the rest of the line. The name is
        // read only to step over its column, and columns that are absent leave their strings
        // empty.
        std::getline(fields, key, '\t');
        std::getline(fields, mapping, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, notes);
        // Headings and other lines are dropped before the hex conversions, because stoi throws on
        // text it cannot read.
        if (key.size() != 6 || (key[0] != '3' && key[0] != '4') || key[1] != '-')
            continue;
        // The leading 3 or 4 stands for plane 1 or 2, and the offset 0x20 is taken off both bytes:
        // "3-2E22" gives row 0x2E - 0x20 = 14 and cell 0x22 - 0x20 = 2, so 1-14-2.
        const int plane = key[0] == '3' ? 1 : 2;
        const int row = std::stoi(key.substr(2, 2), nullptr, 16) - 0x20;
        const int cell = std::stoi(key.substr(4, 2), nullptr, 16) - 0x20;
        // "U+XXXX", or "U+XXXX+XXXX" for a base and its combining mark.
        std::u16string expected;
        // Conversion starts after each plus sign and stops at the first character that is not a
        // hex digit. "U+304B+309A" thus yields 304B, then 309A from the second plus sign, while an
        // empty mapping has none and leaves expected empty.
        for (std::size_t p = mapping.find('+'); p != std::string::npos;
             p = mapping.find('+', p + 1))
            AppendUtf16(static_cast<std::uint32_t>(std::stoul(mapping.substr(p + 1), nullptr, 16)),
                        expected);
        // A character outside the BMP is also two units long, so a leading high surrogate is ruled
        // out to count only base and mark pairs.
        pairs += expected.size() == 2 && (expected[0] < 0xD800 || expected[0] > 0xDBFF);
        // "Fullwidth: U+XXXX" or "Windows: U+XXXX" names an accepted alternative.
        std::u16string other;
        // The first label that matches wins: a row naming both forms is compared with its
        // full-width one.
        for (const char* label : {"Fullwidth: U+", "Windows: U+"}) {
            const std::size_t at = notes.find(label);
            if (at != std::string::npos && other.empty())
                AppendUtf16(
                    static_cast<std::uint32_t>(std::stoul(
                        notes.substr(at + std::char_traits<char>::length(label)), nullptr, 16)),
                    other);
        }

        const std::string code =
            std::to_string(plane) + "-" + std::to_string(row) + "-" + std::to_string(cell);
        const std::string level = plane == 1 ? "第3水準" : "第4水準";
        for (const std::string& body : {"「字」、" + level + code, "字、" + code}) {
            const ExternalCharacter r = ResolveExternalCharacter(U16(body));
            // An empty mapping marks a reserved cell, which must be refused in both spellings.
            if (mapping.empty()) {
                EXPECT_EQ(r.kind, Kind::kUnresolvable) << body;
                continue;
            }
            ASSERT_EQ(r.kind, Kind::kResolved) << body;
            // A different result is accepted only when it equals the alternative from the notes.
            // Without one, other is empty and the comparison fails. The counter rises once per
            // spelling, hence the factor of two in the total.
            if (r.text != expected) {
                EXPECT_EQ(Hex(r.text), Hex(other)) << body << " expected " << Hex(expected);
                alternatives += r.text == other;
            }
        }
        // Counts table rows, not bodies, so the two totals below together cover 11272 rows.
        mapping.empty() ? ++reserved : ++checked;
    }
    EXPECT_EQ(checked, 11233);
    EXPECT_EQ(reserved, 39);
    EXPECT_EQ(pairs, 25);
    // The reader's table takes the full-width or system form the published
    // table names as the alternative for 94 symbols (not for 1-1-32 and
    // 1-2-18, which stay the ASCII backslash and tilde), in both spellings.
    EXPECT_EQ(alternatives, 2 * 94);
}

TEST(DoubledRepetitionMark, PairsBecomeTheirVerticalHalves)
{
    // Positions and lengths are in code units. In ／／＼＼ only the middle two units touch as a pair,
    // so the mark begins at 1 and the outer strokes are copied through unchanged.
    struct Case {
        const char16_t* line;
        std::vector<std::size_t> begins;
        std::vector<std::size_t> lengths;
        std::u16string vertical; // the line with every pair replaced
    };
    const Case cases[] = {
        {u"いろ／＼揣摩憶測をする", {2}, {2}, u"いろ〳〵揣摩憶測をする"},
        {u"《いろ／＼》", {3}, {2}, u"《いろ〳〵》"},
        {u"しみ／″＼と", {2}, {3}, u"しみ〴〵と"},
        {u"／＼／″＼", {0, 2}, {2, 3}, u"〳〵〴〵"},
        {u"／／＼＼", {1}, {2}, u"／〳〵＼"},
        {u"３／４の", {}, {}, u"３／４の"},
        {u"／″", {}, {}, u"／″"},
        {u"／″″＼", {}, {}, u"／″″＼"},
        {u"＼／", {}, {}, u"＼／"},
        {u"/\\", {}, {}, u"/\\"},
        {u"／", {}, {}, u"／"},
        {u"", {}, {}, u""},
    };
    for (const Case& c : cases) {
        const std::u16string_view line = c.line;
        const auto marks = FindDoubledRepetitionMarks(line);
        std::vector<std::size_t> begins, lengths;
        std::u16string vertical;
        std::size_t k = 0;
        for (const DoubledRepetitionMark& m : marks) {
            begins.push_back(m.begin);
            lengths.push_back(m.length);
            EXPECT_EQ(m.voiced, m.length == 3);
            EXPECT_EQ(m.vertical, m.voiced ? u"〴〵" : u"〳〵");
            // Copies the text between the previous mark and this one. It needs marks in ascending
            // order without overlap; otherwise m.begin - k would wrap to a huge length.
            vertical += line.substr(k, m.begin - k);
            vertical += m.vertical;
            k = m.begin + m.length;
        }
        vertical += line.substr(k);
        EXPECT_EQ(begins, c.begins) << U8(line);
        EXPECT_EQ(lengths, c.lengths) << U8(line);
        EXPECT_EQ(vertical, c.vertical) << U8(line);
    }
    // The repeats fill 2^20 units, but only the last ／″ is followed by ＼, so the single mark
    // begins two units before the closing stroke.
    const auto many = FindDoubledRepetitionMarks(Repeat(u"／″", 1 << 19) + u"＼");
    ASSERT_EQ(many.size(), 1u);
    EXPECT_EQ(many[0].begin, (std::size_t{1} << 20) - 2);
}

TEST(AccentGroup, LettersWithMarksComposeAndPunctuationStays)
{
    // The count is the number of letters composed. A mark acts only on the letter before it: 'a
    // stays as it is, and e'' gives é with the second apostrophe kept. In these rows a comma after
    // c becomes a cedilla when a letter follows directly, as in C,a, but stays punctuation in "c,
    // C,".
    struct Case {
        const char* group;
        const char* composed;
        std::size_t count;
    };
    const Case cases[] = {
        {"Schro:dinger", "Schrödinger", 1},
        {"Turgue'neff", "Turguéneff", 1},
        {"Turgue'neff's", "Turguéneff's", 1},
        {"De l'experimentation en science e'conomique positive",
         "De l'experimentation en science économique positive", 1},
        {"F. To:nnies, Kritik d. o:ffentlichen Meinung",
         "F. Tönnies, Kritik d. öffentlichen Meinung", 2},
        {"Me'moires concernant l'Histoire,les Sciences,etc.des Chinois",
         "Mémoires concernant l'Histoire,les Sciences,etc.des Chinois", 1},
        {"Introduction a` la philosophie", "Introduction à la philosophie", 1},
        {"Tro^ne", "Trône", 1},
        {"Tolsto_y", "Tolstōy", 1},
        {"Irku_tsk Goncharo_ff", "Irkūtsk Goncharōff", 2},
        {"Quid aliud est mulier nisi amicitiae& inimica",
         "Quid aliud est mulier nisi amicitiæ inimica", 1},
        {"AE&sop OE&uvre oe&il", "Æsop Œuvre œil", 3},
        {"das gros&e Publikum", "das große Publikum", 1},
        {"A&ngstro:m u&", "Ångström ů", 3},
        {"Franc,ais C,a", "Français Ça", 2},
        {"Mentre', Cournot, c, C, s, r, I,", "Mentré, Cournot, c, C, s, r, I,", 1},
        {"Espan~a N~ u~", "España Ñ ũ", 3},
        {"Bjo/rn O/re d/ l/ h/ i/", "Bjørn Øre d/ l/ h/ i/", 2},
        {"E'critures Y'", "Écritures Ý", 2},
        {"e're`", "érè", 2},
        {"e''", "é'", 1},
        {"Le《ル》 Roman《ロマン》 expe'rimental《エクスペリマンタル》",
         "Le《ル》 Roman《ロマン》 expérimental《エクスペリマンタル》", 1},
        {"旧版", "旧版", 0},
        {"Kutnisa kutunkutun", "Kutnisa kutunkutun", 0},
        {"'a", "'a", 0},
        {"a", "a", 0},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        // Starting with old contents shows that the output is replaced, not appended to, even when
        // the group is empty or composes nothing.
        std::u16string out = u"stale";
        EXPECT_EQ(ComposeAccentGroup(U16(c.group), out), c.count) << c.group;
        EXPECT_EQ(U8(out), c.composed) << c.group;
    }
}

TEST(AccentGroup, OnlyGroupsThatComposeAreFound)
{
    // The end is one past the closing bracket. In the first row 〔 is at 3, the twelve units inside
    // run from 4 to 15 and 〕 is at 16, giving 3:17. With nested brackets the innermost pair is the
    // group, as in 〔a〔Cafe'〕〕, where it begins at 2.
    struct Case {
        const char* line;
        std::vector<std::string> groups; // begin:end:text
    };
    const Case cases[] = {
        {"これは〔Schro:dinger〕の式", {"3:17:Schrödinger"}},
        {"〔旧版〕と〔Cafe'〕", {"5:12:Café"}},
        {"〔Kutnisa kutunkutun〕", {}},
        {"〔Cafe'", {}},
        {"Cafe'〕", {}},
        {"〔a〔Cafe'〕〕", {"2:9:Café"}},
        {"〔e'〕〔o:〕", {"0:4:é", "4:8:ö"}},
        {"〕〔e'〕", {"1:5:é"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> found;
        for (const AccentGroup& g : FindAccentGroups(U16(c.line)))
            found.push_back(std::to_string(g.begin) + ":" + std::to_string(g.end) + ":" +
                            U8(g.text));
        EXPECT_EQ(found, c.groups) << c.line;
    }
    // There are 2^18 openings but a single closing bracket, which pairs with the nearest one, so
    // only one group may come back.
    const std::u16string hostile = Repeat(u"〔e'", 1 << 18) + u"〕";
    const auto groups = FindAccentGroups(hostile);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].text, u"é");
}

// Whether some 、-separated piece of the body is a code, judged without the
// resolver: [第3水準|第4水準]digits-digits-digits, or U+ and hex digits.
bool LooksCoded(std::u16string_view body)
{
    // Moves k past a run of digits and tells whether there was at least one. Hex accepts only
    // upper-case ASCII letters, so the lenient spellings that the resolver takes are not
    // recognised here.
    const auto digits = [](std::u16string_view s, std::size_t& k, bool hex) {
        const std::size_t from = k;
        while (k < s.size() &&
               ((s[k] >= u'0' && s[k] <= u'9') || (hex && s[k] >= u'A' && s[k] <= u'F')))
            ++k;
        return k > from;
    };
    std::size_t start = 0;
    // The bound includes the size so that an empty last piece is still visited. When no 、 is left,
    // end becomes the size and start moves one past it, which ends the loop. Start advances before
    // the piece is examined, so the continue below cannot loop forever.
    while (start <= body.size()) {
        const std::size_t end = std::min(body.find(u'、', start), body.size());
        std::u16string_view piece = body.substr(start, end - start);
        start = end + 1;
        // A code may follow the quoted description with no 、 between.
        if (!piece.empty() && piece[0] == u'「' && piece.find(u'」') != piece.npos)
            piece.remove_prefix(piece.find(u'」') + 1);
        std::size_t k = 0;
        if (piece.substr(0, 2) == u"U+") {
            k = 2;
            if (digits(piece, k, true) && k == piece.size())
                return true;
            continue;
        }
        if (piece.substr(0, 4) == u"第3水準" || piece.substr(0, 4) == u"第4水準")
            k = 4;
        // The short-circuit order keeps each index within the piece, and k++ steps over the hyphen
        // just tested. The whole piece must be used up: for 1-2-3-4 the third number ends at k = 5
        // of 7, so it does not count as a code.
        if (digits(piece, k, false) && k < piece.size() && piece[k++] == u'-' &&
            digits(piece, k, false) && k < piece.size() && piece[k++] == u'-' &&
            digits(piece, k, false) && k == piece.size())
            return true;
    }
    return false;
}

// Calls visit(file name, line number, line) for every line of the real texts;
// the number of files read, or -1 when they are not present.
int ForEachCorpusLine(
    const std::function<void(const std::string&, int, const std::u16string&)>& visit)
{
    // Only the top level of the directory is read, and the iterator gives files in no fixed order,
    // so visitors may not depend on which text comes first.
    const std::filesystem::path dir = ORVEL_CORPUS_DIR;
    if (!std::filesystem::is_directory(dir))
        return -1;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".txt")
            continue;
        // Counted before opening, so a file that cannot be opened still shows in the total. The
        // failure recorded for it is not fatal, and the remaining files are still visited.
        ++files;
        auto stream = TFileStream::Open(entry.path().string());
        if (!stream) {
            ADD_FAILURE() << "cannot open " << entry.path();
            continue;
        }
        TLineReader reader;
        reader.InitReadStream(*stream);
        std::u16string line;
        std::int32_t size = 0;
        std::uint32_t crc = 0;
        int lineNumber = 0;
        while (reader.ReadLine(*stream, line, size, crc) >= 0)
            visit(entry.path().filename().string(), ++lineNumber, line);
    }
    return files;
}

// Every ※［＃…］ of the real texts: coded ones resolve, the others are
// descriptions. The bodies are found by plain bracket matching with nesting.
TEST(ExternalCharacterCorpus, EveryCodedReferenceResolves)
{
    std::map<std::string, int> counts;
    int bodies = 0, outsideBmpJis = 0, outsideBmpUnicode = 0;
    const int files =
        ForEachCorpusLine([&](const std::string& file, int lineNumber, const std::u16string& line) {
            // The search resumes one unit after the last match, not after its end, so a reference
            // nested inside another body is found and checked as a body of its own.
            for (std::size_t at = line.find(u"※［＃"); at != std::u16string::npos;
                 at = line.find(u"※［＃", at + 1)) {
                // The depth starts at 1 for the ［ already matched, and k starts after the three
                // units of ※［＃. Because of the short circuit, the depth falls only on a ］, and the
                // loop stops at the one that closes the reference.
                std::size_t depth = 1, k = at + 3;
                for (; k < line.size(); ++k) {
                    if (line[k] == u'［')
                        ++depth;
                    else if (line[k] == u'］' && --depth == 0)
                        break;
                }
                // A reference whose bracket never closes on its line has no body to test and is
                // left out of the count.
                if (k >= line.size())
                    continue;
                ++bodies;
                const std::u16string_view body =
                    std::u16string_view(line).substr(at + 3, k - at - 3);
                const ExternalCharacter r = ResolveExternalCharacter(body);
                const std::string where = file + ":" + std::to_string(lineNumber) + " " + U8(body);
                // The expectation comes from LooksCoded, so the resolver is not measured against
                // itself. That check also splits at a 、 within quotes, so the two can differ on a
                // body that has a code inside its description.
                if (LooksCoded(body)) {
                    EXPECT_EQ(KindName(r.kind), std::string("resolved")) << where;
                } else {
                    EXPECT_EQ(KindName(r.kind), std::string("description only")) << where;
                }
                ++counts[std::string(KindName(r.kind)) + ", " + CodeName(r.code)];
                // A base letter with its combining mark is also two units, so the first unit must
                // be a high surrogate. Codes given by level count with the bare plane-row-cell
                // ones.
                if (r.text.size() == 2 && r.text[0] >= 0xD800 && r.text[0] <= 0xDBFF)
                    ++(r.code == Code::kUnicode ? outsideBmpUnicode : outsideBmpJis);
            }
        });
    if (files < 0)
        GTEST_SKIP() << "corpus not present";
    for (const auto& [form, count] : counts)
        std::printf("external characters: %-34s %5d\n", form.c_str(), count);
    std::printf("outside the BMP: %d by plane-row-cell, %d by U+\n", outsideBmpJis,
                outsideBmpUnicode);
    EXPECT_EQ(files, 36);
    // Symbol keys and colophons included.
    EXPECT_EQ(bodies, 5292);
    // One of each level lacks the 、 after its description; two level-4
    // descriptions lack their closing 」.
    EXPECT_EQ(counts["resolved, level 3"], 1210);
    EXPECT_EQ(counts["resolved, level 4"], 844);
    EXPECT_EQ(counts["resolved, plane-row-cell"], 2413);
    EXPECT_EQ(counts["resolved, U+"], 589);
    // The five forms add up to 1210 + 844 + 2413 + 589 + 236 = 5292, the number of bodies, which
    // leaves no room for an unresolvable one.
    EXPECT_EQ(counts["description only, none"], 236);
    EXPECT_EQ(outsideBmpJis, 274);
    EXPECT_EQ(outsideBmpUnicode, 291);
}

// The other two spellings of missing characters over the same texts: every
// doubled repetition mark is found, and each accent group composes into text
// with no mark left on a vowel.
TEST(ExternalCharacterCorpus, RepetitionMarksAndAccentGroupsAreFound)
{
    int plain = 0, voiced = 0, groups = 0, letters = 0;
    const int files =
        ForEachCorpusLine([&](const std::string& file, int lineNumber, const std::u16string& line) {
            for (const DoubledRepetitionMark& mark : FindDoubledRepetitionMarks(line))
                ++(mark.voiced ? voiced : plain);
            for (const AccentGroup& group : FindAccentGroups(line)) {
                ++groups;
                std::u16string again;
                // Dropping one bracket at each end turns the group 3:17 into 12 units starting at
                // 4. The letter count is only printed; no total is expected for it.
                letters += static_cast<int>(ComposeAccentGroup(
                    std::u16string_view(line).substr(group.begin + 1, group.end - group.begin - 2),
                    again));
                // Composing the finished text again must change no letter, which shows that the
                // first pass left no mark that could still combine.
                EXPECT_EQ(ComposeAccentGroup(group.text, again), 0u)
                    << file << ":" << lineNumber << " " << U8(group.text);
            }
        });
    if (files < 0)
        GTEST_SKIP() << "corpus not present";
    std::printf("doubled repetition marks: %d plain, %d voiced\n", plain, voiced);
    std::printf("accent groups: %d, composing %d letters\n", groups, letters);
    // Symbol keys included, as counted by a plain substring search.
    EXPECT_EQ(plain, 3246);
    EXPECT_EQ(voiced, 602);
    EXPECT_EQ(groups, 101);
}

} // namespace
