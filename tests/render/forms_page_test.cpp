// Pages of the full notation's inline forms, drawn from display lines laid
// out by hand as the layout hands them over: type of other sizes, raised and
// lowered small type, 縦中横, turned glyphs, 割り注, kanbun, inline boxes,
// runs of dashes and leaders, and pictures.
#include "render/page_renderer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <climits>
#include <initializer_list>
#include <map>
#include <vector>

#include <zlib.h>

#include "layout/cell.h"

#include "../support/layout_options.h"
#include "../support/qt_application.h"

namespace {

using namespace unit_style;

bool IsInk(QRgb pixel)
{
    return qGray(pixel) < 160;
}

// Cells as the layout makes them: their characters, attribute word and unit
// style, and each one's advance (kMeasured: as the fonts measure it,
// kSmallType: in ruby-size type).
constexpr int kMeasured = -1;
constexpr int kSmallType = -2;
struct Cell {
    std::u16string_view text;
    std::uint16_t attr = 0;
    TUnitStyle style = 0;
    int width = kMeasured;
};

// Ink in layout terms: along the display line and across it, inclusive.
struct Extent {
    int alongFrom = INT_MAX, alongTo = INT_MIN;
    int acrossFrom = INT_MAX, acrossTo = INT_MIN;
    bool Empty() const { return alongTo < alongFrom; }
    int Along() const { return Empty() ? 0 : alongTo - alongFrom + 1; }
    int Across() const { return Empty() ? 0 : acrossTo - acrossFrom + 1; }
};

// A picture the document's folder holds, by name.
using Files = std::map<std::string, QByteArray>;

class MemoryPictures final : public TPictureSource {
public:
    explicit MemoryPictures(Files files) : files_(std::move(files)) {}
    std::optional<QByteArray> Read(std::string_view name, qint64 maxBytes) override
    {
        ++reads;
        const auto it = files_.find(std::string(name));
        if (it == files_.end() || it->second.size() > maxBytes)
            return std::nullopt;
        return it->second;
    }
    int reads = 0;

private:
    Files files_;
};

QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

QByteArray SolidPng(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return Encoded(image, "png");
}

// A 16-point page (IPAMincho, ruby at half size) of 400 x 300 pixels with
// one logical line of cells laid out by hand on its first display line.
class FormsPage : public testing::Test {
protected:
    void SetUp() override
    {
        view_.size = 16;
        fonts_.Configure(view_, false);
        SetLayoutOption(engine_, &TLayoutConfig::joinDashRuns, true);
    }

