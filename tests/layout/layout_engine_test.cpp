#include "layout/layout_engine.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "document/document_loader.h"
#include "layout/test_metrics.h"
#include "platform/utf.h"

#include "../support/cut_line.h"
#include "../support/golden_rows.h"
#include "../support/layout_options.h"

namespace {

// One document line laid out with fixed advances.
class Layout : public testing::Test {
protected:
    TLogicalLineInfo& Load(std::string_view utf8)
    {
        TCharClasses classes;
        TLineLoader loader(classes);
        doc_ = TDocumentLines();
        loader.Append(Utf8ToUtf16(utf8), 0, doc_);
        return doc_[0];
    }
    // The layout of one line; each build keeps its own, so earlier ones stay valid.
    TLineLayout& Build(std::string_view utf8, int lw)
    {
        const TLogicalLineInfo& line = Load(utf8);
        TLineLayout& layout = layouts_.emplace_back();
        engine_.LayOutLine(lw, line, layout, false);
        return layout;
    }
    // The display lines as text, "|" between them; ruby cells in brackets.
    static std::string Lines(const TLineLayout& li)
    {
        std::u16string out;
        for (int k = 0; k < li.cellCount; ++k) {
            for (int l = 1; l < li.lineCount; ++l)
                if (li.lineStarts[l] == k)
                    out += u'|';
            const TCell& c = li.cells[k];
            out += (c.attr & ATTR_RUBY) ? u'[' : u'\0';
            out += static_cast<char16_t>(c.code);
            out += (c.attr & ATTR_RUBY) ? u']' : u'\0';
        }
        std::erase(out, u'\0');
        for (int l = 1; l < li.lineCount; ++l)
            if (li.lineStarts[l] == li.cellCount)
                out += u'|';
        return Utf16ToUtf8(out);
    }
    static std::vector<int> Widths(const TLineLayout& li)
    {
        std::vector<int> w;
        for (int k = 0; k < li.cellCount; ++k)
            w.push_back(li.cells[k].advance);
        return w;
    }
    // Sum of cell sizes of display line l.
    static int Extent(const TLineLayout& li, int l)
    {
        const int end = l + 1 < li.lineCount ? li.lineStarts[l + 1] : li.cellCount;
        int x = 0;
        for (int k = li.lineStarts[l]; k < end; ++k)
            x += TLayoutEngine::GetCharSize(&li.cells[k]);
        return x;
    }

