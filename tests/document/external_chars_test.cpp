/*
 * Checks the path from a ※［＃…水準…］ annotation to Unicode text, first stage by stage and then as a
 * whole. A plane-row-cell triple goes through KutenToSjis2004, where 0 means no such code, and
 * then Sjis2004ToUnicode, which gives an empty string when there is no character; an annotation
 * that ends that way stays in the line as written. ReferenceExpand is a slow second implementation
 * for comparison, but it calls the same two conversion functions, so it checks the walk and the
 * number parsing alone. The conversions themselves rest on the listed codes and the counts over
 * the table and grid.
 */
#include "document/external_chars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/sjis2004_table.h"

namespace {

// Failure messages print code units rather than characters, so unpaired surrogates and combining
// marks stay visible.
std::string Hex(std::u16string_view s)
{
    std::string r;
    // Four hex digits, the space and the terminator take 6 of the 8 bytes, as a char16_t never
    // exceeds FFFF.
    char buf[8];
    for (char16_t c : s) {
        std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
        r += buf;
    }
    return r;
}

std::u16string Expand(std::u16string_view text)
{
    // Starting from non-empty text shows that the function replaces its output instead of
    // appending to it.
    std::u16string out = u"stale";
    ExpandExternalChars(text, out);
    return out;
}

std::u16string Repeat(std::u16string_view unit, std::size_t count)
{
    std::u16string s;
    s.reserve(unit.size() * count);
    for (std::size_t k = 0; k < count; ++k)
        s += unit;
    return s;
}

// The annotation walk written out as plainly as possible: collect the body from
// each ※, test for 水準 at every ］, parse the numbers after it.
std::u16string ReferenceExpand(std::u16string_view t)
{
    std::u16string out;
    const std::size_t n = t.size();
    std::size_t i = 0;
    while (i < n) {
        // An annotation needs at least four units after the ※, which also keeps t[i + 1] and t[i +
        // 2] in range. Anything else is copied one unit at a time.
        if (t[i] != u'※' || i + 4 >= n || t[i + 1] != u'［' || t[i + 2] != u'＃') {
            out.push_back(t[i++]);
            continue;
        }
        std::u16string body;
        std::size_t k = i + 3;
        bool closed = false;
        for (; k < n; ++k) {
            if (t[k] != u'］') {
                // A ］ met before 水準 is complete neither ends the annotation nor enters the body.
                // So 第3水］準1-15-3］ collects 第3水準1-15-3 and resolves, and an annotation without 水準
                // runs on into a later one.
                body.push_back(t[k]);
            } else if (body.find(u"水準") != std::u16string::npos) {
                closed = true;
                break;
            }
        }
        std::u16string repl;
        if (closed) {
            long long num[3] = {0, 0, 0};
            int seps = 0;
            bool ok = true;
            // Reading starts after the first 水準, so digits and hyphens in front of it don't count.
            // Units that are neither digit nor separator are skipped: 1x-1、5-3」 reads as 1, 15, 3.
            for (std::size_t p = body.find(u"水準") + 2; p < body.size() && ok; ++p) {
                const char16_t c = body[p];
                int d = -1;
                if (c >= u'0' && c <= u'9')
                    d = c - u'0';
                if (c >= u'０' && c <= u'９')
                    d = c - u'０';
                if (d >= 0) {
                    // The cap keeps a long digit run from overflowing and makes the casts to 32
                    // bits below exact. 4294967297 would wrap to 1 in 32 bits and pass for plane
                    // 1; capped at 1000000 it is no valid plane.
                    num[seps] = std::min(num[seps] * 10 + d, 1000000LL);
                } else if (c == u'-' || c == u'－') {
                    // The third separator ends the loop before num[3] could be written, so a
                    // fourth number rejects the annotation.
                    if (++seps == 3)
                        ok = false;
                }
            }
            // Two separators are enough even if a number is missing: -15-3 gives plane 0, for
            // which the code is 0 and repl stays empty.
            if (ok && seps == 2) {
                Sjis2004ToUnicode(KutenToSjis2004(static_cast<std::int32_t>(num[0]),
                                                  static_cast<std::int32_t>(num[1]),
                                                  static_cast<std::int32_t>(num[2])),
                                  repl);
            }
        }
        // On failure just the ※ is copied and the walk resumes at the next unit, so a later ※
        // inside the same stretch still gets its own try. On success the walk jumps past the
        // closing ］.
        if (repl.empty()) {
            out.push_back(t[i++]);
        } else {
            out += repl;
            i = k + 1;
        }
    }
    return out;
}

TEST(Sjis2004Table, HasTheExpectedShape)
{
    int two_unit = 0, above_bmp = 0, unassigned = 0, single = 0;
    for (std::size_t index = 0; index < SJIS2004_TABLE.size(); ++index) {
        const std::uint32_t v = SJIS2004_TABLE[index];
        // The marker for unassigned entries is tested before the ranges so that it can't be
        // counted in one of them. The larger bound must then come first, since those values also
        // pass the 0x10000 test.
        if (v == SJIS2004_NO_CHAR) {
            ++unassigned;
            const std::size_t row = index / 188;
            // Each lead byte has 188 entries. Rows 0 to 30 are leads 81 to 9F, and row 31
            // continues at E0 (31 + C1), skipping A0 to DF.
            const unsigned lead = static_cast<unsigned>(row <= 30 ? row + 0x81 : row + 0xC1);
            EXPECT_TRUE(lead >= 0x82 && lead <= 0x87) << "unassigned entry " << index;
        } else if (v >= 0x100000) {
            ++two_unit;
        } else if (v >= 0x10000) {
            ++above_bmp;
        } else {
            ++single;
            EXPECT_FALSE(v >= 0xD800 && v <= 0xDFFF) << "lone surrogate at " << index;
        }
    }
    // The full grid has 60 x 188 = 11280 codes; the table stops 8 short, after FCF4, so FCF5 to
    // FCFC have no entry.
    EXPECT_EQ(SJIS2004_TABLE.size(), 11272u);
    EXPECT_EQ(two_unit, 25);
    EXPECT_EQ(above_bmp, 303);
    EXPECT_EQ(unassigned, 39);
    EXPECT_EQ(single, 11272 - 25 - 303 - 39);
}

TEST(Sjis2004ToUnicode, KnownCodesGiveTheirCharacters)
{
    struct Case {
        std::uint16_t code;
        std::u16string want;
    };
    const Case cases[] = {
        {0x8140, u"\u3000"}, // first entry
        {0x815C, u"\u2014"}, // em dash, not the horizontal bar
        {0x81D4, u"\uFF5F"}, // white parentheses in their full-width forms
        {0x81D5, u"\uFF60"},       {0x8842, u"\u54FF"}, // 1-15-3
        {0x889F, u"\u4E9C"},                            // 1-16-1
        {0x8940, u"\u9662"},                            // 1-17-1
        {0xEB58, u"\u664C"},                            // 1-85-25
        {0xEB81, u"\u6831"},                            // 1-85-65
        {0xF040, u"\U00020089"},                        // 2-1-1, surrogate pair D840 DC89
        {0xF09F, u"\u5B96"},                            // 2-8-1
        {0x82F5, u"\u304B\u309A"},                      // base plus combining mark
        {0xFCF4, u"\U0002A6B2"},                        // last stored entry
    };
    for (const Case& c : cases) {
        std::u16string s = u"stale";
        EXPECT_TRUE(Sjis2004ToUnicode(c.code, s)) << std::hex << c.code;
        EXPECT_EQ(s, c.want) << std::hex << c.code << ": " << Hex(s);
    }
    // Spells out the two units to pin their order, high surrogate first: 20089 - 10000 = 10089,
    // whose upper ten bits give D840 and lower ten DC89.
    std::u16string s;
    ASSERT_TRUE(Sjis2004ToUnicode(0xF040, s));
    EXPECT_EQ(s, (std::u16string{char16_t(0xD840), char16_t(0xDC89)}));
}

TEST(Sjis2004ToUnicode, MalformedOrUnassignedCodesGiveNothing)
{
    // Valid leads are 81 to 9F and E0 to FC, valid trails 40 to 7E and 80 to FC. The codes sit
    // mostly just outside these bounds, where a wrong comparison would show.
    const std::uint16_t codes[] = {
        0x0000, 0x0041, 0x8000, 0x80FF, 0xA040, 0xDF40, 0xFD40, 0xFFFF, // lead outside
        0x813F, 0x817F, 0x81FD, 0x81FF, 0x8100,                         // trail outside
        0x82FA, 0x82FB, 0x82FC, 0x84DD, 0x84E4,                         // unassigned
        0xFCF5, 0xFCFC,                                                 // past the table
    };
    for (std::uint16_t code : codes) {
        // A failed lookup must also clear the string, because callers such as ReferenceExpand
        // judge by its emptiness and not by the return value.
        std::u16string s = u"stale";
        EXPECT_FALSE(Sjis2004ToUnicode(code, s)) << std::hex << code;
        EXPECT_TRUE(s.empty()) << std::hex << code;
    }
}

TEST(KutenToSjis2004, GivesTheCodesOfBothPlanes)
{
    struct Case {
        std::int32_t plane, row, cell;
        std::uint16_t want;
    };
    // Two rows share a lead byte: the odd row takes trails from 40, the even row from 9F. For
    // 1-15-3 the lead is 81 + 7 = 88 and the trail 40 + 2 = 42. Cells 63 and 64 step from 7E to
    // 80, as 7F is no trail. In plane 2 the pairs aren't neighbours: row 8 shares F0 with row 1,
    // and row 78 shares F4 with row 15.
    const Case cases[] = {
        {1, 1, 1, 0x8140},   {1, 1, 63, 0x817E},  {1, 1, 64, 0x8180}, {1, 1, 94, 0x819E},
        {1, 2, 1, 0x819F},   {1, 2, 94, 0x81FC},  {1, 15, 3, 0x8842}, {1, 16, 1, 0x889F},
        {1, 17, 1, 0x8940},  {1, 62, 94, 0x9FFC}, {1, 63, 1, 0xE040}, {1, 85, 25, 0xEB58},
        {1, 94, 94, 0xEFFC}, {2, 1, 1, 0xF040},   {2, 8, 1, 0xF09F},  {2, 4, 1, 0xF19F},
        {2, 15, 94, 0xF49E}, {2, 78, 1, 0xF49F},  {2, 93, 1, 0xFC40}, {2, 94, 94, 0xFCFC},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KutenToSjis2004(c.plane, c.row, c.cell), c.want)
            << c.plane << "-" << c.row << "-" << c.cell;
    }
}