    // Lays cells out as one display line of one logical line (taking feeds
    // line feeds) and draws the page. pictures: the line's picture cells.
    void Draw(bool vertical, std::initializer_list<Cell> cells,
              std::vector<TPictureCell> pictures = {}, int feeds = 1)
    {
        SetLayoutOption(engine_, &TLayoutConfig::vertical, vertical);
        fonts_.Configure(view_, vertical);
        SetPageArea(engine_, kWidth, kHeight);
        renderer_.RebuildBitmap(kWidth, kHeight);
        feeds_ = feeds;

        TLineText t;
        TUnitStyle summary = 0;
        for (const Cell& c : cells) {
            t.text += c.text;
            t.attr.insert(t.attr.end(), c.text.size(), 0);
            t.style.insert(t.style.end(), c.text.size(), c.style);
            summary |= c.style;
        }
        TTextEntry atom;
        atom.length = static_cast<std::uint32_t>(t.text.size());
        t.Str.push_back(atom);
        t.pictures = pictures;
        doc_ = TDocumentLines();
        doc_.pictures = names_;
        TLogicalLineInfo info;
        info.atoms = doc_.Store(t);
        info.linesize = static_cast<std::int32_t>(t.text.size());
        doc_.push_back(std::move(info));
        fonts_.SetDocumentStyles(summary, false);
        position_.SetDocument(&doc_);

        TLineLayout& lay = position_.Layouts()[0];
        const auto n = static_cast<std::int32_t>(t.text.size());
        lay.ownedCells = std::make_unique<TCell[]>(static_cast<std::size_t>(n));
        lay.ownedStarts = std::make_unique<std::int32_t[]>(1);
        lay.ownedStarts[0] = 0;
        std::int32_t k = 0;
        for (const Cell& c : cells) {
            for (const char16_t u : c.text) {
                TCell& v = lay.ownedCells[static_cast<std::size_t>(k++)];
                v.code = u;
                v.attr = c.attr;
                v.style = c.style;
                const std::u16string_view unit(&u, 1);
                int width = c.width;
                if (width == kMeasured)
                    width = fonts_.GetFontWidth(unit, c.attr);
                else if (width == kSmallType)
                    width = fonts_.GetFontWidth(unit, c.attr | ATTR_RUBY);
                v.advance = static_cast<std::uint16_t>(width);
            }
        }
        lay.ownedCells[static_cast<std::size_t>(n - 1)].attr |= ATTR_LINE_END | ATTR_LOGICAL_END;
        lay.cells = lay.ownedCells.get();
        lay.lineStarts = lay.ownedStarts.get();
        lay.lineCount = 1;
        lay.cellCount = n;
        if (feeds > 1) {
            lay.places = std::make_unique<TDisplayLinePlace[]>(1);
            lay.places[0].feeds = feeds;
        }
        lay.feedCount = feeds;
        lay.drawWidth = engine_.Config().LineLength();
        position_.SetPageStartAtTop();
        renderer_.DrawPage(0, 0);
    }
    int feeds_ = 1;

    // Where cell k of the line starts along it, and where it ends.
    int Start(int k)
    {
        int along = 0;
        for (int j = 0; j < k; ++j)
            along += position_.Layouts()[0].cells[j].advance;
        return along;
    }
    int End(int k) { return Start(k) + position_.Layouts()[0].cells[k].advance; }

    // Across the first display line: the base band starts after the mark gap
    // and the ruby band of its last feed.
    int Base() const
    {
        return (feeds_ - 1) * fonts_.GetFeedPixels() + fonts_.Room().markGap + fonts_.RubyPitch();
    }
    int Pitch() const { return fonts_.BasePitch(); }

    bool Ink(int along, int across) const
    {
        const QImage& page = renderer_.Image();
        const int x = engine_.Config().vertical ? kWidth - 1 - across : along;
        const int y = engine_.Config().vertical ? along : across;
        return page.rect().contains(x, y) && IsInk(page.pixel(x, y));
    }
    // The ink along [a0, a1) and across [d0, d1).
    Extent InkIn(int a0, int a1, int d0, int d1) const
    {
        Extent e;
        for (int a = std::max(0, a0); a < a1; ++a) {
            for (int d = std::max(0, d0); d < d1; ++d) {
                if (!Ink(a, d))
                    continue;
                e.alongFrom = std::min(e.alongFrom, a);
                e.alongTo = std::max(e.alongTo, a);
                e.acrossFrom = std::min(e.acrossFrom, d);
                e.acrossTo = std::max(e.acrossTo, d);
            }
        }
        return e;
    }

    static constexpr int kWidth = 700;
    static constexpr int kHeight = 700;

