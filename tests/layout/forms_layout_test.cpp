// Layout of the inline forms of the full notation: type sizes, small raised
// and lowered type, kanbun, 縦中横 (explicit and automatic), turned Latin and
// sideways runs, 割り注 notes and pictures. Lines are cut by the as-written
// loader, so the classes give their attribute bytes, and styled by hand as
// the full notation styles them.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "document/document_loader.h"
#include "layout/layout_engine.h"
#include "layout/test_metrics.h"
#include "platform/utf.h"

#include "../support/layout_options.h"

namespace {

using namespace unit_style;

constexpr TUnitStyle kNote = kWarichu << kInsetShift;
constexpr TUnitStyle kMark = kKanbunMark << kInsetShift;
constexpr TUnitStyle kOkuri = kOkurigana << kInsetShift;
constexpr TUnitStyle kLowered = kScriptLowered << kScriptShift;
constexpr TUnitStyle kRaised = kScriptRaised << kScriptShift;

// One line as the as-written loader cuts it, with styles and pictures set by
// hand on parts of its text.
class FormLine {
public:
    explicit FormLine(std::string_view utf8)
    {
        static const TCharClasses classes;
        TLineLoader loader(classes);
        TDocumentLines doc;
        loader.Append(Utf8ToUtf16(utf8), 0, doc);
        const TLineAtoms& a = *doc[0].atoms;
        t_.text = a.text;
        t_.attr.assign(a.attr.begin(), a.attr.end());
        t_.style.assign(a.text.size(), 0);
        t_.Str.assign(a.Str.begin(), a.Str.end());
        t_.Ruby.assign(a.Ruby.begin(), a.Ruby.end());
    }
    // Or-s style into the units of the first occurrence of part at or after
    // from, its first unit getting first as well.
    FormLine& Set(std::string_view part, TUnitStyle style, TUnitStyle first = 0,
                  std::size_t from = 0)
    {
        const std::u16string p = Utf8ToUtf16(part);
        const std::size_t at = t_.text.find(p, from);
        EXPECT_NE(at, std::u16string::npos) << part;
        if (at == std::u16string::npos)
            return *this;
        for (std::size_t k = 0; k < p.size(); ++k)
            t_.style[at + k] |= style | (k == 0 ? first : 0);
        return *this;
    }
    // A 割り注 note on part.
    FormLine& Note(std::string_view part, std::size_t from = 0)
    {
        return Set(part, kNote, kRunStart, from);
    }
    // The picture of the next U+FFFC that has none.
    FormLine& Picture(int width, int height, bool figure = false)
    {
        const std::size_t from =
            t_.pictures.empty() ? 0 : static_cast<std::size_t>(t_.pictures.back().unit) + 1;
        const std::size_t at = t_.text.find(u'\uFFFC', from);
        EXPECT_NE(at, std::u16string::npos);
        t_.style[at] |= kPicture;
        t_.pictures.push_back(TPictureCell{static_cast<std::int32_t>(at), width, height, figure});
        return *this;
    }
    TLineText& Text() { return t_; }
    // As a line without any style (the as-written mode's).
    FormLine& Unstyled()
    {
        t_.style.clear();
        return *this;
    }

private:
    TLineText t_;
};

class FormsLayout : public testing::Test {
protected:
    void Direction(bool vertical)
    {
        metrics_.SetVertical(vertical);
        SetLayoutOption(engine_, &TLayoutConfig::vertical, vertical);
    }
    TLineLayout& Build(FormLine& line, int lw)
    {
        TLogicalLineInfo info;
        info.atoms = doc_.Store(line.Text());
        info.linesize = static_cast<std::int32_t>(line.Text().text.size());
        TLineLayout& layout = layouts_.emplace_back();
        engine_.LayOutLine(lw, info, layout, false);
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
            if (c.attr & ATTR_RUBY)
                out += u'[';
            out += static_cast<char16_t>(c.code);
            if (c.attr & ATTR_RUBY)
                out += u']';
        }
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
    // The cells that carry all of bits, by index.
    static std::vector<int> With(const TLineLayout& li, std::uint16_t bits)
    {
        std::vector<int> at;
        for (int k = 0; k < li.cellCount; ++k)
            if ((li.cells[k].attr & bits) == bits)
                at.push_back(k);
        return at;
    }
    static int Extent(const TLineLayout& li, int l)
    {
        const int end = l + 1 < li.lineCount ? li.lineStarts[l + 1] : li.cellCount;
        int x = 0;
        for (int k = li.lineStarts[l]; k < end; ++k)
            x += TLayoutEngine::GetCharSize(&li.cells[k]);
        return x;
    }
    static std::vector<int> Feeds(const TLineLayout& li)
    {
        std::vector<int> f;
        for (int l = 0; l < li.lineCount; ++l)
            f.push_back(li.FeedsOf(l));
        return f;
    }