    TTestMetrics metrics_;
    TLayoutEngine engine_{metrics_};
    TDocumentLines doc_;
    std::deque<TLineLayout> layouts_;
};

TEST_F(Layout, AttributeWordFromSourceByte)
{
    struct Case {
        std::u16string s;
        std::uint8_t rattr;
        bool prohibit, prohibitAlp;
        std::uint16_t word;
    } cases[] = {
        {u"A", 0x04, true, true, 0x0001},
        {u"(", 0x02, true, true, 0x0004},
        {u"(", 0x02, true, false, 0x0000},
        {u"(", 0x02, false, true, 0x0004},
        {u"」", 0x09, true, true, 0x2002},
        {u"」", 0x09, false, true, 0x2000},
        {u"\U00020089", 0x20, true, true, 0x8000},
        {u"\U00020089", 0x01, true, true, 0},
        {u" ", 0x00, true, true, 0},
        {u"、", 0x29, true, true, 0xA002},
    };
    for (const Case& c : cases) {
        SetLayoutOption(engine_, &TLayoutConfig::prohibit, c.prohibit);
        SetLayoutOption(engine_, &TLayoutConfig::prohibitLatin, c.prohibitAlp);
        EXPECT_EQ(engine_.CellAttr(c.s, c.rattr), c.word) << Utf16ToUtf8(c.s);
    }
}

TEST_F(Layout, CellSizeOnTheLine)
{
    TCell ruby{30, 0, u'か', ATTR_RUBY};
    TCell spread{20, 3, u'漢', ATTR_RUBY_BASE | ATTR_OFS};
    TCell noOfs{20, 3, u'漢', ATTR_RUBY_BASE};
    EXPECT_EQ(TLayoutEngine::GetCharSize(&ruby), 0);
    EXPECT_EQ(TLayoutEngine::GetCharSize(&spread), 23);
    EXPECT_EQ(TLayoutEngine::GetCharSize(&noOfs), 20);
    EXPECT_EQ(TLayoutEngine::GetCharSize(&engine_.EmptyCells()), 0);
}

TEST_F(Layout, PaintAreaMeasuresFollowTheDirection)
{
    SetPageArea(engine_, 300, 500);
    SetLayoutOption(engine_, &TLayoutConfig::vertical, true);
    EXPECT_EQ(engine_.Config().LineLength(), 500);
    EXPECT_EQ(engine_.Config().PageExtent(), 300);
    EXPECT_EQ(engine_.Config().pageWidth, 300);
    SetLayoutOption(engine_, &TLayoutConfig::vertical, false);
    EXPECT_EQ(engine_.Config().LineLength(), 300);
    EXPECT_EQ(engine_.Config().PageExtent(), 500);
    EXPECT_EQ(engine_.Config().pageWidth, 300);
}

TEST_F(Layout, EmptyLinesShareOneLayout)
{
    TLineLayout& li = Build("", 100);
    EXPECT_EQ(li.lineCount, 1);
    EXPECT_EQ(li.cellCount, 0);
    EXPECT_EQ(li.cells, &engine_.EmptyCells());
    EXPECT_EQ(li.lineStarts, &engine_.EmptyLineIndex());
    EXPECT_EQ(engine_.EmptyCells().attr, 0x0430);

    // A line whose atoms are all empty has no cells but its own index.
    TLineLayout& none = Build("《》", 100);
    EXPECT_EQ(none.cellCount, 0);
    EXPECT_EQ(none.lineCount, 1);
    EXPECT_EQ(none.lineStarts[0], 0);
}

TEST_F(Layout, CachedLayoutIsReusedUntilMarkedStale)
{
    const TLogicalLineInfo& line = Load("あいう");
    TLayoutCache cache;
    cache.Reset(1);
    TLineLayout& li = cache[0];
    EXPECT_EQ(li.drawWidth, -1) << "a new slot is stale";
    engine_.LayOutLine(100, line, li, false);
    const TCell* cells = li.cells;
    engine_.LayOutLine(100, line, li, false);
    EXPECT_EQ(li.cells, cells);
    cache.Invalidate();
    EXPECT_EQ(li.drawWidth, -1);
    engine_.LayOutLine(100, line, li, false);
    EXPECT_NE(li.cells, cells);
    EXPECT_EQ(li.drawWidth, 100);
    li.Drop();
    EXPECT_EQ(li.cells, nullptr);
    EXPECT_EQ(li.drawWidth, -1);
}

TEST_F(Layout, LineThatFitsEndsWithBothMarks)
{
    TLineLayout& li = Build("あいう", 51);
    EXPECT_EQ(li.lineCount, 1);
    EXPECT_EQ(li.lineStarts[0], 0);
    EXPECT_EQ(li.cells[2].attr, 0x0030);

    TLineLayout& pair = Build("あ※［＃「丈」、第4水準2-1-1］", 100);
    ASSERT_EQ(pair.cellCount, 3);
    EXPECT_EQ(pair.cells[1].attr, ATTR_PAIR_HEAD);
    EXPECT_EQ(pair.cells[1].advance, 17);
    EXPECT_EQ(pair.cells[2].attr, ATTR_PAIR_TAIL | 0x0030);
    EXPECT_EQ(pair.cells[2].advance, 0);
}

TEST_F(Layout, RubyLongerThanItsBaseSpreadsTheBase)
{
    // 漢 17 with かんじ 27: gap 5 before and after the glyph.
    TLineLayout& li = Build("あ漢《かんじ》", 200);
    const TCell* c = li.cells;
    EXPECT_EQ(c[1].offset, 5);
    EXPECT_EQ(c[1].advance, 22);
    EXPECT_EQ(c[1].attr, ATTR_RUBY_BASE | ATTR_OFS);
    EXPECT_EQ(c[2].offset, 17); // the ruby starts where its base run starts
    EXPECT_EQ(c[2].attr, ATTR_RUBY | ATTR_OFS);
    EXPECT_EQ(c[3].offset, 0);

    // 東京都 51 with とうきょうと 54: one pixel each in the first three gaps.
    TLineLayout& three = Build("東京都《とうきょうと》", 200);
    EXPECT_EQ(three.cells[0].offset, 1);
    EXPECT_EQ(Widths(three), (std::vector<int>{18, 18, 17, 9, 9, 9, 9, 9, 9}));

    // Base widths 17 + 17 with a ruby of 45.
    metrics_.SetAdvance(u"か", true, 15);
    TLineLayout& two = Build("漢字《かかか》", 200);
    EXPECT_EQ(two.cells[0].offset, 4);
    EXPECT_EQ(two.cells[0].advance, 21);
    EXPECT_EQ(two.cells[1].advance, 20);
}

TEST_F(Layout, RubyShorterThanItsBaseIsCentred)
{
    TLineLayout& li = Build("あ東京《とう》", 200);
    EXPECT_EQ(li.cells[3].offset, 17 + 8);
    EXPECT_EQ(li.cells[3].attr, ATTR_RUBY | ATTR_OFS);
    EXPECT_EQ(li.cells[1].attr, ATTR_RUBY_BASE);

    // An empty ruby string gives base cells only; an empty base ruby cells only.
    EXPECT_EQ(Lines(Build("漢《》あ", 200)), "漢あ");
    TLineLayout& bare = Build("あ《かな》い", 200);
    EXPECT_EQ(Lines(bare), "あ[か][な]い");
    EXPECT_EQ(bare.cells[1].offset, 17);
}

TEST_F(Layout, RubyGroupMovesToTheNextLineWhole)
{
    // あいう = 51; the group 漢字 (34) would end at 85 > 70.
    SetLayoutOption(engine_, &TLayoutConfig::justify, false);
    TLineLayout& li = Build("あいう漢字《かんじ》え", 70);
    EXPECT_EQ(Lines(li), "あいう|漢字[か][ん][じ]え");
    // Centred (half 3) at 51, less the 51 left behind.
    EXPECT_EQ(li.cells[5].offset, 3);
    EXPECT_EQ(li.cells[5].attr, ATTR_RUBY | ATTR_OFS);

    // Carried by a line-head prohibited 。 right after the group.
    TLineLayout& li2 = Build("あい漢字《かんじ》。", 70);
    EXPECT_EQ(Lines(li2), "あい|漢字[か][ん][じ]。");
    EXPECT_EQ(li2.cells[4].offset, 3);
}

// A run of white space hangs at every break; the whole run before a break is
// squeezed, across display lines. A megabyte of it must lay out in linear
// time (the run is not walked again from its start at every break).
TEST_F(Layout, LongRunsOfWhiteSpaceHangAtEveryBreak)
{
    const struct {
        char16_t space;
        int perLine; // cells of each full display line at 640 pixels
    } cases[] = {{u' ', 72}, {u'\u3000', 38}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.space));
        const int n = 1 << 20;
        TCharClasses classes;
        TLineLoader loader(classes);
        doc_ = TDocumentLines();
        loader.Append(std::u16string(n, c.space), 0, doc_);
        TLineLayout& li = layouts_.emplace_back();
        engine_.LayOutLine(640, doc_[0], li, false);
        ASSERT_EQ(li.cellCount, n);
        ASSERT_EQ(li.lineCount, (n + c.perLine - 1) / c.perLine);
        for (int l = 0; l < li.lineCount; ++l)
            ASSERT_EQ(li.lineStarts[l], l * c.perLine) << l;
        // Everything before the last break hangs; the rest keeps its width.
        const int lastStart = li.lineStarts[li.lineCount - 1];
        for (int k = 0; k < n; ++k)
            ASSERT_EQ(li.cells[k].advance == 0, k < lastStart) << k;
    }
}