    struct App {
        App() { EnsureApplication(); }
    } app_;
    TFontSet fonts_{96};
    TLayoutEngine engine_{fonts_};
    TPositionModel position_{engine_};
    TViewSettings view_; // ＭＳ 明朝, ruby at half size
    TPageRenderer renderer_{fonts_, position_, view_};
    TDocumentLines doc_;
    std::vector<TDocumentLines::TPicture> names_;
};

TEST_F(FormsPage, LargerTypeGrowsFromTheFarSideAndSmallerTypeKeepsTheLine)
{
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        // Two feeds, as the layout gives a display line of larger type.
        Draw(vertical,
             {{u"漢"},
              {u"漢", 0, WithSizeStep(0, 3), fonts_.GetScaledWidth(u"漢", 0, 200)},
              {u"漢", 0, WithSizeStep(0, -3), fonts_.GetScaledWidth(u"漢", 0, 60)}},
             {}, 2);
        const int span = 2 * fonts_.GetFeedPixels();
        const Extent body = InkIn(Start(0), End(0), 0, span);
        const Extent large = InkIn(Start(1), End(1), 0, span);
        const Extent small = InkIn(Start(2), End(2), 0, span);
        ASSERT_FALSE(body.Empty());
        EXPECT_NEAR(large.Across(), 2 * body.Across(), 3);
        EXPECT_NEAR(small.Across(), 0.6 * body.Across(), 2);
        // Larger type ends where body type does on the far side (left of a
        // column, the bottom of a horizontal line) and reaches towards the
        // near side.
        EXPECT_NEAR(large.acrossTo, body.acrossTo, 2);
        EXPECT_LT(large.acrossFrom, body.acrossFrom - body.Across() / 2);
        if (vertical) {
            // Smaller type stays on the column's axis.
            EXPECT_NEAR(small.acrossFrom + small.acrossTo, body.acrossFrom + body.acrossTo, 2);
        } else {
            // ... and on the baseline of a horizontal line.
            EXPECT_NEAR(small.acrossTo, body.acrossTo, 2);
        }
    }
}

TEST_F(FormsPage, RaisedAndLoweredSmallTypeSitOnTheirSidesOfTheLine)
{
    struct Case {
        bool vertical;
        TScriptKind kind;
    } cases[] = {{true, kScriptRaised},
                 {true, kScriptLowered},
                 {false, kScriptRaised},
                 {false, kScriptLowered}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertical << " " << c.kind);
        Draw(c.vertical, {{u"漢"}, {u"字", 0, c.kind << kScriptShift, kSmallType}, {u"漢"}});
        const Extent body = InkIn(Start(0), End(0), 0, 3 * Pitch());
        const Extent small = InkIn(Start(1), End(1), 0, 3 * Pitch());
        ASSERT_FALSE(small.Empty());
        EXPECT_LT(small.Across(), body.Across() * 2 / 3);
        EXPECT_LT(small.Along(), body.Along() * 2 / 3);
        // Raised: the near side (right of a column, the top of a line);
        // lowered: the far side.
        const int middle = Base() + Pitch() / 2;
        if (c.kind == kScriptRaised) {
            EXPECT_LT(small.acrossFrom + small.acrossTo, 2 * middle);
            EXPECT_GE(small.acrossFrom, body.acrossFrom - 1);
        } else {
            EXPECT_GT(small.acrossFrom + small.acrossTo, 2 * middle);
            EXPECT_LT(small.acrossTo, Base() + Pitch());
        }
    }
}

TEST_F(FormsPage, CombinedRunStandsAcrossTheColumnInsideItsOneCell)
{
    const std::u16string_view runs[] = {u"12", u"（ａ）", u"100"};
    const int em = fonts_.CellPixels();
    const int W = fonts_.TextWidth(FONT_NORMAL, u"あ");
    for (const std::u16string_view run : runs) {
        SCOPED_TRACE(QString::fromStdU16String(std::u16string(run)).toStdString());
        SetLayoutOption(engine_, &TLayoutConfig::vertical, true);
        fonts_.Configure(view_, true);
        const int cell = fonts_.GetFontWidth(u"漢", 0);
        Draw(true, {{u"漢"},
                    {run.substr(0, 1), ATTR_COMBINED, kTateChuYoko | kRunStart, cell},
                    {run.substr(1), ATTR_COMBINED, kTateChuYoko, 0},
                    {u"漢"}});
        const int last = static_cast<int>(run.size());
        const Extent ink = InkIn(End(0), Start(last + 1), 0, 3 * Pitch());
        ASSERT_FALSE(ink.Empty());
        // Inside its one cell, and across the column no wider than an em.
        EXPECT_GE(ink.alongFrom, Start(1));
        EXPECT_LT(ink.alongTo, Start(1) + em);
        EXPECT_GE(ink.acrossFrom, Base());
        EXPECT_LT(ink.acrossTo, Base() + Pitch());
        EXPECT_LE(ink.Across(), W);
        EXPECT_NEAR(ink.acrossFrom + ink.acrossTo, 2 * Base() + W, 3) << "centred on the axis";
        // Figures set across, not down: more across than along.
        if (run[0] != u'（') {
            EXPECT_GT(ink.Across(), ink.Along());
        }
        // The cell after it starts where it ends.
        EXPECT_EQ(Start(last + 1), Start(1) + cell);
    }
}