TEST(KutenToSjis2004, TriplesOutsideThePlanesGiveZero)
{
    struct Case {
        std::int32_t plane, row, cell;
    };
    // Plane 2 has gaps inside 1 to 94, so rows 2, 6, 16 and 77 are refused although they are in
    // range. The extreme integers must be refused too, before any arithmetic on them can overflow.
    const Case cases[] = {
        {3, 1, 1},  {0, 1, 1},  {-1, 1, 1},        {1, 0, 1},         {1, 95, 1}, {1, 1, 0},
        {1, 1, 95}, {1, -1, 1}, {1, 1, INT32_MIN}, {INT32_MAX, 1, 1}, {2, 2, 1},  {2, 6, 1},
        {2, 16, 1}, {2, 77, 1}, {2, 0, 1},         {2, 95, 1},        {2, 1, 95},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KutenToSjis2004(c.plane, c.row, c.cell), 0)
            << c.plane << "-" << c.row << "-" << c.cell;
    }
}

// Plane 1 and the 26 plane-2 rows fill the 60 x 188 code grid exactly once.
TEST(KutenToSjis2004, CoversEveryTableCodeOnce)
{
    std::set<std::uint16_t> codes;
    int valid = 0;
    for (std::int32_t plane = 1; plane <= 2; ++plane) {
        for (std::int32_t row = 1; row <= 94; ++row) {
            for (std::int32_t cell = 1; cell <= 94; ++cell) {
                const std::uint16_t code = KutenToSjis2004(plane, row, cell);
                if (code == 0)
                    continue;
                ++valid;
                codes.insert(code);
                const unsigned lead = code >> 8, trail = code & 0xFF;
                EXPECT_TRUE((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC));
                EXPECT_TRUE((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC));
            }
        }
    }
    // Plane 1 gives 94 rows and plane 2 gives 26, so 120 x 94 = 11280 = 60 x 188. With as many
    // distinct codes as valid triples, no two triples share a code.
    EXPECT_EQ(valid, 60 * 188);
    EXPECT_EQ(codes.size(), 60u * 188u);
}