// One golden case of tests/data/layout/breaks.txt.
struct BreakCase {
    int lineNumber = 0;
    std::string text;
    int lw = 0;
    bool prohibit = true;
    bool prohibitAlp = true;
    bool justify = false;
    bool vertical = false;
    std::string lines;
};

void PrintTo(const BreakCase& c, std::ostream* os)
{
    *os << "breaks.txt:" << c.lineNumber << " " << c.text << " @" << c.lw;
}

std::vector<BreakCase> ReadBreakCases()
{
    std::vector<BreakCase> cases;
    for (const GoldenRow& row : ReadGoldenRows("breaks.txt")) {
        BreakCase c;
        c.lineNumber = row.lineNumber;
        c.text = row.text;
        c.lines = row.expected;
        for (const std::string& word : row.options) {
            if (word.rfind("lw=", 0) == 0)
                c.lw = std::stoi(word.substr(3));
            else if (word == "no-prohibit")
                c.prohibit = false;
            else if (word == "no-prohibit-alp")
                c.prohibitAlp = false;
            else if (word == "justify")
                c.justify = true;
            else if (word == "vertical")
                c.vertical = true;
            else
                ADD_FAILURE() << "breaks.txt:" << row.lineNumber << ": unknown option " << word;
        }
        cases.push_back(c);
    }
    return cases;
}