// Full-width letters and digits in a run are set in their half-width forms,
// never full-width glyphs squeezed: （ａ） draws as (a) does.
TEST_F(FormsPage, CombinedRunSetsFullWidthLettersHalfWidth)
{
    SetLayoutOption(engine_, &TLayoutConfig::vertical, true);
    fonts_.Configure(view_, true);
    const int cell = fonts_.GetFontWidth(u"漢", 0);
    Extent inks[2];
    const std::u16string_view runs[] = {u"（ａ）", u"(a)"};
    for (int k = 0; k < 2; ++k) {
        Draw(true, {{u"漢"},
                    {runs[k].substr(0, 1), ATTR_COMBINED, kTateChuYoko | kRunStart, cell},
                    {runs[k].substr(1), ATTR_COMBINED, kTateChuYoko, 0},
                    {u"漢"}});
        inks[k] = InkIn(End(0), Start(4), 0, 3 * Pitch());
        ASSERT_FALSE(inks[k].Empty());
    }
    EXPECT_EQ(inks[0].Across(), inks[1].Across());
    EXPECT_EQ(inks[0].Along(), inks[1].Along());
}

// Runs next to each other stay apart: each in its own cell.
TEST_F(FormsPage, CombinedRunsNextToEachOtherStayInTheirCells)
{
    SetLayoutOption(engine_, &TLayoutConfig::vertical, true);
    fonts_.Configure(view_, true);
    const int cell = fonts_.GetFontWidth(u"漢", 0);
    const TUnitStyle marked = kTateChuYoko;
    Draw(true, {{u"1", ATTR_COMBINED, marked | kRunStart, cell},
                {u"2", ATTR_COMBINED, marked, 0},
                {u"3", ATTR_COMBINED, marked | kRunStart, cell},
                {u"4", ATTR_COMBINED, marked, 0},
                {u"5", ATTR_COMBINED, 0, cell}, // digits the layout combines
                {u"6", ATTR_COMBINED, 0, 0},
                {u"漢"}});
    for (const int first : {0, 2, 4}) {
        SCOPED_TRACE(first);
        const Extent ink = InkIn(Start(first), Start(first) + cell, 0, 3 * Pitch());
        ASSERT_FALSE(ink.Empty());
        // Set across the column, not squeezed with the next run into one em.
        EXPECT_GT(ink.Across(), fonts_.TextWidth(FONT_NORMAL, u"あ") * 2 / 3);
        EXPECT_LT(ink.alongTo, Start(first) + cell);
    }
}

