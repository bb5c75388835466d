#include "render/page_renderer.h"

#include <gtest/gtest.h>

#include <QtMath>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <sys/wait.h>

#include "document/document_loader.h"
#include "platform/utf.h"

#include "../support/document_writer.h"
#include "../support/layout_options.h"
#include "../support/qt_application.h"

namespace {

bool IsInk(QRgb pixel)
{
    return qGray(pixel) < 160;
}

// Bounding box of the ink inside area; empty when there is none.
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

bool AllPixelsAre(const QImage& page, QColor colour)
{
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixelColor(x, y) != colour)
                return false;
    return true;
}

class PageRendererTest : public testing::Test {
protected:
    // "ＭＳ 明朝" (IPAMincho) at size points, ruby ratio 50, 96 dpi; a page of
    // width x height pixels.
    void Page(int size, bool vertical, int width, int height)
    {
        view_.size = size;
        fonts_.Configure(view_, false);
        SetLayoutOption(engine_, &TLayoutConfig::vertical, vertical);
        fonts_.Configure(view_, vertical);
        SetPageArea(engine_, width, height);
        renderer_.RebuildBitmap(width, height);
    }
    void Load(std::initializer_list<std::string_view> lines)
    {
        TCharClasses classes;
        TLineLoader loader(classes);
        doc_ = TDocumentLines();
        std::int32_t pos = 0;
        for (std::string_view line : lines)
            pos += loader.Append(Utf8ToUtf16(line), pos, doc_);
        position_.SetDocument(&doc_);
    }
    // The page starting at the display line that holds offset, as the reading
    // session starts it.
    void Draw(std::int32_t offset)
    {
        position_.SetPageStartAtOffset(offset);
        renderer_.DrawPage(position_.PageStartLine(), position_.PageStartDisplayLine());
    }
    // The page starting at display line line of logical line idx.
    void DrawAt(std::int32_t idx, std::int32_t line)
    {
        position_.SetPageStartAtLine(idx, line);
        renderer_.DrawPage(idx, line);
    }
    const QImage& Bitmap() const { return renderer_.Image(); }
    int Wc() const { return engine_.Config().pageWidth; }
    int F() const { return fonts_.GetFeedPixels(); }
    int R() const { return fonts_.GetRubyFeedPixels(); }
    // Column k of a vertical page, ruby band included.
    QRect Column(int k) const
    {
        const int right = Wc() - 1 - k * F();
        return QRect(right - F(), 0, F(), Bitmap().height());
    }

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

TEST_F(PageRendererTest, ConvAxisMeasuresColumnsFromTheRightEdge)
{
    struct Case {
        const char* what;
        int size;
        bool vertical;
        std::u16string_view s;
        std::uint16_t attr;
        int x, y, ex, ey;
    };
    const Case cases[] = {
        {"vertical form: from the band's right edge", 16, true, u"。", ATTR_VERTFORM, 30, 12, 587,
         30},
        {"full width: right edge on the band's", 16, true, u"漢", 0, 0, 12, 566, 0},
        {"half an even em: centred", 15, true, u"a", 0, 0, 12, 572, 0},
        // 10.5 pixels measure 11 in a 21-pixel em; still centred in the band.
        {"half an odd em: centred", 16, true, u"a", 0, 0, 12, 571, 0},
        {"ruby: judged against the ruby font", 16, true, u"か", ATTR_RUBY, 5, 0, 588, 5},
        {"horizontal: unchanged", 16, false, u"漢", 0, 7, 12, 7, 12},
        {"horizontal vertical form: unchanged", 16, false, u"。", ATTR_VERTFORM, 30, 12, 30, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page(c.size, c.vertical, 600, 400);
        int x = c.x, y = c.y;
        renderer_.ConvAxis(c.s, x, y, c.attr);
        EXPECT_EQ(x, c.ex);
        EXPECT_EQ(y, c.ey);
    }
    // What the numbers above rest on.
    Page(16, true, 600, 400);
    ASSERT_EQ(fonts_.TextWidth(FONT_NORMAL, u"あ"), 21);
    ASSERT_EQ(fonts_.TextWidth(FONT_RUBY, u"か"), 11);
    Page(15, true, 600, 400);
    ASSERT_EQ(fonts_.TextWidth(FONT_NORMAL, u"あ"), 20);
    ASSERT_EQ(fonts_.TextWidth(FONT_NORMAL, u"a"), 10);
}

TEST_F(PageRendererTest, HorizontalRubyIsCentredAboveItsBaseInTheRubyBand)
{
    Page(16, false, 600, 200);
    Load({"漢字《かんじ》です"});
    Draw(0);
    const int base = 2 * (fonts_.TextWidth(FONT_NORMAL, u"漢") + 1); // 漢字
    const QRect ruby = InkBox(Bitmap(), QRect(0, 0, base, R()));
    const QRect bases = InkBox(Bitmap(), QRect(0, R(), base, fonts_.BasePitch()));
    ASSERT_FALSE(ruby.isEmpty());
    ASSERT_FALSE(bases.isEmpty());
    // Base text without ruby: in the base band, nothing of it in the ruby band.
    EXPECT_FALSE(InkBox(Bitmap(), QRect(base, R(), 600, fonts_.BasePitch())).isEmpty());
    EXPECT_TRUE(InkBox(Bitmap(), QRect(base, 0, 600, R())).isEmpty());
    EXPECT_NEAR(ruby.center().x(), bases.center().x(), 2);
}

TEST_F(PageRendererTest, EmphasisDotSitsInTheRubyBandCentredOverItsGlyph)
{
    struct Case {
        int size, penWidth, above;
    };
    for (const Case c : {Case{16, 4, 2}, Case{20, 6, 6}}) {
        SCOPED_TRACE(c.size);
        Page(c.size, false, 300, 200);
        renderer_.FillImage(Qt::white);
        const int x = 100, y = 60;
        renderer_.PutChar(x, y, u"漢", ATTR_EMPHASIS);
        const int w = fonts_.TextWidth(FONT_NORMAL, u"漢");
        const QPoint centre(x + w / 2, y - c.above);
        EXPECT_EQ(renderer_.EmphasisCentre(x, y, u"漢", ATTR_EMPHASIS), centre);
        // The dot is all the ink above the glyph's cell: pen-wide and round.
        const QRect dot = InkBox(Bitmap(), QRect(0, 0, 300, y));
        ASSERT_FALSE(dot.isEmpty());
        EXPECT_TRUE(IsInk(Bitmap().pixel(centre)));
        EXPECT_NEAR(dot.width(), c.penWidth, 1);
        EXPECT_NEAR(dot.height(), c.penWidth, 1);
        EXPECT_NEAR(dot.center().x(), centre.x(), 1);
        EXPECT_NEAR(dot.center().y(), centre.y(), 1);
    }
}

TEST_F(PageRendererTest, VerticalEmphasisDotsStandBesideTheirCharactersInTheirOwnColumn)
{
    Page(16, true, 400, 300);
    // Column 1, so that a dot set over the neighbouring column would show.
    const int y = F() + R();
    const int cell = fonts_.TextHeight(FONT_NORMAL) + 1;
    renderer_.PutChar(0, y, u"漢", ATTR_EMPHASIS);
    renderer_.PutChar(cell, y, u"っ", ATTR_EMPHASIS | ATTR_VERTFORM);
    renderer_.PutChar(2 * cell, y, u"。", ATTR_EMPHASIS | ATTR_VERTFORM);

    const int baseRight = Wc() - 1 - y; // right edge of column 1's base band
    const QRect rubyBand(baseRight + 2, 0, R() - 2, 300);
    const QRect dots = InkBox(Bitmap(), rubyBand);
    ASSERT_FALSE(dots.isEmpty());
    EXPECT_TRUE(Column(1).contains(dots));
    EXPECT_TRUE(InkBox(Bitmap(), Column(0)).isEmpty());
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // Each dot level with the middle of its cell, all at one distance
        // from the column.
        const QRect one = InkBox(Bitmap(), rubyBand & QRect(0, k * cell, 400, cell));
        ASSERT_FALSE(one.isEmpty());
        EXPECT_NEAR(one.center().y(), k * cell + fonts_.TextHeight(FONT_NORMAL) / 2, 1);
        EXPECT_EQ(one.left(), dots.left());
    }
}

TEST_F(PageRendererTest, VerticalFormsAreSetForAColumn)
{
    Page(40, true, 300, 600);
    const int cell = fonts_.TextHeight(FONT_NORMAL) + 1;
    const int W = fonts_.TextWidth(FONT_NORMAL, u"あ");
    const int right = Wc() - 1 - R(); // column 0's base band
    struct Case {
        const char* what;
        std::u16string_view s;
        bool upperRight;
        bool tall; // the ink is taller than wide
    };
    const Case cases[] = {
        {"full stop in the upper right", u"。", true, false},
        {"comma in the upper right", u"、", true, false},
        {"small tsu towards the upper right", u"っ", true, false},
        {"prolonged sound mark turned", u"ー", false, true},
        {"dash turned", u"―", false, true},
        {"opening bracket turned", u"「", false, false},
        {"hyphen turned", u"-", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renderer_.FillImage(Qt::white);
        renderer_.PutChar(0, R(), c.s, ATTR_VERTFORM);
        const QRect ink = InkBox(Bitmap(), Bitmap().rect());
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_TRUE(QRect(right - W, 0, W + 1, cell).contains(ink)) << ink.x() << "," << ink.y();
        if (c.upperRight) {
            EXPECT_GT(ink.center().x(), right - W / 2);
            EXPECT_LT(ink.center().y(), cell / 2);
        }
        if (c.tall) {
            EXPECT_GT(ink.height(), 2 * ink.width());
        } else if (c.s == u"「") {
            EXPECT_GT(ink.width(), 2 * ink.height());
        }
    }
}

// Commas and full stops, the full-width ones too, take their vertical forms
// in a column: the mark sits in the upper right of its cell, where the
// horizontal glyph would leave it at the lower left.
TEST_F(PageRendererTest, PunctuationTakesItsVerticalFormInAColumn)
{
    for (const char* mark : {"、", "。", "，", "．"}) {
        SCOPED_TRACE(mark);
        Page(32, true, 200, 400);
        Load({std::string("あ") + mark});
        Draw(0);
        const int cell = fonts_.TextHeight(FONT_NORMAL) + 1;
        const QRect band(Wc() - 1 - F(), 0, F() - R(), 400);
        const QRect ink = InkBox(Bitmap(), band & QRect(0, cell, 200, cell));
        ASSERT_FALSE(ink.isEmpty());
        const QPoint centre = band.center();
        EXPECT_GT(ink.center().x(), centre.x()) << "right of the column's axis";
        EXPECT_LT(ink.center().y(), cell + cell / 2) << "in the upper half of its cell";
    }
}

TEST_F(PageRendererTest, FirstColumnKeepsItsInkInsideItsBand)
{
    Page(16, true, 400, 600);
    Load({"漢字《かんじ》の「かっこ」。Latin"});
    Draw(0);
    const QRect ink = InkBox(Bitmap(), Bitmap().rect());
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(Column(0).contains(ink)) << ink.left() << ".." << ink.right();
    EXPECT_LT(ink.right(), Wc() - 1);
    // Ruby on the right of the column, base text on the left.
    EXPECT_FALSE(InkBox(Bitmap(), QRect(Wc() - 1 - R(), 0, R(), 600)).isEmpty());
    EXPECT_FALSE(InkBox(Bitmap(), QRect(Wc() - 1 - F(), 0, F() - R(), 600)).isEmpty());
}

TEST_F(PageRendererTest, WithoutADocumentNothingChanges)
{
    Page(16, true, 300, 200);
    renderer_.FillImage(Qt::red);
    renderer_.DrawPage(0, 0);
    renderer_.DrawPage(2, 1);
    EXPECT_TRUE(AllPixelsAre(Bitmap(), Qt::red));
}

TEST_F(PageRendererTest, PageNarrowerThanOneColumnIsCleared)
{
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical);
        Page(16, vertical, vertical ? 20 : 300, vertical ? 300 : 20);
        Load({"漢字かな交じり文", "二行目"});
        ASSERT_EQ(fonts_.GetYLines(engine_.Config().PageExtent()), 0);
        view_.pageColour = 0x00FF8040; // BGR: a blue
        Draw(9);
        EXPECT_TRUE(AllPixelsAre(Bitmap(), QColor(0x40, 0x80, 0xFF)));
        EXPECT_EQ(position_.PageStartOffset(), 9);
        EXPECT_EQ(position_.PageStartLine(), 1);
        view_.pageColour = 0x00FFFFFF;
    }
}