class Breaking : public Layout, public testing::WithParamInterface<BreakCase> {};

TEST_P(Breaking, DisplayLines)
{
    const BreakCase& c = GetParam();
    metrics_.SetVertical(c.vertical);
    engine_.Configure({.vertical = c.vertical,
                       .justify = c.justify,
                       .prohibit = c.prohibit,
                       .prohibitLatin = c.prohibitAlp});
    TLineLayout& li = Build(c.text, c.lw);
    EXPECT_EQ(Lines(li), c.lines);
    for (int l = 0; l + 1 < li.lineCount; ++l)
        EXPECT_LE(Extent(li, l), c.lw) << "line " << l;
}

INSTANTIATE_TEST_SUITE_P(Golden, Breaking, testing::ValuesIn(ReadBreakCases()));

TEST(BreakingCases, TheFileIsThere)
{
    EXPECT_FALSE(ReadBreakCases().empty()) << ORVEL_TEST_DATA_DIR "/layout/breaks.txt";
}

TEST_F(Layout, SqueezedSpacesHangAtTheBreak)
{
    SetLayoutOption(engine_, &TLayoutConfig::justify, false);
    TLineLayout& li = Build("the quick brown fox", 117);
    // "the quick " then "brown fox": the space after quick takes no length.
    EXPECT_EQ(li.cells[9].advance, 0);
    EXPECT_EQ(li.cells[9].attr & ATTR_LINE_END, ATTR_LINE_END);
    EXPECT_EQ(li.cells[3].advance, 9);
}

TEST_F(Layout, SurrogatePairIsNeverSplit)
{
    SetLayoutOption(engine_, &TLayoutConfig::justify, false);
    TLineLayout& li = Build("あい※［＃「丈」、第4水準2-1-1］う", 60);
    EXPECT_EQ(li.lineCount, 2);
    EXPECT_EQ(li.lineStarts[1], 4);
    EXPECT_EQ(li.cells[3].attr & ATTR_LINE_END, ATTR_LINE_END);
    for (int l = 0; l < li.lineCount; ++l)
        EXPECT_FALSE(li.cells[li.lineStarts[l]].attr & ATTR_PAIR_TAIL);
}

TEST_F(Layout, NarrowLinesNeverLoopOrLeaveEmptyLines)
{
    for (const char* text : {"あいう", "abc def", "漢字《かんじ》。", "《かな》《かな》", "   "}) {
        for (int lw : {0, 1, 5, 16}) {
            TLineLayout& li = Build(text, lw);
            ASSERT_LE(li.lineCount, li.cellCount + 1) << text << " at " << lw;
            for (int l = 1; l < li.lineCount; ++l)
                EXPECT_GT(li.lineStarts[l], li.lineStarts[l - 1]) << text << " at " << lw;
        }
    }
}