TEST_F(FormsPage, TurnedGlyphsLieAlongTheColumnWithTheirTopsToTheRight)
{
    Draw(true, {{u"漢"}, {u"lP", ATTR_TURNED}, {u"漢"}});
    const Extent l = InkIn(Start(1), End(1), 0, 3 * Pitch());
    const Extent p = InkIn(Start(2), End(2), 0, 3 * Pitch());
    ASSERT_FALSE(l.Empty());
    ASSERT_FALSE(p.Empty());
    // A tall thin letter turned is wide across the column and short along
    // it, within its own advance, which is its width.
    EXPECT_GT(l.Across(), 3 * l.Along());
    EXPECT_EQ(End(1) - Start(1), fonts_.TextWidth(FONT_NORMAL, u"l") + 1);
    EXPECT_LT(p.alongTo, End(2));
    // The bowl of the P, at its top, faces right: the near half across holds
    // more of its ink.
    const int middle = (p.acrossFrom + p.acrossTo + 1) / 2;
    auto inkCount = [&](int d0, int d1) {
        int n = 0;
        for (int a = Start(2); a < End(2); ++a)
            for (int d = d0; d < d1; ++d)
                n += Ink(a, d);
        return n;
    };
    EXPECT_GT(4 * inkCount(p.acrossFrom, middle), 5 * inkCount(middle, p.acrossTo + 1));
    // Both on one axis.
    EXPECT_NEAR(l.acrossFrom + l.acrossTo, p.acrossFrom + p.acrossTo, 4);
}

TEST_F(FormsPage, WarichuSetsTwoSubLinesInsideTheBaseBand)
{
    const TUnitStyle note = kWarichu << kInsetShift;
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        Draw(vertical, {{u"漢"},
                        {u"■", 0, note | kRunStart, kSmallType},
                        {u"■", 0, note, kSmallType},
                        {u"●", ATTR_SUBLINE, note, 0},
                        {u"●", ATTR_SUBLINE, note, 0},
                        {u"漢"}});
        const int middle = Base() + Pitch() / 2;
        // Nothing outside the base band; the second sub-line beside the
        // first, unit by unit, each in its half.
        EXPECT_TRUE(InkIn(Start(1), End(2), 0, Base()).Empty());
        EXPECT_TRUE(InkIn(Start(1), End(2), Base() + Pitch(), 3 * Pitch()).Empty());
        for (int k = 1; k <= 2; ++k) {
            SCOPED_TRACE(k);
            const Extent first = InkIn(Start(k), End(k), Base(), middle);
            const Extent second = InkIn(Start(k), End(k), middle, Base() + Pitch());
            ASSERT_FALSE(first.Empty());
            ASSERT_FALSE(second.Empty());
            EXPECT_LT(first.Along(), Pitch() * 2 / 3);
            EXPECT_LT(first.Across(), Pitch() / 2);
            EXPECT_LT(second.Across(), Pitch() / 2);
            EXPECT_NEAR(first.alongFrom + first.alongTo, second.alongFrom + second.alongTo, 2);
        }
        EXPECT_EQ(Start(5), End(2)) << "the second sub-line takes no room";
    }
}

TEST_F(FormsPage, KanbunSitsBesideTheKanjiBeforeIt)
{
    const TUnitStyle mark = kKanbunMark << kInsetShift;
    const TUnitStyle okurigana = kOkurigana << kInsetShift;
    // Vertical: the annotations take no cell; okurigana go down the right
    // from the kanji's middle, marks down the left from near its bottom,
    // one after another.
    Draw(true, {{u"謂"},
                {u"テ", 0, okurigana | kRunStart, 0},
                {u"一", 0, mark | kRunStart, 0},
                {u"レ", 0, mark, 0},
                {u"謂"}});
    EXPECT_EQ(Start(4), End(0));
    const int middle = Start(0) + (End(0) - Start(0)) / 2;
    // What stands out of the base band on either side.
    const Extent right = InkIn(0, 3 * Pitch(), 0, Base());
    const Extent left = InkIn(0, 3 * Pitch(), Base() + Pitch(), 3 * Pitch());
    ASSERT_FALSE(right.Empty());
    ASSERT_FALSE(left.Empty());
    EXPECT_GE(right.alongFrom, middle);
    EXPECT_LT(right.alongTo, End(0) + Pitch() / 2);
    EXPECT_GE(right.Across(), fonts_.RubyPitch() / 3);
    // 一 over レ: together longer along than one of them, from past the
    // kanji's middle into the next kanji's cell.
    EXPECT_GT(left.alongFrom, middle);
    EXPECT_GT(left.Along(), fonts_.RubyPitch());
    EXPECT_GT(left.alongTo, End(0) + fonts_.RubyPitch() / 2);
    EXPECT_GE(left.Across(), fonts_.RubyPitch() / 3);

    // Horizontal: marks lowered and okurigana raised in their own cells.
    Draw(false, {{u"謂"},
                 {u"テ", 0, okurigana | kRunStart, kSmallType},
                 {u"レ", 0, mark | kRunStart, kSmallType},
                 {u"謂"}});
    const int half = Base() + Pitch() / 2;
    EXPECT_FALSE(InkIn(Start(1), End(1), Base(), half).Empty());
    EXPECT_TRUE(InkIn(Start(1), End(1), half + 2, Base() + Pitch()).Empty());
    EXPECT_FALSE(InkIn(Start(2), End(2), half, Base() + Pitch()).Empty());
    EXPECT_TRUE(InkIn(Start(2), End(2), Base(), half - 2).Empty());
}