TEST(ExpandExternalChars, ResolvesOrLeavesAnnotations)
{
    const std::u16string kouSei = u"\u54FF"; // plane 1, row 15, cell 3
    struct Case {
        const char* what;
        std::u16string in, want;
    };
    // Expected results are written by hand. Two of them hang on neighbouring cells of row 4:
    // 1-4-87 is 82F5, a base with a combining mark, while 1-4-92 is 82FA, which is unassigned and
    // leaves the annotation untouched.
    const Case cases[] = {
        {"ascii numbers", u"前※［＃「口＋世」、第3水準1-15-3］後", u"前" + kouSei + u"後"},
        {"full-width numbers", u"※［＃「口＋世」、第３水準１－１５－３］", kouSei},
        {"above the BMP", u"※［＃「土＋口」、第4水準2-1-1］", u"\U00020089"},
        {"base plus combining mark", u"※［＃第3水準1-4-87］か", u"\u304B\u309Aか"},
        {"leading zeros", u"※［＃第3水準01-015-003］", kouSei},
        {"other units ignored", u"※［＃第3水準1x-1、5-3」］", kouSei},
        {"text before 水準 unread", u"※［＃9-9-9-9、水準1-15-3］", kouSei},
        {"水 and 準 split by ］", u"※［＃第3水］準1-15-3］", kouSei},
        {"nested start", u"※［＃※［＃第3水準1-15-3］", kouSei},
        {"two in a line", u"※［＃水準1-15-3］と※［＃水準1-16-1］", kouSei + u"と\u4E9C"},
        {"no 水準 anywhere", u"※［＃「口＋世」、1-15-3］", u"※［＃「口＋世」、1-15-3］"},
        {"later 水準 swallows the stretch",
         u"※［＃「口＋世」、1-15-3］と※［＃「口＋世」、第3水準1-16-1］", u"\u4E9C"},
        {"no closing bracket", u"※［＃第3水準1-15-3", u"※［＃第3水準1-15-3"},
        {"two numbers", u"※［＃第3水準1-15］", u"※［＃第3水準1-15］"},
        {"four numbers", u"※［＃第3水準1-15-3-4］", u"※［＃第3水準1-15-3-4］"},
        {"empty plane", u"※［＃第3水準-15-3］", u"※［＃第3水準-15-3］"},
        {"plane 3", u"※［＃第3水準3-15-3］", u"※［＃第3水準3-15-3］"},
        {"row 0", u"※［＃第3水準1-0-3］", u"※［＃第3水準1-0-3］"},
        {"row 95", u"※［＃第3水準1-95-3］", u"※［＃第3水準1-95-3］"},
        {"plane-2 row not listed", u"※［＃第4水準2-2-1］", u"※［＃第4水準2-2-1］"},
        {"unassigned code", u"※［＃第3水準1-4-92］", u"※［＃第3水準1-4-92］"},
        {"number too large to wrap", u"※［＃水準4294967297-15-3］", u"※［＃水準4294967297-15-3］"},
        {"failure then success", u"※［＃第3水準1-15］※［＃第3水準1-15-3］",
         u"※［＃第3水準1-15］" + kouSei},
        {"※ alone", u"※", u"※"},
        {"※ at line end", u"あ※", u"あ※"},
        {"three units after ※", u"※［＃］", u"※［＃］"},
        {"※ not before ［＃", u"※［x水準1-15-3］", u"※［x水準1-15-3］"},
        {"empty line", u"", u""},
        {"unpaired surrogates kept", u"\xD800※\xDC00", u"\xD800※\xDC00"},
    };
    for (const Case& c : cases) {
        const std::u16string got = Expand(c.in);
        EXPECT_EQ(got, c.want) << c.what << ": " << Hex(got);
        // Holding the reference to the same hand-written cases is what lets the random test below
        // rely on it.
        EXPECT_EQ(got, ReferenceExpand(c.in)) << c.what;
    }
}