TEST_F(Layout, JustifiedLinesFillTheLineLength)
{
    metrics_.SetAdvance(u"あ", false, 20);
    std::string forty;
    for (int i = 0; i < 45; ++i)
        forty += "あ";
    // 40 characters of 20 px on 810: the first ten gain a pixel.
    TLineLayout& li = Build(forty, 810);
    std::vector<int> w = Widths(li);
    EXPECT_EQ(std::count(w.begin(), w.begin() + 10, 21), 10);
    EXPECT_EQ(std::count(w.begin() + 10, w.begin() + 40, 20), 30);
    EXPECT_EQ(Extent(li, 0), 810);
    EXPECT_EQ(w[40], 20); // the last display line is never stretched

    // Pushed out by kinsoku: 40 characters on 850 gain 50, q 1, r 10.
    std::string pushed = forty.substr(0, 41 * 3) + "。。ああ";
    metrics_.SetAdvance(u"。", false, 20);
    TLineLayout& li2 = Build(pushed, 850);
    ASSERT_EQ(li2.lineStarts[1], 40);
    std::vector<int> w2 = Widths(li2);
    EXPECT_EQ(std::count(w2.begin(), w2.begin() + 10, 22), 10);
    EXPECT_EQ(std::count(w2.begin() + 10, w2.begin() + 40, 21), 30);
}

TEST_F(Layout, IndentKeepsItsWidthAndRubyGroupIsOneSlot)
{
    // 　あい漢字《かんじ》うえ...: the ideographic space keeps its 17 px.
    TLineLayout& li = Build("　あい漢字《かんじ》うえおか", 150);
    ASSERT_GE(li.lineCount, 2);
    EXPECT_EQ(li.cells[0].advance, 17);
    EXPECT_EQ(Extent(li, 0), 150);
    // The group's last base cell gains; its ruby string moves with the base:
    // 14 px spread over six slots (q 2, r 2) put 6 px before the group.
    const TCell* c = li.cells;
    EXPECT_EQ(c[1].advance, 20);
    EXPECT_EQ(c[2].advance, 20);
    EXPECT_EQ(c[3].advance, 17);
    EXPECT_EQ(c[4].advance, 19);
    EXPECT_EQ(c[5].offset, 17 + 20 + 20 + 3);
}

class StyledLayout : public Layout {
protected:
    TLineLayout& Build(TLineText& t, int lw)
    {
        TLogicalLineInfo line;
        line.atoms = doc_.Store(t);
        line.linesize = static_cast<std::int32_t>(t.text.size());
        TLineLayout& layout = layouts_.emplace_back();
        engine_.LayOutLine(lw, line, layout, false);
        return layout;
    }
    // The line's cells with their style words.
    static std::vector<TUnitStyle> Styles(const TLineLayout& li)
    {
        std::vector<TUnitStyle> s;
        for (int k = 0; k < li.cellCount; ++k)
            s.push_back(li.cells[k].style);
        return s;
    }
};

constexpr TUnitStyle kBoth = unit_style::kRubyRight | unit_style::kRubyLeft;
constexpr TUnitStyle kL = unit_style::kLeftSide;

TEST_F(StyledLayout, AtomWithStringsOnBothSidesTakesTheWidestAndCentresEach)
{
    // 漢字 34, かんじ 27 on the right, ニホンゴノ 45 on the left (listed
    // first): the base is spread to 45 (11 over three gaps: 4, +4, +3) and
    // both strings are centred on it, the right one 9 in.
    CutLine cut;
    cut.Atom(u"あ").Atom(u"漢字").Ruby(u"ニホンゴノ", true).Ruby(u"かんじ").Atom(u"い");
    TLineLayout& li = Build(cut.Text(), 200);
    EXPECT_EQ(Lines(li), "あ漢字[か][ん][じ][ニ][ホ][ン][ゴ][ノ]い");
    const TCell* c = li.cells;
    EXPECT_EQ(c[1].attr, ATTR_RUBY_BASE | ATTR_OFS);
    EXPECT_EQ(c[1].offset, 4);
    EXPECT_EQ(Widths(li), (std::vector<int>{17, 21, 20, 9, 9, 9, 9, 9, 9, 9, 9, 17}));
    EXPECT_EQ(c[3].attr, ATTR_RUBY | ATTR_OFS);
    EXPECT_EQ(c[3].offset, 17 + 9);
    EXPECT_EQ(c[6].attr, ATTR_RUBY | ATTR_OFS);
    EXPECT_EQ(c[6].offset, 17);
    EXPECT_EQ(Extent(li, 0), 17 + 45 + 17);
    EXPECT_EQ(Styles(li),
              (std::vector<TUnitStyle>{0, kBoth, kBoth, 0, 0, 0, kL, kL, kL, kL, kL, 0}));
}