TEST_F(FormsPage, InlineBoxIsRuledAroundItsRunOnly)
{
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        Draw(vertical, {{u"あ"}, {u"罫囲", 0, kRuledBox}, {u"い"}});
        // A thin rule just outside the base band, near and far, along the
        // whole run and no further; and the run's two ends.
        for (const int across : {Base() - 1, Base() + Pitch()}) {
            SCOPED_TRACE(across);
            EXPECT_EQ(InkIn(Start(1), End(2), across, across + 1).Along(), End(2) - Start(1));
            EXPECT_TRUE(InkIn(0, Start(1), across, across + 1).Empty());
            EXPECT_TRUE(InkIn(End(2), End(3), across, across + 1).Empty());
        }
        EXPECT_GE(InkIn(Start(1), Start(1) + 1, Base(), Base() + Pitch()).Across(), Pitch());
        EXPECT_GE(InkIn(End(2) - 1, End(2), Base(), Base() + Pitch()).Across(), Pitch());
    }
}

// Dashes run on unbroken across justified cells; leaders are three evenly
// spaced dots a cell. As written, every glyph stands on its own.
TEST_F(FormsPage, DashesJoinAndLeadersSpreadEvenly)
{
    struct Case {
        bool vertical;
        std::u16string_view run;
    } cases[] = {{true, u"――"}, {false, u"――"}, {true, u"——"}, {false, u"———"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertical << " " << c.run.size());
        SetLayoutOption(engine_, &TLayoutConfig::vertical, c.vertical);
        fonts_.Configure(view_, c.vertical);
        // Justified: every cell a quarter em wider than its glyph.
        const int wide = fonts_.GetFontWidth(u"―", ATTR_VERTFORM) + fonts_.CellPixels() / 4;
        const int last = static_cast<int>(c.run.size());
        Extent ink[2];
        int gaps[2] = {0, 0};
        for (const bool joined : {false, true}) {
            SetLayoutOption(engine_, &TLayoutConfig::joinDashRuns, joined);
            Draw(c.vertical, {{u"漢"}, {c.run, ATTR_VERTFORM, 0, wide}, {u"漢"}});
            const Extent e = InkIn(End(0), Start(last + 1), 0, 3 * Pitch());
            ASSERT_FALSE(e.Empty());
            for (int a = e.alongFrom; a <= e.alongTo; ++a)
                gaps[joined] += InkIn(a, a + 1, e.acrossFrom, e.acrossTo + 1).Empty();
            ink[joined] = e;
        }
        EXPECT_GT(gaps[false], 0) << "glyph by glyph, the justified run has gaps";
        EXPECT_EQ(gaps[true], 0);
        // The rule lies where the glyphs were, as thick as their stroke.
        EXPECT_NEAR(ink[true].alongFrom, ink[false].alongFrom, 2);
        EXPECT_NEAR(ink[true].alongTo, ink[false].alongTo, 2);
        EXPECT_NEAR(ink[true].acrossFrom, ink[false].acrossFrom, 1);
        EXPECT_NEAR(ink[true].acrossTo, ink[false].acrossTo, 1);
    }
    SetLayoutOption(engine_, &TLayoutConfig::joinDashRuns, true);
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "leaders vertical" : "leaders horizontal");
        SetLayoutOption(engine_, &TLayoutConfig::vertical, vertical);
        fonts_.Configure(view_, vertical);
        const int wide = fonts_.GetFontWidth(u"…", ATTR_VERTFORM) + 7;
        Draw(vertical, {{u"漢"}, {u"……", ATTR_VERTFORM, 0, wide}, {u"漢"}});
        // The dots' middles along the run.
        std::vector<double> dots;
        int from = -1;
        for (int a = End(0); a <= Start(3); ++a) {
            const bool ink = !InkIn(a, a + 1, 0, 3 * Pitch()).Empty();
            if (ink && from < 0)
                from = a;
            if (!ink && from >= 0) {
                dots.push_back((from + a - 1) / 2.0);
                from = -1;
            }
        }
        ASSERT_EQ(dots.size(), 6u);
        const double gap = (Start(3) - End(0)) / 6.0;
        for (std::size_t k = 0; k < dots.size(); ++k)
            EXPECT_NEAR(dots[k], End(0) + (k + 0.5) * gap, 1.0) << k;
    }
}

