// Pages of styled text: ruby on both sides, emphasis marks, side lines and
// glyph styles, where each lands across the display line.
#include "render/page_renderer.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <climits>
#include <vector>

#include "../support/cut_line.h"
#include "../support/layout_options.h"
#include "../support/qt_application.h"

namespace {

using namespace unit_style;

bool IsInk(QRgb pixel)
{
    return qGray(pixel) < 200;
}

int InkCount(const QImage& page, QRect area)
{
    area &= page.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += IsInk(page.pixel(x, y));
    return n;
}

QRect InkBox(const QImage& page, QRect area)
{
    area &= page.rect();
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!IsInk(page.pixel(x, y)))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < left ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// One styled line on a 16-point page (IPAMincho, ruby at half size), the
// fonts told the document's styles as a session tells them.
class StyledPage : public testing::Test {
protected:
    void Draw(const CutLine& line, bool vertical, bool typeset = false)
    {
        view_.size = 16;
        fonts_.Configure(view_, false);
        SetLayoutOption(engine_, &TLayoutConfig::vertical, vertical);
        SetLayoutOption(engine_, &TLayoutConfig::typeset, typeset);
        fonts_.Configure(view_, vertical);
        SetPageArea(engine_, 400, 400);
        renderer_.RebuildBitmap(400, 400);
        doc_ = TDocumentLines();
        TLogicalLineInfo info;
        info.atoms = doc_.Store(line.Text());
        info.linesize = static_cast<std::int32_t>(line.Text().text.size());
        doc_.push_back(std::move(info));
        TUnitStyle summary = 0;
        for (const TUnitStyle s : line.Text().style)
            summary |= s;
        fonts_.SetDocumentStyles(summary, typeset);
        position_.SetDocument(&doc_);
        position_.SetPageStartAtTop();
        renderer_.DrawPage(0, 0);
    }
    bool Vertical() const { return engine_.Config().vertical; }
    // Across the first display line: the mark gap, the ruby band, the base
    // band, the left band, each as [from, from + size).
    int Gap() const { return fonts_.Room().markGap; }
    int RubyBand() const { return Gap(); }
    int BaseBand() const { return Gap() + fonts_.RubyPitch(); }
    int LeftBand() const { return BaseBand() + fonts_.BasePitch(); }
    // The page area size pixels across from `from`, along the cells first..last.
    QRect Area(int from, int size, int first, int last)
    {
        const TLineLayout& li = position_.Layouts()[0];
        int along = 0, start = 0, end = 0;
        for (int k = 0; k <= last; ++k) {
            const TCell& c = li.cells[k];
            if (c.attr & ATTR_RUBY)
                continue;
            if (k == first)
                start = along;
            along += TLayoutEngine::GetCharSize(&c);
            end = along;
        }
        if (!Vertical())
            return QRect(start, from, end - start, size);
        return QRect(engine_.Config().pageWidth - from - size, start, size, end - start);
    }
    const QImage& Bitmap() const { return renderer_.Image(); }