// A line of 30 あ in columns of 12 (a 300-pixel line, 24-pixel cells).
class PageStartTest : public PageRendererTest {
protected:
    void SetUp() override
    {
        Page(16, true, 200, 300);
        SetLayoutOption(engine_, &TLayoutConfig::justify, false);
        ASSERT_EQ(fonts_.TextHeight(FONT_NORMAL) + 1, 24);
        std::string line;
        for (int i = 0; i < 30; ++i)
            line += "あ";
        Load({line, "い"});
    }
    // Whether the top cell of column k holds a glyph.
    bool TopCellInked(int k) const
    {
        return !InkBox(Bitmap(), Column(k) & QRect(0, 0, 200, 24)).isEmpty();
    }
};

TEST_F(PageStartTest, OffsetInsideADisplayLineDrawsThatWholeLineAndKeepsTheOffset)
{
    Draw(15);
    EXPECT_EQ(position_.PageStartOffset(), 15);
    EXPECT_EQ(position_.PageStartLine(), 0);
    EXPECT_EQ(position_.PageStartDisplayLine(), 1);
    // Column 0 is display line 1 from its first character (12 of them), then
    // display line 2 (6), then the next logical line.
    EXPECT_EQ(InkBox(Bitmap(), Column(0)).bottom() / 24, 11);
    EXPECT_EQ(InkBox(Bitmap(), Column(1)).bottom() / 24, 5);
    EXPECT_EQ(InkBox(Bitmap(), Column(2)).bottom() / 24, 0);
    EXPECT_TRUE(InkBox(Bitmap(), Column(3)).isEmpty()); // the rest of the page is background
}