    TTestMetrics metrics_;
    TLayoutEngine engine_{metrics_};
    TDocumentLines doc_;
    std::deque<TLineLayout> layouts_;
};

// Steps +1 +2 +3 -2 are 120 150 200 75 percent: horizontally 17 px type
// becomes 20 26 34 13 and the 16 px base band 19 24 32; vertically 23 px
// type 28 35 46 and the 17 px band 20 26 34. Larger type may take half the
// ruby band (4 horizontally, 5 vertically; all of it, 9, beside ruby) before
// the display line needs another feed (24 horizontally, 26 vertically).
TEST_F(FormsLayout, LargerTypeTakesMoreFeedsSmallerTypeSmallerAdvances)
{
    const struct Case {
        bool vertical;
        const char* text;
        const char* part;
        int step;
        std::vector<int> widths;
        int feeds;
    } cases[] = {
        {false, "あいう", "い", 1, {17, 20, 17}, 1},                // 19 + 4 fits 24
        {false, "あいう", "い", 2, {17, 26, 17}, 2},                // 24 + 4
        {false, "あいう", "い", 3, {17, 34, 17}, 2},                // 32 + 4
        {false, "あいう", "い", -2, {17, 13, 17}, 1},               //
        {false, "aいb", "a", 2, {14, 17, 9}, 2},                    // half-width 9 at 150 %
        {true, "あいう", "い", 1, {23, 28, 23}, 1},                 // 20 + 5 fits 26
        {true, "あいう", "い", 2, {23, 35, 23}, 2},                 // 26 + 5
        {true, "あ漢《かん》い", "漢", 1, {23, 28, 12, 12, 23}, 2}, // 20 + 9 beside ruby
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.part << " " << c.step);
        Direction(c.vertical);
        FormLine line(c.text);
        line.Set(c.part, WithSizeStep(0, c.step));
        TLineLayout& li = Build(line, 400);
        EXPECT_EQ(Widths(li), c.widths);
        EXPECT_EQ(li.feedCount, c.feeds);
        EXPECT_EQ(li.places != nullptr, c.feeds != 1);
    }

    // Ten characters of 34 px on 204: six to a display line, each two feeds.
    Direction(false);
    FormLine big("あいうえおかきくけこ");
    big.Set("あいうえおかきくけこ", WithSizeStep(0, 3));
    TLineLayout& li = Build(big, 204);
    EXPECT_EQ(Lines(li), "あいうえおか|きくけこ");
    EXPECT_EQ(Feeds(li), (std::vector<int>{2, 2}));
    EXPECT_EQ(li.feedCount, 4);
}

TEST_F(FormsLayout, SmallRaisedLoweredAndKanbunTypeTakesRubyAdvancesWithoutBeingRuby)
{
    const struct Case {
        bool vertical;
        const char* text;
        const char* part;
        TUnitStyle style;
        std::vector<int> widths;
    } cases[] = {
        {false, "H2O", "2", kLowered, {9, 5, 9}},
        {false, "α１", "１", kRaised, {17, 9}},
        {true, "α１", "１", kRaised, {23, 12}},
        // Kanbun: a small subscript or superscript after the kanji in
        // horizontal writing, beside it with no advance in vertical.
        {false, "不レ足", "レ", kMark, {17, 9, 17}},
        {true, "不レ足", "レ", kMark, {23, 0, 23}},
        {false, "一寸ン", "ン", kOkuri, {17, 17, 9}},
        {true, "一寸ン", "ン", kOkuri, {23, 23, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Direction(c.vertical);
        FormLine line(c.text);
        line.Set(c.part, c.style | kRunStart);
        TLineLayout& li = Build(line, 400);
        EXPECT_EQ(Widths(li), c.widths);
        EXPECT_EQ(With(li, ATTR_RUBY), std::vector<int>{});
        EXPECT_EQ(li.feedCount, 1);
    }
}

TEST_F(FormsLayout, KanbunStaysWithTheKanjiBeforeIt)
{
    // 。 may not start a display line; the mark before it may not either.
    for (const bool vertical : {false, true}) {
        Direction(vertical);
        FormLine line("あいう不レ。");
        line.Set("レ", kMark | kRunStart);
        TLineLayout& li = Build(line, vertical ? 100 : 80);
        EXPECT_EQ(Lines(li), "あいう|不レ。") << vertical;
    }
}

TEST_F(FormsLayout, TateChuYokoRunIsOneFullWidthCellInVerticalWritingOnly)
{
    Direction(true);
    FormLine line("第24回");
    line.Set("24", kTateChuYoko, kRunStart);
    TLineLayout& v = Build(line, 400);
    EXPECT_EQ(Widths(v), (std::vector<int>{23, 23, 0, 23}));
    EXPECT_EQ(With(v, ATTR_COMBINED), (std::vector<int>{1, 2}));

    // Two runs side by side start apart.
    FormLine two("1224");
    two.Set("12", kTateChuYoko, kRunStart).Set("24", kTateChuYoko, kRunStart);
    EXPECT_EQ(Widths(Build(two, 400)), (std::vector<int>{23, 0, 23, 0}));

    // A character outside the basic plane inside a run keeps its low half.
    FormLine pair("あ※［＃「丈」、第4水準2-1-1］Ａい");
    pair.Set("\U00020089Ａ", kTateChuYoko, kRunStart);
    TLineLayout& p = Build(pair, 400);
    EXPECT_EQ(Widths(p), (std::vector<int>{23, 23, 0, 0, 23}));
    EXPECT_EQ(With(p, ATTR_COMBINED), (std::vector<int>{1, 2, 3}));

    Direction(false);
    TLineLayout& h = Build(line, 400);
    EXPECT_EQ(Widths(h), (std::vector<int>{17, 9, 9, 17}));
    EXPECT_EQ(With(h, ATTR_COMBINED), std::vector<int>{});
    EXPECT_EQ(h.places, nullptr);
}

TEST_F(FormsLayout, TateChuYokoRunIsNeverBroken)
{
    Direction(true);
    // 。 carries the run with it, not its second half.
    FormLine kanji("あ一二。");
    kanji.Set("一二", kTateChuYoko, kRunStart);
    EXPECT_EQ(Lines(Build(kanji, 50)), "あ|一二。");
    // On a page narrower than a cell every cell overflows; the run still
    // ends its display line whole.
    FormLine narrow("第24回");
    narrow.Set("24", kTateChuYoko, kRunStart);
    EXPECT_EQ(Lines(Build(narrow, 20)), "第|24|回|");
}

TEST_F(FormsLayout, TwoHalfWidthDigitsAmongJapaneseTextStandAsTateChuYoko)
{
    SetLayoutOption(engine_, &TLayoutConfig::autoTateChuYoko, true);
    Direction(true);
    const struct Case {
        const char* text;
        std::vector<int> combined;
    } cases[] = {
        {"第24回", {1, 2}},
        {"24日", {0, 1}},                 // at the line's head
        {"あ24", {1, 2}},                 // at its end
        {"24", {0, 1}},                   // alone
        {"第123回", {}},                  // more than two
        {"第2回", {}},                    // fewer
        {"a24あ", {}},                    // beside Latin
        {"あ24b", {}},                    //
        {"あ24.", {}},                    // beside ASCII
        {"é24あ", {}},                    // beside Latin-1
        {"第２４回", {}},                 // full-width digits stand upright anyway
        {"あ｜24《にじゅうよん》", {}},   // a ruby base
        {"漢《かん》24字《じ》", {3, 4}}, // between groups, across atoms
    };
    for (const Case& c : cases) {
        FormLine line(c.text);
        TLineLayout& li = Build(line, 400);
        EXPECT_EQ(With(li, ATTR_COMBINED), c.combined) << c.text;
    }

    // Set exactly as an explicit run is.
    FormLine autoRun("あ24い");
    FormLine explicitRun("あ24い");
    explicitRun.Set("24", kTateChuYoko, kRunStart);
    const TLineLayout& a = Build(autoRun, 400);
    const TLineLayout& e = Build(explicitRun, 400);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a.cells[k].advance, e.cells[k].advance) << k;
        EXPECT_EQ(a.cells[k].attr, e.cells[k].attr) << k;
    }

    // Not in a styled run, nor without the option, nor in horizontal writing.
    FormLine sideways("あ24い");
    sideways.Set("24", kSideways, kRunStart);
    EXPECT_EQ(With(Build(sideways, 400), ATTR_COMBINED), std::vector<int>{});
    FormLine plain("あ24い");
    SetLayoutOption(engine_, &TLayoutConfig::autoTateChuYoko, false);
    EXPECT_EQ(With(Build(plain, 400), ATTR_COMBINED), std::vector<int>{});
    SetLayoutOption(engine_, &TLayoutConfig::autoTateChuYoko, true);
    Direction(false);
    EXPECT_EQ(With(Build(plain, 400), ATTR_COMBINED), std::vector<int>{});
}