    struct App {
        App() { EnsureApplication(); }
    } app_;
    TFontSet fonts_{96};
    TLayoutEngine engine_{fonts_};
    TPositionModel position_{engine_};
    TViewSettings view_; // ＭＳ 明朝, ruby at half size
    TPageRenderer renderer_{fonts_, position_, view_};
    TDocumentLines doc_;
};

TEST_F(StyledPage, MarksStandBesideTheirCharactersButNotBesidePunctuation)
{
    // Right: beside a column, above a horizontal line; left: the other side.
    for (const bool vertical : {true, false}) {
        for (const bool left : {false, true}) {
            SCOPED_TRACE(testing::Message() << (vertical ? "vertical" : "horizontal")
                                            << (left ? ", left" : ", right"));
            CutLine line;
            line.Atom(u"漢「字」、　あ", WithMark(0, TEmphasisMark::Sesame, left));
            Draw(line, vertical);
            const int R = fonts_.RubyPitch();
            const int band = left ? LeftBand() : RubyBand();
            const int other = left ? RubyBand() : LeftBand();
            for (int k = 0; k < 7; ++k) {
                SCOPED_TRACE(k);
                const bool marked = k == 0 || k == 2 || k == 6;
                EXPECT_EQ(InkCount(Bitmap(), Area(band, R, k, k)) > 0, marked);
                EXPECT_EQ(InkCount(Bitmap(), Area(other, R, k, k)), 0);
                EXPECT_EQ(InkCount(Bitmap(), Area(0, Gap(), k, k)), 0);
            }
            // Centred on the character along the line.
            const QRect glyph = InkBox(Bitmap(), Area(BaseBand(), fonts_.BasePitch(), 2, 2));
            const QRect mark = InkBox(Bitmap(), Area(band, R, 2, 2));
            EXPECT_NEAR(vertical ? mark.center().y() : mark.center().x(),
                        vertical ? glyph.center().y() : glyph.center().x(), 2);
        }
    }
}

TEST_F(StyledPage, SideLinesRunAlongTheTextUnbroken)
{
    struct Case {
        bool vertical;
        TSideLine kind;
        bool left;
        bool endSide; // left of a column, below a horizontal line
    } cases[] = {
        {true, TSideLine::Solid, false, false}, {true, TSideLine::Double, true, true},
        {false, TSideLine::Solid, false, true}, {false, TSideLine::Wavy, true, false},
        {true, TSideLine::Wavy, false, false},  {false, TSideLine::Double, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertical << " " << int(c.kind) << " " << c.left);
        CutLine line;
        line.Atom(u"あ").Atom(u"漢字かな", WithLine(0, c.kind, c.left)).Atom(u"い");
        Draw(line, c.vertical);
        // The strip of a few pixels just outside the base band.
        const int strip = 7;
        const int near = c.endSide ? LeftBand() : BaseBand() - strip;
        const int far = c.endSide ? BaseBand() - strip : LeftBand();
        const QRect along = Area(near, strip, 1, 4);
        EXPECT_EQ(InkCount(Bitmap(), Area(far, strip, 0, 5)), 0);
        EXPECT_EQ(InkCount(Bitmap(), Area(near, strip, 0, 0)), 0);
        EXPECT_EQ(InkCount(Bitmap(), Area(near, strip, 5, 5)), 0);
        // Every pixel along the run has ink across, from its first cell to its last.
        for (int a = 0; a < (c.vertical ? along.height() : along.width()); ++a) {
            const QRect slice = c.vertical ? QRect(along.left(), along.top() + a, strip, 1)
                                           : QRect(along.left() + a, along.top(), 1, strip);
            ASSERT_GT(InkCount(Bitmap(), slice), 0) << a;
        }
    }
}

TEST_F(StyledPage, RubyOnBothSidesAndMarksOutsideTheRuby)
{
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        CutLine line;
        line.Atom(u"あ")
            .Atom(u"漢字", WithMark(0, TEmphasisMark::BlackCircle, false))
            .Ruby(u"かんじ")
            .Ruby(u"ニホン", true)
            .Atom(u"い", WithMark(0, TEmphasisMark::BlackCircle, false));
        Draw(line, vertical);
        const int R = fonts_.RubyPitch();
        ASSERT_EQ(fonts_.GetFeedPixels(), fonts_.BasePitch() + 2 * R + Gap());
        ASSERT_GT(Gap(), 0);
        // The group 漢字 is cells 1-2 (its strings follow); い is cell 9.
        EXPECT_GT(InkCount(Bitmap(), Area(RubyBand(), R, 1, 2)), 0) << "right ruby";
        EXPECT_GT(InkCount(Bitmap(), Area(LeftBand(), R, 1, 2)), 0) << "left ruby";
        EXPECT_GT(InkCount(Bitmap(), Area(0, Gap(), 1, 2)), 0) << "marks outside the ruby";
        // A mark without ruby stays in the ruby band; nothing beside あ.
        EXPECT_EQ(InkCount(Bitmap(), Area(0, Gap(), 9, 9)), 0);
        EXPECT_GT(InkCount(Bitmap(), Area(RubyBand(), R, 9, 9)), 0);
        EXPECT_EQ(InkCount(Bitmap(), Area(0, LeftBand() + R, 0, 0)),
                  InkCount(Bitmap(), Area(BaseBand(), fonts_.BasePitch(), 0, 0)));
    }
}