TEST_F(FormsPage, InlinePictureIsScaledIntoItsCellAndFigureCentredOverItsFeeds)
{
    auto source = std::make_shared<MemoryPictures>(Files{
        {"fig_01.png", SolidPng(25, 36, Qt::red)}, {"fig_02.png", SolidPng(200, 100, Qt::blue)}});
    renderer_.SetPictureSource(source);
    names_ = {{0, 1, "fig_01.png", u"「凵」のような形"}};
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        SetLayoutOption(engine_, &TLayoutConfig::vertical, vertical);
        fonts_.Configure(view_, vertical);
        const int cell = fonts_.CellPixels();
        Draw(vertical, {{u"漢"}, {u"\uFFFC", 0, kPicture, cell}, {u"漢"}},
             {TPictureCell{1, 25, 36, false}});
        const QImage& page = renderer_.Image();
        int red = 0;
        QRect box;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixelColor(x, y) == QColor(Qt::red)) {
                    ++red;
                    box |= QRect(x, y, 1, 1);
                }
        // As large as the cell allows, its shape kept, in the cell.
        const QRectF expected = vertical
                                    ? QRectF(kWidth - Base() - Pitch(), Start(1), Pitch(), cell)
                                    : QRectF(Start(1), Base(), cell, Pitch());
        EXPECT_TRUE(expected.adjusted(-1, -1, 1, 1).contains(QRectF(box)))
            << box.x() << "," << box.y();
        EXPECT_NEAR(box.height(), std::min<double>(expected.height(), expected.width() * 36 / 25),
                    1);
        EXPECT_NEAR(box.width() * 36.0 / 25, box.height(), 2);
        EXPECT_EQ(red, box.width() * box.height());
    }

    // A figure: a line of its own over eight feeds, its cell as long as the
    // layout makes it, centred across the feeds.
    names_ = {{0, 0, "fig_02.png", u"図"}};
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "figure vertical" : "figure horizontal");
        SetLayoutOption(engine_, &TLayoutConfig::vertical, vertical);
        fonts_.Configure(view_, vertical);
        const int along = vertical ? 120 : 300;
        Draw(vertical, {{u"\uFFFC", 0, kPicture, along}}, {TPictureCell{0, 200, 100, true}}, 8);
        const QImage& page = renderer_.Image();
        QRect box;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixelColor(x, y) == QColor(Qt::blue))
                    box |= QRect(x, y, 1, 1);
        const int across = 8 * fonts_.GetFeedPixels();
        EXPECT_EQ(box.size(), vertical ? QSize(240, 120) : QSize(300, 150));
        const QPointF centre = vertical ? QPointF(kWidth - across / 2.0, along / 2.0)
                                        : QPointF(along / 2.0, across / 2.0);
        EXPECT_NEAR(QRectF(box).center().x(), centre.x(), 1.5);
        EXPECT_NEAR(QRectF(box).center().y(), centre.y(), 1.5);
    }
    // Drawn again at the same size, from what was kept.
    const int reads = source->reads;
    Draw(false, {{u"\uFFFC", 0, kPicture, 300}}, {TPictureCell{0, 200, 100, true}}, 8);
    EXPECT_EQ(source->reads, reads);
}