TEST_F(StyledLayout, AtomWithOnlyALeftStringIsARubyGroup)
{
    struct Case {
        const char16_t* base;
        const char16_t* left;
        std::vector<int> widths;
        int baseOfs; // the base's leading gap
        int leftOfs; // the left string's start
    } cases[] = {
        {u"東京", u"とう", {17, 17, 17, 9, 9, 17}, 0, 17 + 8},
        {u"東", u"とうきょう", {17, 31, 9, 9, 9, 9, 9, 17}, 14, 17},
    };
    for (const Case& k : cases) {
        CutLine cut;
        cut.Atom(u"あ").Atom(k.base).Ruby(k.left, true).Atom(u"い");
        TLineLayout& li = Build(cut.Text(), 200);
        SCOPED_TRACE(Lines(li));
        EXPECT_EQ(Widths(li), k.widths);
        const TCell* c = li.cells;
        EXPECT_EQ(c[1].attr & ATTR_OFS ? c[1].offset : 0, k.baseOfs);
        EXPECT_EQ(c[1].style, unit_style::kRubyLeft);
        const int first = 1 + static_cast<int>(std::u16string_view(k.base).size());
        EXPECT_EQ(c[first].attr, ATTR_RUBY | ATTR_OFS);
        EXPECT_EQ(c[first].offset, k.leftOfs);
        EXPECT_EQ(c[first].style, kL);
    }
}

TEST_F(StyledLayout, UnitStylesReachTheirCellsSurrogateTailsToo)
{
    const TUnitStyle dots = unit_style::WithMark(0, TEmphasisMark::Sesame, false);
    const TUnitStyle line = unit_style::WithLine(0, TSideLine::Wavy, true);
    CutLine cut;
    cut.Atom(u"あ", dots).Atom(u"\U00020B9F", unit_style::kBold).Atom(u"漢", line).Ruby(u"か");
    cut.Text().style.back() |= unit_style::kItalic; // the ruby unit
    TLineLayout& li = Build(cut.Text(), 200);
    ASSERT_EQ(li.cellCount, 5);
    EXPECT_EQ(Styles(li),
              (std::vector<TUnitStyle>{dots, unit_style::kBold, unit_style::kBold,
                                       line | unit_style::kRubyRight, unit_style::kItalic}));
}

TEST_F(StyledLayout, GroupWithTwoStringsBreaksAndJustifiesAsOne)
{
    // The group 漢字 is 45 wide for its left string; its right string starts
    // 9 into it. Offsets count from the display line's start.
    struct Case {
        const char16_t* before;
        const char16_t* after;
        int lw;
        bool justify;
        const char* lines;
        int rightOfs, leftOfs;
    } cases[] = {
        // Moved whole to the next line (51 + 45 > 80).
        {u"あいう", u"えおか", 80, false, "あいう|漢字[か][ん][じ][ニ][ホ][ン][ゴ][ノ]えお|か", 9,
         0},
        // Stretched by 4 over four slots: both strings move by the slot
        // before the group, not by the one the group itself gains.
        {u"あ", u"いうえおか", 100, true, "あ漢字[か][ん][じ][ニ][ホ][ン][ゴ][ノ]いう|えおか",
         17 + 1 + 9, 17 + 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lines);
        SetLayoutOption(engine_, &TLayoutConfig::justify, k.justify);
        CutLine cut;
        cut.Atom(k.before).Atom(u"漢字").Ruby(u"かんじ").Ruby(u"ニホンゴノ", true).Atom(k.after);
        TLineLayout& li = Build(cut.Text(), k.lw);
        EXPECT_EQ(Lines(li), k.lines);
        int right = -1, left = -1;
        for (int c = 0; c < li.cellCount; ++c) {
            const TCell& v = li.cells[c];
            if ((v.attr & ATTR_RUBY) && (v.attr & ATTR_OFS))
                ((v.style & kL) ? left : right) = v.offset;
        }
        EXPECT_EQ(right, k.rightOfs);
        EXPECT_EQ(left, k.leftOfs);
        if (k.justify) {
            EXPECT_EQ(Extent(li, 0), k.lw);
        }
    }
}