TEST_F(PageStartTest, DisplayPositionStartRecordsItsFirstOffset)
{
    DrawAt(0, 2);
    EXPECT_EQ(position_.PageStartOffset(), 24);
    EXPECT_EQ(position_.PageStartLine(), 0);
    EXPECT_EQ(position_.PageStartDisplayLine(), 2);
    EXPECT_EQ(InkBox(Bitmap(), Column(0)).bottom() / 24, 5);

    // A display line past its logical line starts the page at the next one.
    DrawAt(0, 3);
    EXPECT_TRUE(TopCellInked(0));
    EXPECT_TRUE(InkBox(Bitmap(), Column(1)).isEmpty());

    position_.SetPageStartAtTop();
    renderer_.DrawPage(position_.PageStartLine(), position_.PageStartDisplayLine());
    EXPECT_EQ(position_.PageStartOffset(), 0);
    EXPECT_TRUE(TopCellInked(2));
}

TEST_F(PageStartTest, OffsetPastTheEndStartsAtTheLastDisplayLine)
{
    Draw(1000);
    EXPECT_EQ(position_.PageStartOffset(), 1000);
    EXPECT_EQ(position_.PageStartLine(), 1);
    EXPECT_EQ(position_.PageStartDisplayLine(), 0);
    EXPECT_TRUE(TopCellInked(0));
    EXPECT_TRUE(InkBox(Bitmap(), Column(1)).isEmpty());
}