TEST(ExpandExternalChars, MayWriteOverItsOwnInput)
{
    // The three lines cover a replacement, an annotation that fails and a line without any ※,
    // since each may take a different way through the function.
    for (std::u16string line : {u"※［＃第3水準1-15-3］と", u"※［＃第3水準1-15］", u"あ"}) {
        // The expected text has to be made first, into a separate string, because the next call
        // overwrites the line while also reading from it.
        const std::u16string want = Expand(line);
        ExpandExternalChars(line, line);
        EXPECT_EQ(line, want);
    }
}

// Lines from a small alphabet hit every order of ※［＃, ］, 水準 and the number
// syntax; the shared forward searches must agree with the plain walk on all.
TEST(ExpandExternalChars, AgreesWithThePlainWalkOnRandomLines)
{
    const std::vector<std::u16string> pieces = {
        u"※",  u"［", u"＃",    u"］",   u"水",    u"準",    u"1",      u"-",
        u"３", u"x",  u"※［＃", u"水準", u"1-1-3", u"1-3-1", u"1-13-1",
    };
    // Whole tokens are drawn more often so that a good share of lines resolves.
    std::discrete_distribution<std::size_t> pick({1, 1, 1, 4, 1, 1, 1, 1, 1, 2, 4, 4, 4, 3, 2});
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // may draw differently in another one.
    std::mt19937 rng(20240601);
    // A count of 0 is allowed, so empty lines are compared as well.
    std::uniform_int_distribution<int> length(0, 32);
    int resolved = 0;
    for (int line = 0; line < 200000; ++line) {
        std::u16string text;
        const int count = length(rng);
        for (int k = 0; k < count; ++k)
            text += pieces[pick(rng)];
        const std::u16string want = ReferenceExpand(text);
        const std::u16string got = Expand(text);
        ASSERT_EQ(got, want) << "line " << Hex(text);
        // A line counts as resolved when its text changed, as failed annotations are copied
        // through unchanged.
        if (want != text)
            ++resolved;
    }
    // Guards the generator: the comparison means little without replacements.
    EXPECT_GT(resolved, 10000);
}