// A picture missing, broken, too large or of a kind not decoded shows its
// description in small type in its place, and is not read again.
TEST_F(FormsPage, PictureThatCannotBeShownDrawsItsDescription)
{
    QByteArray truncated = SolidPng(40, 40, Qt::red);
    truncated.truncate(truncated.size() / 2);
    QByteArray garbled = SolidPng(40, 40, Qt::red);
    for (qsizetype k = 40; k < garbled.size() - 12; ++k)
        garbled[k] = static_cast<char>(k * 37);
    // A PNG whose header claims 100000 x 100000 pixels, its checksum right.
    QByteArray huge = SolidPng(1, 1, Qt::red);
    auto put32 = [&](int at, quint32 v) {
        for (int k = 0; k < 4; ++k)
            huge[at + k] = static_cast<char>(v >> (24 - 8 * k));
    };
    put32(16, 100000);
    put32(20, 100000);
    put32(29, static_cast<quint32>(
                  crc32(0, reinterpret_cast<const Bytef*>(huge.constData() + 12), 17)));
    QImage bmp(8, 8, QImage::Format_RGB32);
    bmp.fill(Qt::red);
    const Files files = {{"truncated.png", truncated},
                         {"garbled.png", garbled},
                         {"huge.png", huge},
                         {"long.png", SolidPng(TPictureCache::kMaxSide + 1, 2, Qt::red)},
                         {"picture.bmp", Encoded(bmp, "bmp")},
                         {"empty.png", QByteArray()}};
    const char* names[] = {"missing.png", "truncated.png", "garbled.png", "huge.png",
                           "long.png",    "picture.bmp",   "empty.png"};
    for (const char* name : names) {
        for (const bool figure : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (figure ? " figure" : " inline"));
            auto source = std::make_shared<MemoryPictures>(files);
            renderer_.SetPictureSource(source);
            names_ = {{0, 0, name, u"説明"}};
            const int cell = 2 * fonts_.CellPixels();
            for (int page = 0; page < 2; ++page)
                Draw(true, {{u"\uFFFC", 0, kPicture, cell}, {u"漢"}},
                     {TPictureCell{0, figure ? 0 : 40, figure ? 0 : 40, figure}}, figure ? 3 : 1);
            EXPECT_LE(source->reads, 1);
            const QImage& page = renderer_.Image();
            for (int y = 0; y < page.height(); ++y)
                for (int x = 0; x < page.width(); ++x)
                    ASSERT_NE(page.pixelColor(x, y), QColor(Qt::red)) << x << "," << y;
            // 〔説明〕 in the picture's place: small type, within its box.
            const Extent ink = figure ? InkIn(0, kHeight, 0, 3 * fonts_.GetFeedPixels())
                                      : InkIn(0, cell, 0, 3 * Pitch());
            ASSERT_FALSE(ink.Empty());
            if (!figure) {
                EXPECT_GE(ink.acrossFrom, Base());
                EXPECT_LT(ink.acrossTo, Base() + Pitch());
            } else {
                EXPECT_GT(ink.Along(), 3 * fonts_.RubyPitch());
            }
        }
    }
}

} // namespace