TEST_F(PageRendererTest, DocumentsWithoutTextShowOnlyBackground)
{
    Page(16, true, 200, 300);
    for (const auto lines : {std::initializer_list<std::string_view>{},
                             std::initializer_list<std::string_view>{"", "", ""}}) {
        SCOPED_TRACE(lines.size());
        Load(lines);
        renderer_.FillImage(Qt::red);
        Draw(0);
        EXPECT_TRUE(AllPixelsAre(Bitmap(), Qt::white));
        EXPECT_EQ(position_.PageStartOffset(), 0);
        renderer_.FillImage(Qt::red);
        DrawAt(0, 0);
        EXPECT_EQ(position_.PageStartOffset(), 0);
        EXPECT_TRUE(AllPixelsAre(Bitmap(), Qt::white));
    }
}

// Cells set by hand, laid out for the current line length, so that the walk
// meets exactly the ends it has to stop at.
class HandLaidLineTest : public PageRendererTest {
protected:
    void SetUp() override
    {
        Page(16, true, 200, 300);
        Load({"x"});
    }
    // cells: the line's cells, of which the first `used` count; starts: the
    // display lines' first cells.
    void SetCells(std::vector<TCell> cells, int used, std::vector<std::int32_t> starts)
    {
        TLineLayout& li = position_.Layouts()[0];
        li.ownedCells = std::make_unique<TCell[]>(cells.size());
        std::copy(cells.begin(), cells.end(), li.ownedCells.get());
        li.ownedStarts = std::make_unique<std::int32_t[]>(starts.size());
        std::copy(starts.begin(), starts.end(), li.ownedStarts.get());
        li.cells = li.ownedCells.get();
        li.lineStarts = li.ownedStarts.get();
        li.cellCount = used;
        li.lineCount = static_cast<std::int32_t>(starts.size());
        li.drawWidth = engine_.Config().LineLength();
    }
    TCell Cell(char16_t code, std::uint16_t attr) const
    {
        const int width = (attr & ATTR_PAIR_TAIL) ? 0 : fonts_.TextHeight(FONT_NORMAL) + 1;
        return TCell{static_cast<std::uint16_t>(width), 0, code, attr};
    }
};