// Each of these lines makes a walk from every ※ run to the end of the line or
// re-read the same numbers; at this size quadratic work would take minutes.
TEST(ExpandExternalChars, PathologicalLongLinesComplete)
{
    constexpr std::size_t kUnits = 240000;
    struct Case {
        const char* what;
        std::u16string in, want;
    };
    // Each ※ here sees a 水準 of its own but shares whatever follows the last one. With 1-15-3］
    // appended, the first ※ reads just those numbers, since the units between hold no digits or
    // separators, and the whole line collapses into one character.
    const std::u16string mizuJun = Repeat(u"※［＃水準", kUnits / 5);
    const Case cases[] = {
        {"no closing bracket", Repeat(u"※［＃", kUnits / 3), Repeat(u"※［＃", kUnits / 3)},
        {"no 水準", Repeat(u"※［＃］", kUnits / 4), Repeat(u"※［＃］", kUnits / 4)},
        {"水 never followed by 準", Repeat(u"※［＃水］", kUnits / 5),
         Repeat(u"※［＃水］", kUnits / 5)},
        {"shared closing bracket, four numbers", mizuJun + u"1-15-3-4］", mizuJun + u"1-15-3-4］"},
        {"shared closing bracket, no numbers", mizuJun + u"］", mizuJun + u"］"},
        {"long digit run", u"※［＃水準" + Repeat(u"1", kUnits) + u"-1-1］",
         u"※［＃水準" + Repeat(u"1", kUnits) + u"-1-1］"},
        {"shared digits", Repeat(u"※［＃水準-1", kUnits / 7) + u"-1］",
         Repeat(u"※［＃水準-1", kUnits / 7) + u"-1］"},
        {"shared long number", mizuJun + Repeat(u"1", kUnits) + u"-1-1］",
         mizuJun + Repeat(u"1", kUnits) + u"-1-1］"},
        {"whole line resolves", mizuJun + u"1-15-3］", u"\u54FF"},
        {"many resolutions", Repeat(u"※［＃水準1-15-3］", kUnits / 12),
         Repeat(u"\u54FF", kUnits / 12)},
    };
    for (const Case& c : cases) {
        // Compares with == inside EXPECT_TRUE so that a failure doesn't print strings of hundreds
        // of thousands of units. ReferenceExpand is left out because it collects the body anew
        // from each ※ and would itself be quadratic here.
        EXPECT_TRUE(Expand(c.in) == c.want) << c.what;
    }
}

} // namespace