TEST_F(FormsLayout, RotatedLatinTurnsPrintableAsciiAtItsHorizontalAdvance)
{
    SetLayoutOption(engine_, &TLayoutConfig::rotateLatin, true);
    Direction(true);
    FormLine line("あabc d,e");
    TLineLayout& li = Build(line, 400);
    EXPECT_EQ(Widths(li), (std::vector<int>{23, 9, 9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(With(li, ATTR_TURNED), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

    // A 縦中横 run stays upright; longer digit runs turn.
    SetLayoutOption(engine_, &TLayoutConfig::autoTateChuYoko, true);
    FormLine digits("第24回第123回");
    TLineLayout& d = Build(digits, 400);
    EXPECT_EQ(With(d, ATTR_COMBINED), (std::vector<int>{1, 2}));
    EXPECT_EQ(With(d, ATTR_TURNED), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(Widths(d), (std::vector<int>{23, 23, 0, 23, 23, 9, 9, 9, 23}));
}

// Typeset lines take the Latin orientation instead of the turned-Latin
// switch: by default a word (two or more letters with a small one, four or
// more characters, words with spaces, three or more digits) turns, a quarter
// em from the kana and kanji beside it; single letters and acronyms stay
// upright.
TEST_F(FormsLayout, TypesetLatinTurnsWordsAndKeepsLettersAndAcronymsUpright)
{
    SetLayoutOption(engine_, &TLayoutConfig::typeset, true);
    SetLayoutOption(engine_, &TLayoutConfig::justify, false);
    Direction(true);
    struct Case {
        const char* text;
        TLatinOrientation latin;
        std::vector<int> turned;
    };
    const Case cases[] = {
        {"あabcい", TLatinOrientation::Auto, {1, 2, 3}},
        {"あAい", TLatinOrientation::Auto, {}},
        {"あGNPい", TLatinOrientation::Auto, {}},
        {"あNASAい", TLatinOrientation::Auto, {1, 2, 3, 4}},
        {"あVol. I, pp.い", TLatinOrientation::Auto, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"第123回", TLatinOrientation::Auto, {1, 2, 3}},
        {"あ x い", TLatinOrientation::Auto, {}},
        {"は the Right。", TLatinOrientation::Auto, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"“Kappa reureu”。“”",
         TLatinOrientation::Auto,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"は the Right。", TLatinOrientation::Auto, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"あAい", TLatinOrientation::Turned, {1}},
        {"あabcい", TLatinOrientation::Upright, {}},
    };
    for (const Case& c : cases) {
        SetLayoutOption(engine_, &TLayoutConfig::latinOrientation, c.latin);
        FormLine line(c.text);
        EXPECT_EQ(With(Build(line, 400), ATTR_TURNED), c.turned) << c.text;
    }
    // The quarter em (5 px of a 23 px cell) goes after the kana before the
    // word and after the word's last letter.
    SetLayoutOption(engine_, &TLayoutConfig::latinOrientation, TLatinOrientation::Auto);
    FormLine word("あabcい");
    EXPECT_EQ(Widths(Build(word, 400)), (std::vector<int>{28, 9, 9, 14, 23}));
    // The switch of the as-written mode is not read.
    SetLayoutOption(engine_, &TLayoutConfig::rotateLatin, true);
    FormLine letter("あAい");
    EXPECT_EQ(With(Build(letter, 400), ATTR_TURNED), std::vector<int>{});
}

// A ruby group longer than the line breaks where it must; in typeset lines
// the full stop after it stays on its line rather than start the next.
TEST_F(FormsLayout, TypesetLinesKeepPunctuationWithAPieceTooLongToBreak)
{
    SetLayoutOption(engine_, &TLayoutConfig::justify, false);
    Direction(true);
    SetLayoutOption(engine_, &TLayoutConfig::typeset, false);
    FormLine before("｜漢字《かんじかんじ》。い");
    EXPECT_EQ(Lines(Build(before, 72)), "漢字[か][ん][じ][か][ん][じ]|。い");
    SetLayoutOption(engine_, &TLayoutConfig::typeset, true);
    FormLine line("｜漢字《かんじかんじ》。い");
    EXPECT_EQ(Lines(Build(line, 72)), "漢字[か][ん][じ][か][ん][じ]。|い");
}

// A group that would leave its line loose divides at the line end, its
// reading in proportion; one that fits there, or a full line, keeps it whole.
TEST_F(FormsLayout, TypesetLinesDivideALongGroupAtTheLineEnd)
{
    SetLayoutOption(engine_, &TLayoutConfig::justify, false);
    struct Case {
        bool vertical;
        const char* line;
        const char* before; // untypeset
        const char* typeset;
    };
    const Case cases[] = {
        {true, "あ｜漢字漢字《かんじかんじ》い", "あ|漢字漢|字[か][ん][じ][か][ん][じ]い",
         "あ漢字[か][ん][じ]|漢字[か][ん][じ]い"},
        {false, "あ｜漢字漢字《かんじかんじ》い", "あ|漢字漢字[か][ん][じ][か][ん][じ]|い",
         "あ漢字漢[か][ん][じ][か]|字[ん][じ]い"},
        // Half its reading does not fit beside the first kanji: whole.
        {true, "ああ｜漢字《かんじかんじ》い", "ああ|漢字[か][ん][じ][か][ん][じ]|い",
         "ああ|漢字[か][ん][じ][か][ん][じ]|い"},
    };
    for (const Case& c : cases) {
        Direction(c.vertical);
        SetLayoutOption(engine_, &TLayoutConfig::typeset, false);
        FormLine before(c.line);
        EXPECT_EQ(Lines(Build(before, 80)), c.before) << c.line;
        SetLayoutOption(engine_, &TLayoutConfig::typeset, true);
        FormLine line(c.line);
        EXPECT_EQ(Lines(Build(line, 80)), c.typeset) << c.line;
    }
}

// Two of the same leader or dash never part in typeset lines: the break
// goes before the pair.
TEST_F(FormsLayout, TypesetLinesKeepLeadersAndDashesTogether)
{
    SetLayoutOption(engine_, &TLayoutConfig::justify, false);
    for (const bool vertical : {true, false}) {
        Direction(vertical);
        const int lw = vertical ? 46 : 34;
        for (const char* text : {"あ……い", "あ――い", "あ‥‥い"}) {
            SetLayoutOption(engine_, &TLayoutConfig::typeset, false);
            FormLine before(text);
            const std::string split = Lines(Build(before, lw));
            EXPECT_EQ(split.find('|'), std::string("あ").size() + 3) << text;
            SetLayoutOption(engine_, &TLayoutConfig::typeset, true);
            FormLine line(text);
            const std::string kept = Lines(Build(line, lw));
            EXPECT_EQ(kept.find('|'), std::string("あ").size()) << text << " " << kept;
        }
    }
}

TEST_F(FormsLayout, TurnedWordsBreakAndJustifyAtTheirSpaces)
{
    SetLayoutOption(engine_, &TLayoutConfig::rotateLatin, true);
    SetLayoutOption(engine_, &TLayoutConfig::justify, false);
    Direction(true);
    // あ 23 + abc 27 + space 9 + defgh 45: g passes 90; the space hangs.
    FormLine words("あabc defgh");
    TLineLayout& w = Build(words, 90);
    EXPECT_EQ(Lines(w), "あabc |defgh");
    EXPECT_EQ(w.cells[4].advance, 0);
    // A word longer than the line is cut where it overflows.
    FormLine longWord("abcdefghijkl");
    EXPECT_EQ(Lines(Build(longWord, 50)), "abcde|fghij|kl");

    // Turned words are justified at the space between them, the 19 px
    // left going there whole; upright Latin in horizontal writing still
    // spreads them over its nine slots, letters included.
    SetLayoutOption(engine_, &TLayoutConfig::justify, true);
    FormLine three("abcd efgh ijkl");
    TLineLayout& v = Build(three, 100);
    EXPECT_EQ(Lines(v), "abcd efgh |ijkl");
    EXPECT_EQ(Widths(v), (std::vector<int>{9, 9, 9, 9, 28, 9, 9, 9, 9, 0, 9, 9, 9, 9}));
    // A turned word alone on its display line has no space to take it.
    FormLine one("abcdefghijkl");
    EXPECT_EQ(Widths(Build(one, 50)).front(), 9);
    Direction(false);
    EXPECT_EQ(Widths(Build(three, 100)),
              (std::vector<int>{12, 11, 11, 11, 11, 11, 11, 11, 11, 0, 9, 9, 9, 9}));
}

// In typeset lines a reading wider than its base lies beside the kana
// around it, by up to one ruby character each side, never beside a kanji or
// a kana another reading lies beside; the base stays centred under it.
TEST_F(FormsLayout, TypesetRubyOverhangsKanaNotKanji)
{
    SetLayoutOption(engine_, &TLayoutConfig::justify, false);
    Direction(false);
    struct Case {
        bool typeset;
        const char* line;
        std::vector<int> widths;
        int baseLead;   // the lead of the base's first cell
        int rubyOffset; // where the reading starts on the line
    };
    // Kana 17, ruby characters 9: ちまた is 27 on a base of 17.
    const Case cases[] = {
        {false, "の巷《ちまた》に", {17, 22, 9, 9, 9, 17}, 5, 17},
        {true, "の巷《ちまた》に", {17, 17, 9, 9, 9, 17}, 0, 12},
        {true, "巷《ちまた》に", {17, 9, 9, 9, 17}, 5, 0},
        {true, "漢｜巷《ちまた》字", {17, 22, 9, 9, 9, 17}, 5, 17},
        // に is beside ちまた already: うら keeps clear of it.
        {true, "巷《ちまた》に恨《うらみ》", {17, 9, 9, 9, 17, 22, 9, 9, 9}, 5, 0},
    };
    for (const Case& c : cases) {
        SetLayoutOption(engine_, &TLayoutConfig::typeset, c.typeset);
        FormLine line(c.line);
        const TLineLayout& li = Build(line, 400);
        EXPECT_EQ(Widths(li), c.widths) << c.line;
        const std::vector<int> bases = With(li, ATTR_RUBY_BASE);
        const std::vector<int> ruby = With(li, ATTR_RUBY | ATTR_OFS);
        ASSERT_FALSE(bases.empty() || ruby.empty()) << c.line;
        EXPECT_EQ(li.cells[bases.front()].offset, c.baseLead) << c.line;
        EXPECT_EQ(li.cells[ruby.front()].offset, c.rubyOffset) << c.line;
    }
}

// Typeset lines hang a 、 or 。 that would start a line past the end of the
// one before, unless what follows it may not start a line either.
TEST_F(FormsLayout, TypesetLinesHangCommasAndFullStops)
{
    SetLayoutOption(engine_, &TLayoutConfig::justify, false);
    SetLayoutOption(engine_, &TLayoutConfig::typeset, true);
    Direction(true);
    struct Case {
        bool hang;
        const char* line;
        const char* lines;
    };
    const Case cases[] = {
        {true, "あいう、えお", "あいう、|えお"},
        {true, "あいう。", "あいう。"},
        {true, "あいう、」え", "あい|う、」|え"},
        {false, "あいう、えお", "あい|う、え|お"},
    };
    for (const Case& c : cases) {
        SetLayoutOption(engine_, &TLayoutConfig::hangPunctuation, c.hang);
        FormLine line(c.line);
        const TLineLayout& li = Build(line, 69);
        EXPECT_EQ(Lines(li), c.lines) << c.line;
    }
}

// Typeset punctuation: side by side the spaces after closing brackets and
// 、。 do not add up; a line that overflows by what those spaces can give
// pushes its last unit in when it may end there.
TEST_F(FormsLayout, TypesetPunctuationJoinsAndPushesIn)
{
    SetLayoutOption(engine_, &TLayoutConfig::justify, false);
    Direction(false);
    for (const bool typeset : {false, true}) {
        SetLayoutOption(engine_, &TLayoutConfig::typeset, typeset);
        FormLine joined("い。」「え");
        const std::vector<int> widths =
            typeset ? std::vector<int>{17, 9, 9, 17, 17} : std::vector<int>{17, 17, 17, 17, 17};
        EXPECT_EQ(Widths(Build(joined, 400)), widths);
    }
    Direction(true);
    struct Case {
        bool typeset;
        const char* line;
        const char* lines;
        int bracket; // the advance of the 」 after
    };
    const Case cases[] = {
        {false, "あ」いうえおか", "あ」いう|えおか", 23},
        {true, "あ」いうえおか", "あ」いうえ|おか", 12},
        // ー may not start a line: the line cannot end after え.
        {true, "あ」いうえーか", "あ」いう|えーか", 23},
    };
    for (const Case& c : cases) {
        SetLayoutOption(engine_, &TLayoutConfig::typeset, c.typeset);
        FormLine line(c.line);
        const TLineLayout& li = Build(line, 104);
        EXPECT_EQ(Lines(li), c.lines) << c.line;
        EXPECT_EQ(li.cells[1].advance, c.bracket) << c.line;
    }
}

// Typeset lines with notes, ruby and punctuation laid out at every width:
// nothing fails, no display line is empty.
TEST_F(FormsLayout, TypesetLinesHoldAtEveryWidth)
{
    SetLayoutOption(engine_, &TLayoutConfig::typeset, true);
    for (const bool vertical : {false, true}) {
        Direction(vertical);
        for (int lw = 8; lw <= 240; ++lw) {
            FormLine line("あ」い、かき、く」け。こ、さ」漢字《かんじ》、しといふあり、にげ入りを里"
                          "俗にごろとよぶ此村に");
            line.Note("かき、く」け。こ、さ」").Note("にげ入りを里俗にごろとよぶ");
            const TLineLayout& li = Build(line, lw);
            for (int l = 1; l < li.lineCount; ++l)
                ASSERT_GT(li.lineStarts[l], li.lineStarts[l - 1]) << lw;
        }
    }
}

// A line without styles after one with left strings: the reading of each
// group looks at the atom after it, and only at what the line itself holds.
TEST_F(FormsLayout, TypesetRubyAfterALineWithLeftStrings)
{
    SetLayoutOption(engine_, &TLayoutConfig::typeset, true);
    FormLine left("あ漢《かん》い");
    left.Set("かん", kLeftSide);
    Build(left, 400);
    FormLine plain("い漢《かんじ》う漢《かんじ》え漢《かんじ》お漢《かんじ》か");
    plain.Unstyled();
    const TLineLayout& li = Build(plain, 400);
    // Each reading lies beside the kana after its kanji: 漢 keeps its cell.
    EXPECT_EQ(Widths(li)[1], 17);
}

// Typeset lines widen word spaces first, by up to half a cell, and spread
// only the rest over every slot but those inside a word.
TEST_F(FormsLayout, TypesetLinesWidenWordSpacesFirst)
{
    SetLayoutOption(engine_, &TLayoutConfig::typeset, true);
    Direction(false);
    FormLine three("abcd efgh ijkl");
    EXPECT_EQ(Widths(Build(three, 100)),
              (std::vector<int>{9, 9, 9, 13, 21, 9, 9, 9, 12, 0, 9, 9, 9, 9}));
}

// Typeset lines never start with what may not begin one: not after a space,
// not after a piece too long to break, not at the head of a 割り注 segment.
// A run of one leader longer than the line parts between pairs where the
// line ends.
TEST_F(FormsLayout, TypesetLinesKeepLineStartsClean)
{
    SetLayoutOption(engine_, &TLayoutConfig::justify, false);
    SetLayoutOption(engine_, &TLayoutConfig::typeset, true);
    Direction(true);
    struct Case {
        const char* line;
        int width;
        const char* lines;
    };
    const Case cases[] = {
        {"ab )い", 30, "ab| )|い"},
        {"｜漢字《かんじかんじ》。」い", 72, "漢字[か][ん][じ][か][ん][じ]。」|い"},
        {"あいう……………………", 140, "あいう……|………………"},
        {"あ……い", 46, "あ|……|い"},
    };
    for (const Case& c : cases) {
        FormLine line(c.line);
        EXPECT_EQ(Lines(Build(line, c.width)), c.lines) << c.line;
    }
    FormLine note("あいかき、くけこ");
    note.Note("かき、くけこ");
    EXPECT_EQ(Lines(Build(note, 66)), "あい|かき、くけこ");
}

TEST_F(FormsLayout, SidewaysRunsTurnInVerticalWritingWhateverTheOption)
{
    // Full-width characters turned at their horizontal advance, in their
    // horizontal forms.
    Direction(true);
    FormLine line("あ（独）い");
    line.Set("（独）", kSideways, kRunStart);
    TLineLayout& v = Build(line, 400);
    EXPECT_EQ(Widths(v), (std::vector<int>{23, 17, 17, 17, 23}));
    EXPECT_EQ(With(v, ATTR_TURNED), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(With(v, ATTR_VERTFORM), std::vector<int>{});

    Direction(false);
    TLineLayout& h = Build(line, 400);
    EXPECT_EQ(With(h, ATTR_TURNED), std::vector<int>{});
    EXPECT_EQ(Widths(h), (std::vector<int>{17, 17, 17, 17, 17}));
}

// Options and styles that set nothing on a line leave its cells as the
// lean layout makes them, break for break.
TEST_F(FormsLayout, FormsThatSetNothingLeaveTheCellsAsTheyWere)
{
    const char* text = "　漢字《かんじ》の「かっこ」。第123回 Latin words, 1 2 東《あずま》";
    const struct Case {
        bool vertical;
        bool autoTcy;
        TUnitStyle style; // on the whole text
    } cases[] = {
        {true, true, 0},              // no run of two digits
        {false, true, 0},             // horizontal: no 縦中横
        {false, false, kSideways},    // horizontal: nothing sideways
        {false, false, kTateChuYoko}, //
    };
    for (const Case& c : cases) {
        for (const int lw : {60, 130, 400}) {
            SCOPED_TRACE(testing::Message()
                         << c.vertical << c.autoTcy << " " << c.style << " @" << lw);
            Direction(c.vertical);
            SetLayoutOption(engine_, &TLayoutConfig::autoTateChuYoko, false);
            FormLine plain(text);
            TLineLayout& before = Build(plain, lw);
            SetLayoutOption(engine_, &TLayoutConfig::autoTateChuYoko, c.autoTcy);
            FormLine styled(text);
            for (TUnitStyle& s : styled.Text().style)
                s |= c.style;
            TLineLayout& after = Build(styled, lw);
            ASSERT_EQ(after.lineCount, before.lineCount);
            for (int l = 0; l < before.lineCount; ++l)
                EXPECT_EQ(after.lineStarts[l], before.lineStarts[l]);
            for (int k = 0; k < before.cellCount; ++k) {
                const TCell& b = before.cells[k];
                const TCell& a = after.cells[k];
                EXPECT_EQ(a.advance, b.advance) << k;
                EXPECT_EQ(a.offset, b.offset) << k;
                EXPECT_EQ(a.attr, b.attr) << k;
            }
            EXPECT_EQ(after.places, nullptr);
        }
    }
}

// 割り注: note characters at ruby size (horizontally 9, or 5 half-width;
// vertically 12), the first half (rounded up) along the line, the rest on
// the second sub-line without advance.
TEST_F(FormsLayout, NoteIsSetOnTwoBalancedSubLines)
{
    const struct Case {
        bool vertical;
        const char* text;
        const char* note;
        std::vector<int> widths;
        std::vector<int> second; // cells on the second sub-line
    } cases[] = {
        {false, "あいろはにほえ", "いろはにほ", {17, 9, 9, 9, 0, 0, 17}, {4, 5}},
        {true, "あいろはにほえ", "いろはにほ", {23, 12, 12, 12, 0, 0, 23}, {4, 5}},
        {false, "いろはに", "いろはに", {9, 9, 0, 0}, {2, 3}},
        {false, "い", "い", {9}, {}},
        // A pair is one character of the note, its low half with it.
        {false, "い※［＃「丈」、第4水準2-1-1］はに", "い\U00020089はに", {9, 9, 0, 0, 0}, {3, 4}},
        // The second sub-line is the wider: its last cell takes the difference.
        {false, "abあい", "abあい", {5, 5, 0, 8}, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Direction(c.vertical);
        FormLine line(c.text);
        line.Note(c.note);
        TLineLayout& li = Build(line, 400);
        EXPECT_EQ(Widths(li), c.widths);
        EXPECT_EQ(With(li, ATTR_SUBLINE), c.second);
        EXPECT_EQ(With(li, ATTR_RUBY), std::vector<int>{});
        EXPECT_EQ(li.lineCount, 1);
    }

    // Notes side by side are balanced apart.
    Direction(false);
    FormLine two("いろはに");
    two.Note("いろ").Note("はに");
    EXPECT_EQ(Widths(Build(two, 400)), (std::vector<int>{9, 0, 9, 0}));
}

TEST_F(FormsLayout, NoteThatDoesNotFitGoesOnOnTheNextDisplayLineBalancedAgain)
{
    SetLayoutOption(engine_, &TLayoutConfig::justify, false);
    const struct Case {
        bool vertical;
        const char* text;
        const char* note;
        int lw;
        const char* lines;
        std::vector<int> second;
        const char* more = nullptr; // the note's text after a ruby group
    } cases[] = {
        // 17 px left after あいう: a pair (9 + 9 side by side), then the
        // other eight, four on each sub-line.
        {false,
         "あいう一二三四五六七八九十え",
         "一二三四五六七八九十",
         68,
         "あいう一二|三四五六七八九十え",
         {4, 9, 10, 11, 12}},
        // 31 px left (12 each): two pairs.
        {true, "あいう一二三四五六", "一二三四五六", 100, "あいう一二三四|五六", {5, 6, 8}},
        // Less than a pair left: the line breaks before the note, where
        // kinsoku lets it (not after the opening bracket).
        {false, "あいう（一二三四）", "一二三四", 70, "あいう|（一二三四）", {6, 7}},
        // A break after the note: 。 takes the whole note with it.
        {false, "あいう一二。", "一二", 68, "あいう|一二。", {4}},
        // A segment never ends inside a ruby group: 二三 with its ruby go on.
        {false,
         "あいう一｜二三《にさん》四",
         "一二三",
         68,
         "あいう|一二三[に][さ][ん]四",
         {5, 9},
         "四"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Direction(c.vertical);
        FormLine line(c.text);
        line.Note(c.note);
        if (c.more)
            line.Set(c.more, kNote);
        TLineLayout& li = Build(line, c.lw);
        EXPECT_EQ(Lines(li), c.lines);
        EXPECT_EQ(With(li, ATTR_SUBLINE), c.second);
        for (int l = 0; l < li.lineCount; ++l)
            EXPECT_LE(Extent(li, l), c.lw) << l;
    }

    // Thirty characters from the line's head at 68: seven pairs to a line.
    Direction(false);
    FormLine longNote("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十");
    longNote.Note("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十");
    TLineLayout& li = Build(longNote, 68);
    ASSERT_EQ(li.lineCount, 3);
    EXPECT_EQ(li.lineStarts[1], 14);
    EXPECT_EQ(li.lineStarts[2], 28);
    EXPECT_EQ(With(li, ATTR_SUBLINE),
              (std::vector<int>{7, 8, 9, 10, 11, 12, 13, 21, 22, 23, 24, 25, 26, 27, 29}));

    // Justified, the display line the note breaks fills the line.
    SetLayoutOption(engine_, &TLayoutConfig::justify, true);
    FormLine justified("あいう一二三四五六七八九十え");
    justified.Note("一二三四五六七八九十");
    TLineLayout& j = Build(justified, 68);
    EXPECT_EQ(Extent(j, 0), 68);
    EXPECT_EQ(Widths(j)[4], 0);
}

TEST_F(FormsLayout, RubyInsideANoteIsCentredWhereItsBaseIsDrawn)
{
    Direction(false);
    // 古くは石 on the first sub-line from 17: 石 at 44, its ruby (18 px)
    // centred on its 9 px.
    FormLine line("あ古くは石《いは》に作る");
    line.Note("古くは石").Set("に作る", kNote);
    TLineLayout& li = Build(line, 400);
    EXPECT_EQ(Lines(li), "あ古くは石[い][は]に作る");
    EXPECT_EQ(Widths(li), (std::vector<int>{17, 9, 9, 9, 9, 9, 9, 0, 0, 0}));
    EXPECT_EQ(With(li, ATTR_SUBLINE), (std::vector<int>{7, 8, 9}));
    const TCell& ruby = li.cells[5];
    EXPECT_EQ(ruby.attr, ATTR_RUBY | ATTR_OFS);
    EXPECT_EQ(ruby.offset, 44 - 4);
    EXPECT_EQ(Inset(ruby.style), kWarichu);
    EXPECT_EQ(li.cells[4].attr & ATTR_RUBY_BASE, ATTR_RUBY_BASE);
}

TEST_F(FormsLayout, InlinePicturesStandAsHighAsTheType)
{
    const struct Case {
        bool vertical;
        int width, height;
        int along, across;
    } cases[] = {
        {false, 25, 36, 11, 16},   // glyph-sized: 36 high becomes the 16 px band
        {true, 25, 36, 24, 17},    // 25 wide becomes the 17 px band
        {false, 60, 10, 96, 16},   // small: scaled up too
        {false, 100, 30, 53, 16},  // larger: scaled down to the band
        {false, 100, 10, 100, 10}, // larger but thin: as it is
        {false, 0, 0, 17, 16},     // size unknown: a cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.vertical);
        Direction(c.vertical);
        const TPictureExtent e = engine_.PictureExtent(TPictureCell{0, c.width, c.height}, 400);
        EXPECT_EQ(e.along, c.along);
        EXPECT_EQ(e.across, c.across);
        FormLine line("あ\uFFFCい");
        line.Picture(c.width, c.height);
        TLineLayout& li = Build(line, 400);
        const int cell = c.vertical ? 23 : 17;
        EXPECT_EQ(Widths(li), (std::vector<int>{cell, c.along, cell}));
        EXPECT_EQ(li.places, nullptr);
    }

    // A picture carries ruby as any base does: かたち (27) spreads it.
    Direction(false);
    FormLine ruby("あ｜\uFFFC《かたち》い");
    ruby.Picture(25, 36);
    TLineLayout& li = Build(ruby, 400);
    EXPECT_EQ(Lines(li), "あ\uFFFC[か][た][ち]い");
    EXPECT_EQ(Extent(li, 0), 17 + 27 + 17);
}

TEST_F(FormsLayout, FigureIsScaledToThePageCentredAndTakesItsFeeds)
{
    const struct Case {
        bool vertical;
        int areaAcross; // the page across the lines, 0 for unknown
        int width, height;
        int along, start, feeds;
    } cases[] = {
        // 120 x 90 at 72 ppi is 160 x 120 on the page.
        {false, 400, 120, 90, 160, 220, 5}, // 120 / 24
        {true, 400, 120, 90, 120, 240, 7},  // 160 / 26
        // 850 x 580 is 1133 x 773: to 600 along (409 across), then to 400
        // across (586 along); 17 feeds capped at the page's 16 lines.
        {false, 400, 850, 580, 586, 7, 16},
        {false, 0, 850, 580, 600, 0, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.vertical);
        Direction(c.vertical);
        if (c.vertical)
            SetPageArea(engine_, c.areaAcross, 600);
        else
            SetPageArea(engine_, 600, c.areaAcross);
        FormLine line("\uFFFC");
        line.Picture(c.width, c.height, true);
        TLineLayout& li = Build(line, 600);
        EXPECT_EQ(Widths(li), std::vector<int>{c.along});
        EXPECT_EQ(engine_.PictureExtent(line.Text().pictures[0], 600).along, c.along);
        ASSERT_NE(li.places, nullptr);
        EXPECT_EQ(li.places[0].start, c.start);
        EXPECT_EQ(li.places[0].feeds, c.feeds);
        EXPECT_EQ(li.feedCount, c.feeds);
    }

    // A caption on the figure's line goes below it; the figure's display
    // line is not stretched. 113 x 620 is 151 x 827: 73 x 400 on the page.
    Direction(false);
    SetPageArea(engine_, 600, 400);
    SetLayoutOption(engine_, &TLayoutConfig::justify, true);
    FormLine captioned("\uFFFC縮図の図");
    captioned.Picture(113, 620, true).Set("縮図の図", kSmall);
    TLineLayout& li = Build(captioned, 600);
    EXPECT_EQ(Lines(li), "\uFFFC|縮図の図");
    EXPECT_EQ(Widths(li), (std::vector<int>{73, 17, 17, 17, 17}));
    EXPECT_EQ(Feeds(li), (std::vector<int>{16, 1}));
    EXPECT_EQ(li.places[0].start, 263);
    EXPECT_EQ(li.places[1].start, 0);
}

TEST_F(FormsLayout, PicturesAreFoundByTheirUnit)
{
    const TPictureCell pictures[] = {{2, 10, 10, false}, {7, 20, 20, true}};
    EXPECT_EQ(TLayoutEngine::PictureAt(pictures, 2), &pictures[0]);
    EXPECT_EQ(TLayoutEngine::PictureAt(pictures, 7), &pictures[1]);
    EXPECT_EQ(TLayoutEngine::PictureAt(pictures, 3), nullptr);
    EXPECT_EQ(TLayoutEngine::PictureAt({}, 0), nullptr);
}

} // namespace