TEST_F(HandLaidLineTest, SurrogatePairIsOneCharacterAndEndsItsDisplayLine)
{
    // 𠮟 ending display line 0, 漢 on display line 1.
    SetCells({Cell(0xD842, ATTR_PAIR_HEAD), Cell(0xDF9F, ATTR_PAIR_TAIL | ATTR_LINE_END),
              Cell(u'漢', ATTR_LINE_END | ATTR_LOGICAL_END)},
             3, {0, 2});
    Draw(0);
    const QRect first = InkBox(Bitmap(), Column(0));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_LT(first.bottom(), fonts_.TextHeight(FONT_NORMAL)); // one glyph, nothing after it
    const QRect second = InkBox(Bitmap(), Column(1));
    ASSERT_FALSE(second.isEmpty());
    EXPECT_LT(second.bottom(), fonts_.TextHeight(FONT_NORMAL));
    EXPECT_TRUE(InkBox(Bitmap(), Column(2)).isEmpty());

    // The end mark on the pair's first cell ends the line as well.
    SetCells({Cell(0xD842, ATTR_PAIR_HEAD | ATTR_LINE_END), Cell(0xDF9F, ATTR_PAIR_TAIL),
              Cell(u'漢', ATTR_LINE_END | ATTR_LOGICAL_END)},
             3, {0, 2});
    Draw(0);
    EXPECT_LT(InkBox(Bitmap(), Column(0)).bottom(), fonts_.TextHeight(FONT_NORMAL));
}