// Typeset lines keep one pitch: no gap for marks, and a mark on a character
// with ruby goes to the other side, into the gap below (left of) the line.
TEST_F(StyledPage, TypesetMarksBesideRubyGoToTheOtherSide)
{
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        CutLine line;
        line.Atom(u"あ")
            .Atom(u"漢字", WithMark(0, TEmphasisMark::BlackCircle, false))
            .Ruby(u"かんじ")
            .Atom(u"い", WithMark(0, TEmphasisMark::BlackCircle, false));
        Draw(line, vertical, true);
        const int R = fonts_.RubyPitch();
        ASSERT_EQ(Gap(), 0);
        ASSERT_EQ(fonts_.GetFeedPixels(), fonts_.BasePitch() + R);
        // The group 漢字 is cells 1-2 (its ruby follows); い is cell 6.
        EXPECT_GT(InkCount(Bitmap(), Area(LeftBand(), R, 1, 2)), 0) << "marks on the other side";
        EXPECT_EQ(InkCount(Bitmap(), Area(LeftBand(), R, 6, 6)), 0);
        EXPECT_GT(InkCount(Bitmap(), Area(RubyBand(), R, 6, 6)), 0) << "a mark without ruby";
    }
}

// Bold thickens a glyph in place, small type shrinks it about its cell's
// middle and axis, italic slants a vertical stroke in horizontal writing
// and a horizontal one along a column.
TEST_F(StyledPage, GlyphStylesKeepTheGlyphInItsCell)
{
    struct Case {
        bool vertical;
        const char16_t* s;
        TUnitStyle style;
    } cases[] = {
        {false, u"漢", kBold}, {true, u"漢", kBold},    {false, u"漢", kSmall},
        {true, u"漢", kSmall}, {false, u"｜", kItalic}, {true, u"一", kItalic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertical << " " << c.style);
        CutLine line;
        Draw(line.Atom(u"あ"), c.vertical); // an empty page of this direction
        const int y = BaseBand();
        const QRect cell = Area(y, fonts_.BasePitch(), 0, 0);
        renderer_.FillImage(Qt::white);
        renderer_.PutChar(0, y, c.s, 0);
        const QRect plain = InkBox(Bitmap(), Bitmap().rect());
        const int plainInk = InkCount(Bitmap(), cell);
        renderer_.FillImage(Qt::white);
        renderer_.PutChar(0, y, c.s, 0, c.style);
        const QRect styled = InkBox(Bitmap(), Bitmap().rect());
        ASSERT_FALSE(plain.isEmpty());
        ASSERT_FALSE(styled.isEmpty());
        if (c.style == kBold) {
            EXPECT_GT(InkCount(Bitmap(), cell), plainInk * 11 / 10);
            EXPECT_NEAR(styled.left(), plain.left(), 1);
            EXPECT_LE(styled.right() - plain.right(), 2);
        } else if (c.style == kSmall) {
            EXPECT_NEAR(styled.width(), plain.width() * 0.65, 2);
            EXPECT_NEAR(styled.height(), plain.height() * 0.65, 2);
            EXPECT_NEAR(styled.center().x(), plain.center().x(), 1);
            if (c.vertical) {
                EXPECT_NEAR(styled.center().y(), plain.center().y(), 1);
            }
        } else {
            // The slant is a fifth of the stroke's length.
            const int grown =
                c.vertical ? styled.height() - plain.height() : styled.width() - plain.width();
            const int length = c.vertical ? plain.width() : plain.height();
            EXPECT_NEAR(grown, length / 5, 2);
        }
    }
}

} // namespace