// Styles other than left strings never move a cell: a line laid out with
// every unit styled has the cells of its as-written layout, style aside, and
// the as-written layout has no style at all.
TEST_F(StyledLayout, StylesWithoutLeftStringsKeepTheAsWrittenCells)
{
    const TUnitStyle all = unit_style::kBold | unit_style::kItalic | unit_style::kSmall |
                           unit_style::WithMark(0, TEmphasisMark::WhiteCircle, true) |
                           unit_style::WithLine(0, TSideLine::Double, false);
    SetLayoutOption(engine_, &TLayoutConfig::justify, true);
    for (const int lw : {60, 130, 400}) {
        TLineLayout& plain = Layout::Build(
            "　漢字《かんじ》の「かっこ」。東京都《とうきょうと》※［＃「丈」、第4水準2-1-1］"
            "Latin words 東《あずま》",
            lw);
        TLineText t;
        const TLineAtoms& a = *doc_[0].atoms;
        t.text = a.text;
        t.attr.assign(a.attr.begin(), a.attr.end());
        t.style.assign(a.text.size(), all);
        t.Str.assign(a.Str.begin(), a.Str.end());
        t.Ruby.assign(a.Ruby.begin(), a.Ruby.end());
        TLineLayout& styled = Build(t, lw);
        ASSERT_EQ(styled.cellCount, plain.cellCount);
        ASSERT_EQ(styled.lineCount, plain.lineCount);
        for (int l = 0; l < plain.lineCount; ++l)
            EXPECT_EQ(styled.lineStarts[l], plain.lineStarts[l]);
        for (int k = 0; k < plain.cellCount; ++k) {
            const TCell& p = plain.cells[k];
            const TCell& s = styled.cells[k];
            SCOPED_TRACE(testing::Message() << "lw " << lw << " cell " << k);
            EXPECT_EQ(p.style, 0u);
            EXPECT_EQ(s.style & all, all);
            EXPECT_EQ(s.advance, p.advance);
            EXPECT_EQ(s.offset, p.offset);
            EXPECT_EQ(s.code, p.code);
            EXPECT_EQ(s.attr, p.attr);
        }
    }
}

TEST(LayoutCorpus, RealTextsLayOutConsistentlyAtAnyWidth)
{
    std::filesystem::path dir = ORVEL_CORPUS_DIR;
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "corpus not present";
    TCharClasses classes;
    for (const char* name :
         {"rashomon.txt", "ainu_shinyoshu.txt", "shina_kodo.txt", "hida_kaidan.txt"}) {
        TLoadedDocument doc;
        if (!LoadDocumentFile((dir / name).string(), classes, doc))
            continue;
        for (bool vertical : {false, true}) {
            TTestMetrics metrics(vertical);
            TLayoutEngine engine(metrics);
            for (int lw : {40, 333, 2000}) {
                for (const TLogicalLineInfo& line : doc.lines) {
                    TLineLayout li;
                    engine.LayOutLine(lw, line, li, false);
                    ASSERT_EQ(li.cellCount, line.linesize == 1 && !line.atoms ? 0 : line.linesize);
                    ASSERT_GE(li.lineCount, 1);
                    ASSERT_LE(li.lineCount, li.cellCount + 1);
                    for (int l = 1; l < li.lineCount; ++l)
                        ASSERT_GT(li.lineStarts[l], li.lineStarts[l - 1]) << name;
                }
            }
        }
    }
}

} // namespace