TEST_F(HandLaidLineTest, WalkNeverReadsPastTheLinesCells)
{
    // Display line 1 starts at the cell count: an empty last display line.
    // The cell behind the count is not the line's and must stay undrawn.
    SetCells({Cell(u'漢', 0), Cell(u'字', ATTR_LINE_END), Cell(u'外', ATTR_LINE_END)}, 2, {0, 2});
    Draw(0);
    EXPECT_FALSE(InkBox(Bitmap(), Column(0)).isEmpty());
    EXPECT_TRUE(InkBox(Bitmap(), Column(1)).isEmpty());

    // A line whose last cell lacks the end mark stops at its cell count too,
    // and a pair cut off by the count is drawn as its first unit alone.
    SetCells({Cell(u'漢', 0), Cell(0xD842, ATTR_PAIR_HEAD), Cell(u'外', ATTR_LINE_END)}, 2, {0});
    Draw(0);
    const QRect ink = InkBox(Bitmap(), Bitmap().rect());
    EXPECT_LT(ink.bottom(), 2 * (fonts_.TextHeight(FONT_NORMAL) + 1));
}

TEST_F(HandLaidLineTest, StaleLayoutsAreMadeAfreshWhenDrawn)
{
    SetCells({Cell(u'漢', ATTR_LINE_END), Cell(u'字', ATTR_LINE_END | ATTR_LOGICAL_END)}, 2,
             {0, 1});
    Draw(0);
    EXPECT_FALSE(InkBox(Bitmap(), Column(1)).isEmpty()); // a layout for this length is kept
    position_.Layouts().Invalidate();
    Draw(0);
    EXPECT_EQ(position_.Layouts()[0].cells[0].code, u'x');
    EXPECT_TRUE(InkBox(Bitmap(), Column(1)).isEmpty());
}

TEST_F(PageRendererTest, BitmapIsRemadeOnlyForANewSize)
{
    Page(16, true, 200, 100);
    const qint64 made = Bitmap().cacheKey() >> 32;
    renderer_.FillImage(Qt::red);
    renderer_.PutChar(0, 0, u"あ", ATTR_RUBY);
    ASSERT_EQ(renderer_.CanvasFontMode(), FONT_RUBY);
    renderer_.RebuildBitmap(200, 100);
    EXPECT_EQ(Bitmap().cacheKey() >> 32, made);
    EXPECT_EQ(renderer_.CanvasFontMode(), FONT_RUBY);

    renderer_.RebuildBitmap(201, 100);
    EXPECT_NE(Bitmap().cacheKey() >> 32, made);
    EXPECT_EQ(Bitmap().size(), QSize(201, 100));
    EXPECT_TRUE(AllPixelsAre(Bitmap(), Qt::white));
    EXPECT_EQ(renderer_.CanvasFontMode(), FONT_NORMAL); // a new canvas holds body type
}

// On a HiDPI screen the page is drawn at the screen's pixel ratio: the
// bitmap has that many device pixels a pixel, the layout stays as it is, and
// the glyphs stand where they stand at 1x, only finer.
TEST_F(PageRendererTest, ScaledPageKeepsItsLayoutWithFinerGlyphs)
{
    Load({"吾輩《わがはい》は猫である。名前はまだ無い。"});
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical);
        Page(16, vertical, 240, 160);
        Draw(0);
        const QImage once = Bitmap().copy();
        const int areaWidth = engine_.Config().LineLength();
        for (const qreal scale : {1.5, 2.0}) {
            SCOPED_TRACE(scale);
            renderer_.RebuildBitmap(240, 160, scale);
            Draw(0);
            EXPECT_EQ(engine_.Config().LineLength(), areaWidth);
            EXPECT_EQ(Bitmap().size(), QSize(qCeil(240 * scale), qCeil(160 * scale)));
            EXPECT_EQ(renderer_.PageSize(), QSize(240, 160));
            // Brought back to 1x, the ink covers the same places.
            const QImage back =
                Bitmap().scaled(240, 160, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QRect a = InkBox(once, once.rect());
            const QRect b = InkBox(back, back.rect());
            ASSERT_FALSE(a.isEmpty());
            for (const int d : {a.left() - b.left(), a.top() - b.top(), a.right() - b.right(),
                                a.bottom() - b.bottom()})
                EXPECT_LE(std::abs(d), 2);
        }
    }
}

// The command-line tool draws through the same renderer, without a display.
TEST(InspectRender, WritesThePageAsPngAndReportsFailures)
{
    if (!QFile::exists(QStringLiteral(ORVEL_INSPECT_BIN)))
        GTEST_SKIP() << "orvel-inspect is not built";
    EnsureApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString doc = QStringLiteral("'%1'").arg(dir.filePath("doc.txt"));
    QFile f(dir.filePath("doc.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x8a\xbf\x8e\x9a\r\n"); // 漢字
    f.close();
    const QString png = QStringLiteral("'%1'").arg(dir.filePath("page.png"));
    const auto run = [](const QString& args) {
        const QString command = QStringLiteral("%1 %2 2>/dev/null").arg(ORVEL_INSPECT_BIN, args);
        const int status = std::system(command.toLocal8Bit().constData());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    for (const char* direction : {"--vertical", "--horizontal"}) {
        SCOPED_TRACE(direction);
        QFile::remove(dir.filePath("page.png"));
        ASSERT_EQ(run(QStringLiteral("render %1 --out %2 --width 300 --height 200 %3")
                          .arg(doc, png, QString::fromLatin1(direction))),
                  0);
        const QImage page(dir.filePath("page.png"));
        ASSERT_EQ(page.size(), QSize(300, 200));
        // The two characters, in the first column or on the first line.
        const bool vertical = direction == std::string_view("--vertical");
        const QRect ink = InkBox(page, page.rect());
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_EQ(vertical ? ink.left() > 250 : ink.top() < 40, true);
    }
    ASSERT_EQ(
        run(QStringLiteral("render %1 --out %2 --width 300 --height 200 --scale 2").arg(doc, png)),
        0);
    EXPECT_EQ(QImage(dir.filePath("page.png")).size(), QSize(600, 400));
    EXPECT_EQ(run(QStringLiteral("render %1 --out %2 --scale 0").arg(doc, png)), 2);
    EXPECT_EQ(run(QStringLiteral("render %1 --out %2 --size 0").arg(doc, png)), 2);
    EXPECT_EQ(run(QStringLiteral("render %1").arg(doc)), 2);
    EXPECT_NE(run(QStringLiteral("render %1 --out %2").arg(dir.filePath("missing.txt"), png)), 0);
    EXPECT_NE(run(QStringLiteral("render %1 --out %2").arg(doc, dir.filePath("no/such/dir.png"))),
              0);
}

// The tool finds a text's pictures in the text's folder, as the reader does,
// and takes the reader's layout options.
TEST(InspectRender, DrawsPicturesFromTheTextsFolder)
{
    if (!QFile::exists(QStringLiteral(ORVEL_INSPECT_BIN)))
        GTEST_SKIP() << "orvel-inspect is not built";
    EnsureApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.filePath("fig1_01.png")));
    WriteDocument(dir.filePath("doc.txt"), "図［＃図（fig1_01.png、横40×縦30）入る］abc\r\n");
    const auto run = [&](const QString& args) {
        const QString command =
            QStringLiteral("%1 render '%2' --out '%3' %4 2>/dev/null")
                .arg(ORVEL_INSPECT_BIN, dir.filePath("doc.txt"), dir.filePath("page.png"), args);
        const int status = std::system(command.toLocal8Bit().constData());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto redPixels = [&] {
        const QImage page(dir.filePath("page.png"));
        int n = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                n += page.pixelColor(x, y) == QColor(Qt::red);
        return n;
    };
    // Columns, where the picture's cell is a cell high whatever the layout
    // knows of pictures.
    for (const char* options : {"", "--rotate-latin", "--no-auto-tcy"}) {
        SCOPED_TRACE(options);
        QFile::remove(dir.filePath("page.png"));
        ASSERT_EQ(run(QStringLiteral("--vertical --width 300 --height 200 ") + options), 0);
        EXPECT_GT(redPixels(), 50);
    }
    // As written, the annotation is text.
    ASSERT_EQ(run(QStringLiteral("--vertical --width 300 --height 200 --notation written")), 0);
    EXPECT_EQ(redPixels(), 0);
    EXPECT_EQ(run(QStringLiteral("--rotate-latin=1")), 2);
}

} // namespace
