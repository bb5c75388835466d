/*
 * Measures fonts made from view settings and compares the results with Qt's own metrics or with
 * figures worked out by hand. Most tests build a set at 96 dpi, pass it a view and a writing
 * direction through Configure, then read back descriptors, pitches and widths; a few call only
 * static functions or compare colours. Configure has to come first, since a set has no pitches or
 * emphasis pen before it. Measured widths and pitches carry one pixel more than the glyph or cell,
 * which is why + 1 recurs in the expected values. Several tests configure one set again and again
 * to show that cached widths and fonts follow the new settings.
 */
#include "render/font_set.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QRawFont>
#include <QScreen>
#include <string>

#include "layout/cell.h"

#include "../support/qt_application.h"

namespace {

// Descriptors give this name back unchanged although the type is drawn in an IPA face. Compare
// stored names with it, and drawn families with the IPA names.
const QString kMincho = QStringLiteral("ＭＳ 明朝");

// Fields not set here keep the defaults of TFontDesc, so comparing a whole descriptor with this
// one checks those defaults too.
TFontDesc Face(const QString& name, int size)
{
    TFontDesc desc;
    desc.Name = name;
    desc.Size = size;
    return desc;
}

// The default view at size points with a ruby ratio and a face.
TViewSettings View(int size, int ratio = 50, const QString& face = kMincho)
{
    // Bold, colours and margin stay at their defaults; a test that needs others changes the
    // returned view before passing it to Configure.
    TViewSettings view;
    view.face = face.toStdU16String();
    view.size = size;
    view.rubyRatio = ratio;
    return view;
}

// The face the default setting is drawn with, built by hand at a pixel size.
int IpaCellHeight(int pixels)
{
    // Needs IPAMincho installed: Qt would silently substitute another face, and the heights
    // expected from the set would then rest on the wrong metrics.
    QFont font(QStringLiteral("IPAMincho"));
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    // Leading is left out, and so is the extra pixel. Callers add the 1 themselves when they
    // compare with a pitch or an advance.
    return metrics.ascent() + metrics.descent();
}

// Holds no set of its own. Each test makes its sets as locals, so nothing measured in one test
// reaches the next.
class FontSetTest : public ::testing::Test {
protected:
    // Qt fonts and metrics need a running QGuiApplication. This runs before the test body, and so
    // before the sets made there.
    void SetUp() override { EnsureApplication(); }

    // "ＭＳ 明朝" at size points with ratio, measured for one direction, 96 dpi.
    static void Build(TFontSet& set, int size, int ratio = 50, bool vertical = false)
    {
        // Starts from a fresh default view, so a call also undoes a face or ratio given to the
        // same set earlier.
        set.Configure(View(size, ratio), vertical);
    }
};

// Covers the three things derived from the point size: the ruby size, the pen for emphasis marks
// and the offset of those marks.
TEST_F(FontSetTest, ViewSizesRubyFontAndEmphasisPen)
{
    struct Case {
        int size, ratio, ruby, penWidth, addofs;
    };
    // Ruby is size * ratio / 100 rounded down, but at least 8: 39 at 50 percent gives 19, while 16
    // at 40 percent would give 6 and becomes 8. Pen and offset go up in steps, with the neighbours
    // 19 and 20 and 39 and 40 standing on either side of a step.
    const Case cases[] = {
        {8, 50, 8, 4, 0},     {16, 50, 8, 4, 0},    {16, 40, 8, 4, 0},   {16, 0, 8, 4, 0},
        {19, 50, 9, 4, 0},    {20, 50, 10, 6, 4},   {39, 50, 19, 6, 4},  {40, 50, 20, 8, 8},
        {60, 50, 30, 10, 12}, {65, 50, 32, 10, 12}, {16, 100, 16, 4, 0},
    };
    // One set serves all the cases, so a size or pen left over from the case before would show as
    // a failure.
    TFontSet set(96);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " ratio " << c.ratio);
        Build(set, c.size, c.ratio);
        EXPECT_EQ(set.Desc(FONT_NORMAL).Size, c.size);
        EXPECT_EQ(set.Desc(FONT_RUBY).Size, c.ruby);
        EXPECT_EQ(set.Desc(FONT_ARUBY).Size, c.ruby);
        // Stops the test here if there is no pen, because the lines below dereference the
        // optional.
        ASSERT_TRUE(set.EmphasisPen().has_value());
        EXPECT_EQ(set.EmphasisPen()->width(), c.penWidth);
        EXPECT_EQ(set.EmphasisPen()->style(), Qt::SolidLine);
        EXPECT_EQ(set.EmphasisOffset(), c.addofs);
    }
}

TEST_F(FontSetTest, ViewTypeGoesIntoAllFourFontsWithTheTextColour)
{
    TFontSet set(96);
    TViewSettings view = View(20);
    view.bold = true;
    view.textColour = 0x000000FF; // red
    // Configured for horizontal writing, yet the column descriptors are checked below as well.
    // They are filled in either way, so a later change of direction needs no new fonts.
    set.Configure(view, false);

    // The body descriptor is compared whole, so a stray change to a field not named here fails as
    // well.
    TFontDesc main = Face(kMincho, 20);
    main.Bold = true;
    main.Color = 0x000000FF;
    EXPECT_EQ(set.Desc(FONT_NORMAL), main);
    // The other three differ from the body font in size, name or orientation, so only the shared
    // fields are compared in the loop.
    for (const TFontMode mode : {FONT_RUBY, FONT_ANORMAL, FONT_ARUBY}) {
        EXPECT_TRUE(set.Desc(mode).Bold);
        EXPECT_EQ(set.Desc(mode).Color, 0x000000FFu);
    }
    EXPECT_EQ(set.Desc(FONT_RUBY).Name, kMincho);
    EXPECT_EQ(set.Desc(FONT_RUBY).Orientation, 0);
    // The @ before the name follows the Windows convention for a face used in vertical writing.
    // The stored name carries it even though the drawn family does not.
    EXPECT_EQ(set.Desc(FONT_ANORMAL).Name, QStringLiteral("@") + kMincho);
    EXPECT_EQ(set.Desc(FONT_ANORMAL).Size, 20);
    EXPECT_EQ(set.Desc(FONT_ARUBY).Name, QStringLiteral("@") + kMincho);
    EXPECT_TRUE(set.Desc(FONT_ANORMAL).IsVertical());
    EXPECT_TRUE(set.Desc(FONT_ARUBY).IsVertical());
    EXPECT_FALSE(set.Desc(FONT_NORMAL).IsVertical());
    EXPECT_EQ(set.EmphasisPen()->color(), QColor(255, 0, 0));
}

TEST_F(FontSetTest, AMakeFontChangesOnlyFaceAndOrientation)
{
    TFontDesc desc = Face(QStringLiteral("IPAGothic"), 12);
    desc.Italic = true;
    desc.Color = 0x123456;
    // Copied before the call, which changes its argument in place. Italic, colour and size must
    // come through untouched.
    TFontDesc expected = desc;
    TFontSet::AMakeFont(desc);
    expected.Name = QStringLiteral("@IPAGothic");
    expected.Orientation = 2700;
    EXPECT_EQ(desc, expected);
}

// The generation counter tells whether fonts were realised again. It must rise by one for new type
// and stay put for changes that leave the type alone, while the pitches follow each Configure.
TEST_F(FontSetTest, FontsAreMadeAnewOnlyForANewTypeAndPitchesAlwaysMeasured)
{
    TFontSet set(96);
    Build(set, 16);
    // Later checks count from this value, so the test does not depend on where the counter starts.
    const int made = set.Generation();

    TViewSettings view = View(40);
    set.Configure(view, false);
    EXPECT_EQ(set.Generation(), made + 1);
    EXPECT_EQ(set.EmphasisPen()->width(), 8);
    // 40 * 96 / 72 is 53.3, which rounds to 53 pixels.
    EXPECT_EQ(set.BasePitch(), IpaCellHeight(53) + 1); // 40 pt at 96 dpi
    EXPECT_EQ(set.RubyRatio(), 50);

    set.Configure(view, true);
    EXPECT_TRUE(set.IsVertical());
    EXPECT_EQ(set.Generation(), made + 1) << "a direction switch leaves the fonts and the pen";
    view.pageColour = 0x000000;
    view.margin = 30;
    set.Configure(view, true);
    EXPECT_EQ(set.Generation(), made + 1) << "the page's colour and margin are not type";

    // A zoom keeps the face and the ruby ratio and measures again.
    view.size = 20;
    set.Configure(view, true);
    EXPECT_EQ(set.Desc(FONT_NORMAL).Name, kMincho);
    EXPECT_EQ(set.Desc(FONT_RUBY).Size, 10);
    EXPECT_EQ(set.Generation(), made + 2);
    // In columns the pitch comes from the width of あ instead of the cell height, so a pitch still
    // measured for horizontal lines would be caught. TextWidth is the bare measure, hence the + 1.
    EXPECT_EQ(set.BasePitch(), set.TextWidth(FONT_NORMAL, u"あ") + 1) << "measured as columns";
}

TEST_F(FontSetTest, AttributeWordSelectsTheFont)
{
    struct Case {
        bool vertical;
        std::uint16_t attr;
        TFontMode mode;
    };
    // The vertical-form bit matters only in vertical writing, where it picks the column font of
    // body or ruby type. Emphasis and alpha bits do not affect the choice.
    const Case cases[] = {
        {false, 0, FONT_NORMAL},
        {false, ATTR_VERTFORM, FONT_NORMAL},
        {false, ATTR_RUBY, FONT_RUBY},
        {false, ATTR_RUBY | ATTR_VERTFORM, FONT_RUBY},
        {true, 0, FONT_NORMAL},
        {true, ATTR_EMPHASIS | ATTR_ALPHA, FONT_NORMAL},
        {true, ATTR_VERTFORM, FONT_ANORMAL},
        {true, ATTR_VERTFORM | ATTR_EMPHASIS, FONT_ANORMAL},
        {true, ATTR_RUBY, FONT_RUBY},
        {true, ATTR_RUBY | ATTR_VERTFORM, FONT_ARUBY},
    };
    TFontSet set(96);
    Build(set, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vertical " << c.vertical << " attr " << c.attr);
        set.Configure(View(16), c.vertical);
        // Equal widths alone cannot tell apart two fonts that measure the same, so the mode itself
        // is checked on the next line too.
        EXPECT_EQ(set.GetConvWidth(u"っ", c.attr), set.ConvWidthIn(c.mode, u"っ"));
        EXPECT_EQ(TFontSet::SelectFontMode(c.attr, c.vertical), c.mode);
    }
}

// These characters have special forms in columns. On a horizontal line the bit that asks for those
// forms must not change the measure.
TEST_F(FontSetTest, HorizontalWritingMeasuresVerticalFormClassInUprightFonts)
{
    TFontSet set(96);
    Build(set, 16);
    // Taken after Build, since the metrics have to come from the fonts the set has just made.
    const QFontMetrics main(set.QtFont(FONT_NORMAL));
    const QFontMetrics ruby(set.QtFont(FONT_RUBY));
    for (const char16_t* s : {u"っ", u"。", u"「", u"ー"}) {
        const QString q = QString::fromUtf16(s);
        EXPECT_EQ(set.GetFontWidth(s, ATTR_VERTFORM), main.horizontalAdvance(q) + 1);
        EXPECT_EQ(set.GetFontWidth(s, ATTR_VERTFORM), set.GetFontWidth(s, 0));
        EXPECT_EQ(set.GetFontWidth(s, ATTR_RUBY | ATTR_VERTFORM), ruby.horizontalAdvance(q) + 1);
    }
    // Half-width Latin must be narrower than kana, and ruby narrower than body type. This shows
    // that the equalities above do not hold merely because all widths are alike.
    EXPECT_LT(set.GetFontWidth(u"a", 0), set.GetFontWidth(u"あ", 0));
    EXPECT_LT(set.GetFontWidth(u"あ", ATTR_RUBY), set.GetFontWidth(u"あ", 0));
    // Asked again, from the cache.
    EXPECT_EQ(set.GetFontWidth(u"a", 0), main.horizontalAdvance(QStringLiteral("a")) + 1);
}

// Typeset lines measure half-width Latin of body type in the proportional
// face of the body face; Japanese, ruby and the untypeset widths stay.
TEST_F(FontSetTest, ProportionalLatinForTypesetLines)
{
    TFontSet set(96);
    Build(set, 16);
    // In the body face i and m are equally wide. This width is now cached, which makes the switch
    // below a test of the cache as well.
    const int fixedI = set.GetFontWidth(u"i", 0);
    EXPECT_EQ(fixedI, set.GetFontWidth(u"m", 0));
    const int kana = set.GetFontWidth(u"あ", 0);
    // Takes effect without another Configure. A width of i remembered from the fixed face must not
    // be returned after it.
    set.SetProportionalLatin(true);
    EXPECT_EQ(QFontInfo(set.LatinFont()).family(), QStringLiteral("IPAPMincho"));
    EXPECT_LT(set.GetFontWidth(u"i", 0), set.GetFontWidth(u"m", 0));
    EXPECT_EQ(set.GetFontWidth(u"あ", 0), kana);
    EXPECT_EQ(set.GetFontWidth(u"i", ATTR_RUBY), set.GetFontWidth(u"m", ATTR_RUBY));
    // Accented Latin counts as half-width Latin, whereas the full-width Ａ stays in the Japanese
    // face.
    EXPECT_TRUE(set.UsesLatinFace(FONT_NORMAL, u"é"));
    EXPECT_FALSE(set.UsesLatinFace(FONT_NORMAL, u"Ａ"));
    set.SetProportionalLatin(false);
    EXPECT_EQ(set.GetFontWidth(u"i", 0), fixedI);
}

TEST_F(FontSetTest, VerticalWritingAdvancesEveryCharacterByTheCellHeight)
{
    TFontSet set(96);
    Build(set, 16, 50, true);
    // 16 pt at 96 dpi is 21.3 pixels, rounded to 21; the 8 pt ruby is 10.7, rounded to 11.
    const int mainCell = IpaCellHeight(21);
    const int rubyCell = IpaCellHeight(11); // 8 pt
    EXPECT_EQ(set.GetFontWidth(u"あ", 0), mainCell + 1);
    // A half-width letter takes a full cell too, because upright characters in a column advance by
    // height and not by width.
    EXPECT_EQ(set.GetFontWidth(u"a", 0), mainCell + 1);
    EXPECT_EQ(set.GetFontWidth(u"っ", ATTR_VERTFORM), IpaCellHeight(21) + 1);
    EXPECT_EQ(set.GetFontWidth(u"っ", ATTR_VERTFORM), set.TextHeight(FONT_ANORMAL) + 1);
    // Two UTF-16 units but one character, so it advances by one cell and not two.
    EXPECT_EQ(set.GetFontWidth(u"\U00020B9F", 0), mainCell + 1);
    EXPECT_EQ(set.GetFontWidth(u"a", ATTR_RUBY), rubyCell + 1);
    EXPECT_EQ(set.GetFontWidth(u"ょ", ATTR_RUBY | ATTR_VERTFORM), rubyCell + 1);
}

TEST_F(FontSetTest, SurrogatePairIsMeasuredAsOneCharacter)
{
    TFontSet set(96);
    Build(set, 16);
    // A character beyond U+FFFF, stored as a high and a low surrogate. Measuring only the first
    // unit would give the width of something that is not a character.
    const char16_t* pair = u"\U00020B9F";
    const int expected =
        QFontMetrics(set.QtFont(FONT_NORMAL)).horizontalAdvance(QString::fromUtf16(pair)) + 1;
    // Rules out a glyph without any width, for which the comparison below would prove nothing.
    EXPECT_GT(expected, 1);
    EXPECT_EQ(set.GetFontWidth(pair, 0), expected);
    EXPECT_EQ(set.GetFontWidth(pair, 0), expected); // cached
}

TEST_F(FontSetTest, PitchesFollowTheWritingDirection)
{
    TFontSet set(96);
    Build(set, 16);
    EXPECT_EQ(set.BasePitch(), IpaCellHeight(21) + 1);
    EXPECT_EQ(set.RubyPitch(), IpaCellHeight(11) + 1);
    EXPECT_EQ(set.GetRubyFeedPixels(), set.RubyPitch());
    // One feed holds a line of body type and the ruby beside it, so both pitches add up to the
    // step from line to line.
    EXPECT_EQ(set.GetFeedPixels(), set.BasePitch() + set.RubyPitch());

    // Columns are as wide as an upright "あ".
    set.Configure(View(16), true);
    const auto width = [](const QFont& f) {
        return QFontMetrics(f).horizontalAdvance(QStringLiteral("あ"));
    };
    EXPECT_EQ(set.BasePitch(), width(set.QtFont(FONT_NORMAL)) + 1);
    EXPECT_EQ(set.RubyPitch(), width(set.QtFont(FONT_RUBY)) + 1);
    EXPECT_EQ(set.GetFeedPixels(), set.BasePitch() + set.RubyPitch());
}

TEST_F(FontSetTest, RubyMeasuredAfterANewTypeUsesTheNewRubyFont)
{
    TFontSet set(96);
    Build(set, 16);
    const int mainBefore = set.GetFontWidth(u"あ", 0);
    const int before = set.GetFontWidth(u"あ", ATTR_RUBY);

    set.Configure(View(40), false);
    // Other characters are measured first so that the caches are already filling with the new type
    // when あ is asked for again. A width kept from 16 pt would fail the comparisons below.
    set.GetFontWidth(u"漢", 0);
    set.GetFontWidth(u"か", ATTR_RUBY);
    EXPECT_GT(set.GetFontWidth(u"あ", ATTR_RUBY), before);
    EXPECT_GT(set.GetFontWidth(u"あ", 0), mainBefore);
}

TEST_F(FontSetTest, YLinesCountsWholeLinesOnly)
{
    TFontSet unset(96);
    // With no feed to divide by, the count has to come out as 0.
    EXPECT_EQ(unset.GetYLines(600), 0) << "no pitches before the first Configure";
    EXPECT_FALSE(unset.EmphasisPen().has_value());

    for (const bool vertical : {false, true}) {
        TFontSet set(96);
        Build(set, 16, 50, vertical);
        const int feed = set.GetFeedPixels();
        // The areas below are built from the feed; at 0 they would collapse together or turn
        // negative.
        ASSERT_GT(feed, 0);
        // Pairs of an area in pixels and the lines that fit. The count rounds down: one pixel
        // short of two feeds still holds one line, and three pixels over ten feeds hold ten.
        const int areas[][2] = {{0, 0},        {feed - 1, 0},      {feed, 1}, {2 * feed - 1, 1},
                                {2 * feed, 2}, {10 * feed + 3, 10}};
        for (const auto& [area, lines] : areas)
            EXPECT_EQ(set.GetYLines(area), lines) << "area " << area << " vertical " << vertical;
    }
}

TEST_F(FontSetTest, FaceWithoutJapaneseFallsBackToIpaMincho)
{
    // The second name is not an installed face, and the third is installed without Japanese
    // glyphs. Both must end in a face that can draw Japanese.
    const QString faces[] = {kMincho, QStringLiteral("NoSuchFaceAnywhere"),
                             QStringLiteral("DejaVu Sans")};
    for (const QString& face : faces) {
        TFontSet set(96);
        set.Configure(View(16, 50, face), false);
        EXPECT_EQ(set.Desc(FONT_NORMAL).Name, face) << "the stored face stays as set";
        for (const TFontMode mode : {FONT_NORMAL, FONT_RUBY, FONT_ANORMAL, FONT_ARUBY})
            EXPECT_TRUE(QFontInfo(set.QtFont(mode)).family().startsWith(QStringLiteral("IPA")))
                << face.toStdString() << " mode " << mode << " -> "
                << QFontInfo(set.QtFont(mode)).family().toStdString();
    }
    // A face that has Japanese is used as asked, for columns too, so the fallback must not replace
    // it.
    TFontSet gothic(96);
    gothic.Configure(View(16, 50, QStringLiteral("IPAGothic")), false);
    EXPECT_EQ(QFontInfo(gothic.QtFont(FONT_NORMAL)).family(), QStringLiteral("IPAGothic"));
    EXPECT_EQ(QFontInfo(gothic.QtFont(FONT_ANORMAL)).family(), QStringLiteral("IPAGothic"));
}

TEST_F(FontSetTest, PointSizeBecomesRoundedEmHeightAtTheResolution)
{
    struct Case {
        int dpi, size, pixels;
    };
    // Pixels are size * dpi / 72, rounded: 65 * 96 / 72 is 86.7 and gives 87. The way back rounds
    // as well: 87 * 72 / 96 is 65.3 and gives 65.
    const Case cases[] = {
        {96, 16, 21}, {96, 15, 20}, {96, 8, 11}, {96, 65, 87}, {120, 16, 27}, {72, 16, 16},
    };
    for (const Case& c : cases) {
        TFontSet set(c.dpi);
        EXPECT_EQ(set.PixelHeight(c.size), c.pixels);
        EXPECT_EQ(set.PointSize(c.pixels), c.size);
        // A ratio of 100 makes ruby as large as body type, so one expected pixel size serves both
        // fonts.
        set.Configure(View(c.size, 100), false);
        EXPECT_EQ(set.QtFont(FONT_NORMAL).pixelSize(), c.pixels);
        EXPECT_EQ(set.QtFont(FONT_ARUBY).pixelSize(), c.pixels);
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenDpi = screen ? qRound(screen->logicalDotsPerInchY()) : 96;
    // A set made without a resolution takes that of the primary screen, or 96 when there is no
    // screen.
    EXPECT_EQ(TFontSet().Dpi(), screenDpi);
}

TEST_F(FontSetTest, VerticalFontsTakeTheFacesVerticalForms)
{
    struct Case {
        const char16_t* s;
        TVertGlyphKind kind;
    };
    // Punctuation, brackets and small kana have their own forms in columns, kanji and ordinary
    // kana stand as they are, and Latin and half-width katakana lie on their side.
    const Case cases[] = {
        {u"。", TVertGlyphKind::VerticalForm}, {u"「", TVertGlyphKind::VerticalForm},
        {u"ー", TVertGlyphKind::VerticalForm}, {u"っ", TVertGlyphKind::VerticalForm},
        {u"…", TVertGlyphKind::VerticalForm},  {u"～", TVertGlyphKind::VerticalForm},
        {u"漢", TVertGlyphKind::Upright},      {u"あ", TVertGlyphKind::Upright},
        {u"a", TVertGlyphKind::Rotated},       {u"ｱ", TVertGlyphKind::Rotated},
        {u"é", TVertGlyphKind::Rotated},
    };
    TFontSet set(96);
    Build(set, 16, 50, true);
    const QRawFont& raw = set.VerticalRawFont(FONT_ANORMAL);
    EXPECT_TRUE(raw.familyName().startsWith(QStringLiteral("IPA")));
    const int em = set.QtFont(FONT_ANORMAL).pixelSize();
    for (const Case& c : cases) {
        const QString q = QString::fromUtf16(c.s);
        SCOPED_TRACE(q.toStdString());
        const TVertGlyph g = set.VerticalGlyph(FONT_ANORMAL, c.s);
        EXPECT_EQ(g.Kind, c.kind);
        // The glyph the face gives for ordinary text. A vertical form must be a different glyph;
        // the other two kinds use this same one and differ only in how it is placed.
        const quint32 upright = raw.glyphIndexesForString(q).value(0);
        if (c.kind == TVertGlyphKind::VerticalForm)
            EXPECT_NE(g.Glyph, upright);
        else
            EXPECT_EQ(g.Glyph, upright);
        if (c.kind == TVertGlyphKind::Rotated) {
            // Lying on its side, the glyph takes up its horizontal width along the column.
            EXPECT_EQ(g.Advance, QFontMetrics(set.QtFont(FONT_NORMAL)).horizontalAdvance(q));
        } else {
            EXPECT_EQ(g.Advance, em) << "full-width glyphs advance one em down the column";
        }
        EXPECT_EQ(set.TextWidth(FONT_ANORMAL, c.s), g.Advance);
    }
    EXPECT_EQ(set.VerticalGlyph(FONT_ARUBY, u"。").Advance, set.QtFont(FONT_ARUBY).pixelSize());
    EXPECT_EQ(set.VerticalGlyph(FONT_ARUBY, u"。").Kind, TVertGlyphKind::VerticalForm);
}

TEST_F(FontSetTest, ConvWidthCentresGlyphsAtMostHalfAsWideAsA)
{
    struct Case {
        int W, w, expected;
    };
    // A glyph with 2 * w <= W gets W / 4 added, in whole numbers: for 21 and 10 that is 10 + 5 =
    // 15. At 21 and 11 it is over half and stays 11.
    const Case cases[] = {
        {20, 10, 15}, // exactly half counts as narrow
        {21, 10, 15}, {21, 11, 11}, {20, 11, 11}, {20, 9, 14}, {21, 21, 21}, {20, 0, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFontSet::ConvWidth(c.W, c.w), c.expected) << c.W << " " << c.w;

    // 15 pt at 96 dpi: a 20-pixel em, whose half-width letters are 10 wide.
    TFontSet set(96);
    // Built for columns, yet GetConvWidth is expected to work from horizontal advances, unlike
    // GetFontWidth, which gives the cell height here.
    Build(set, 15, 50, true);
    const int W = QFontMetrics(set.QtFont(FONT_NORMAL)).horizontalAdvance(QStringLiteral("あ"));
    const int w = QFontMetrics(set.QtFont(FONT_NORMAL)).horizontalAdvance(QStringLiteral("a"));
    // The case below needs a letter exactly at the limit for narrow glyphs, so a face with other
    // proportions stops the test.
    ASSERT_EQ(w * 2, W) << "IPAMincho's half-width letters are half an em";
    EXPECT_EQ(set.GetConvWidth(u"a", 0), w + W / 4);
    EXPECT_EQ(set.GetConvWidth(u"漢", 0), W);
    // A ruby glyph is judged against the ruby "あ".
    const int rubyW = QFontMetrics(set.QtFont(FONT_RUBY)).horizontalAdvance(QStringLiteral("あ"));
    EXPECT_EQ(set.GetConvWidth(u"か", ATTR_RUBY), rubyW);
}

// Heading type: the gothic face at 1.5, 1.25 and 1.1 times the body's pixel
// size, measured along the line and across it in both directions, and set
// in columns with the gothic face's own vertical forms.
TEST_F(FontSetTest, HeadingTypeIsLargerGothicInBothDirections)
{
    TFontSet set(96);
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        Build(set, 16, 50, vertical);
        EXPECT_EQ(set.CellPixels(), set.GetFontWidth(u"あ", 0));
        EXPECT_EQ(set.GetBasePixels(0), set.BasePitch());
        const int body = set.QtFont(FONT_NORMAL).pixelSize();
        for (int level = 1; level <= 3; ++level) {
            SCOPED_TRACE(level);
            // Relies on the modes of the three heading levels following one another in TFontMode,
            // for upright and column fonts alike.
            const auto upright = static_cast<TFontMode>(FONT_HEADING1 + level - 1);
            const auto column = static_cast<TFontMode>(FONT_AHEADING1 + level - 1);
            EXPECT_EQ(TFontSet::SelectFontMode(0, vertical, level), upright);
            EXPECT_EQ(TFontSet::SelectFontMode(ATTR_VERTFORM, vertical, level),
                      vertical ? column : upright);
            // Ruby keeps its own font beside a heading, whatever the level.
            EXPECT_EQ(TFontSet::SelectFontMode(ATTR_RUBY, vertical, level), FONT_RUBY);
            EXPECT_EQ(QFontInfo(set.QtFont(upright)).family(), QStringLiteral("IPAGothic"));
            // Level 1 turns a body of 21 pixels into 32, which is 31.5 rounded up.
            EXPECT_EQ(set.QtFont(upright).pixelSize(), HeadingScaled(body, level));
            const double scale = HeadingPercent(level) / 100.0;
            // Two pixels of tolerance, since the font size is rounded to whole pixels and the
            // extra pixel in each width does not grow with the type.
            EXPECT_NEAR(set.GetHeadingWidth(u"漢", 0, level), set.GetFontWidth(u"漢", 0) * scale,
                        2);
            EXPECT_NEAR(set.GetBasePixels(level), set.BasePitch() * scale, 2);
        }
        if (vertical) {
            const TVertGlyph g = set.VerticalGlyph(FONT_AHEADING1, u"「");
            EXPECT_EQ(g.Kind, TVertGlyphKind::VerticalForm);
            EXPECT_EQ(g.Advance, set.QtFont(FONT_HEADING1).pixelSize());
            EXPECT_EQ(set.VerticalRawFont(FONT_AHEADING1).familyName(),
                      QStringLiteral("IPAGothic"));
        }
    }
}

// Type of other sizes: the body face at the body's pixel size scaled, the
// percents given out as modes on first use and afresh after a font change,
// measured along the line and across it in both directions.
TEST_F(FontSetTest, ScaledTypeIsTheBodyFaceAtItsPercent)
{
    TFontSet set(96);
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        Build(set, 16, 50, vertical);
        const int body = set.QtFont(FONT_NORMAL).pixelSize();
        EXPECT_EQ(set.GetScaledWidth(u"漢", 0, 100), set.GetFontWidth(u"漢", 0));
        EXPECT_EQ(set.GetScaledBasePixels(100), set.BasePitch());
        EXPECT_EQ(set.GetScaledWidth(u"か", ATTR_RUBY, 200), set.GetFontWidth(u"か", ATTR_RUBY))
            << "ruby keeps its size";
        for (const int percent : {60, 75, 85, 120, 150, 200, 325}) {
            SCOPED_TRACE(percent);
            const TFontMode mode = set.ScaledMode(FONT_NORMAL, percent);
            const TFontMode column = set.ScaledMode(FONT_ANORMAL, percent);
            EXPECT_GE(mode, FONT_SCALED);
            // The two lookups must undo each other, so that code holding either mode can reach its
            // partner for the other kind of glyph.
            EXPECT_EQ(TFontSet::ColumnMode(mode), column);
            EXPECT_EQ(TFontSet::UprightMode(column), mode);
            EXPECT_EQ(set.ScaledMode(FONT_NORMAL, percent), mode) << "one mode per percent";
            // Rounded to the nearest pixel: 21 at 85 percent is 17.85 and gives 18.
            EXPECT_EQ(set.QtFont(mode).pixelSize(), (body * percent + 50) / 100);
            EXPECT_EQ(set.QtFont(mode).family(), set.QtFont(FONT_NORMAL).family());
            // Advances and pitches are a pixel over the glyph's measure.
            const auto scaled = [&](int body) { return (body - 1) * percent / 100.0 + 1; };
            // The added pixel is taken off before scaling and put back after: a width of 22 at 200
            // percent becomes 21 * 2 + 1 = 43.
            EXPECT_NEAR(set.GetScaledWidth(u"漢", 0, percent), scaled(set.GetFontWidth(u"漢", 0)),
                        2);
            EXPECT_NEAR(set.GetScaledWidth(u"a", 0, percent), scaled(set.GetFontWidth(u"a", 0)), 2);
            EXPECT_NEAR(set.GetScaledBasePixels(percent), scaled(set.BasePitch()), 2);
            EXPECT_EQ(set.FontModeOf(0, unit_style::WithSizeStep(0, 0)), FONT_NORMAL);
        }
        // The unit style's step picks the mode; heading type and ruby win.
        using unit_style::WithSizeStep;
        // Two steps up stand for 150 percent and one step down for 85. With neither ruby nor a
        // heading in play, the step decides.
        EXPECT_EQ(set.FontModeOf(0, WithSizeStep(0, 2)), set.ScaledMode(FONT_NORMAL, 150));
        EXPECT_EQ(set.FontModeOf(ATTR_VERTFORM, WithSizeStep(0, -1)),
                  set.ScaledMode(vertical ? FONT_ANORMAL : FONT_NORMAL, 85));
        // Ruby beside larger or smaller type is set at the ruby ratio of it:
        // at twice the body size, as big as body type.
        EXPECT_EQ(set.FontModeOf(ATTR_RUBY, WithSizeStep(0, 2)), set.ScaledMode(FONT_NORMAL, 75));
        EXPECT_EQ(set.FontModeOf(ATTR_RUBY, 0), FONT_RUBY);
        EXPECT_EQ(set.GetScaledRubyWidth(u"か", ATTR_RUBY, 100),
                  set.GetFontWidth(u"か", ATTR_RUBY));
        // Half of 200 percent is 100, so this ruby has the width of body type.
        EXPECT_EQ(set.GetScaledRubyWidth(u"か", ATTR_RUBY, 200), set.GetFontWidth(u"か", 0));
        EXPECT_EQ(set.GetScaledRubyPixels(100), set.RubyPitch());
        EXPECT_EQ(set.GetScaledRubyPixels(200), set.BasePitch());
        // The style names heading level 1 as well as a size step, and the step is ignored.
        EXPECT_EQ(set.FontModeOf(0, WithSizeStep(1u << unit_style::kHeadingShift, 2)),
                  FONT_HEADING1);
        if (vertical) {
            const TFontMode column = set.ScaledMode(FONT_ANORMAL, 200);
            const TVertGlyph g = set.VerticalGlyph(column, u"「");
            EXPECT_EQ(g.Kind, TVertGlyphKind::VerticalForm);
            EXPECT_EQ(g.Advance, set.QtFont(column).pixelSize());
        }
    }
    // Zooming realises them anew at the new size.
    set.Configure(View(32), set.IsVertical());
    // The mode is looked up again after Configure instead of being kept from the loop, because
    // modes are given out afresh when the fonts change.
    EXPECT_EQ(set.QtFont(set.ScaledMode(FONT_NORMAL, 200)).pixelSize(),
              2 * set.QtFont(FONT_NORMAL).pixelSize());
}

// Turned in a column, a glyph advances by its width, as on a horizontal
// line, in the upright font; everything else by the cell height.
TEST_F(FontSetTest, TurnedGlyphsAdvanceByTheirWidthInColumns)
{
    TFontSet set(96);
    Build(set, 16, 50, true);
    const QFontMetrics main(set.QtFont(FONT_NORMAL));
    const QFontMetrics ruby(set.QtFont(FONT_RUBY));
    const int cell = IpaCellHeight(21) + 1;
    for (const char16_t* s : {u"a", u"W", u"i", u"1", u"「"}) {
        SCOPED_TRACE(QString::fromUtf16(s).toStdString());
        const QString q = QString::fromUtf16(s);
        EXPECT_EQ(set.GetFontWidth(s, ATTR_TURNED), main.horizontalAdvance(q) + 1);
        // Being turned outweighs the vertical form: the width comes from the upright font, even
        // for a bracket that has a form of its own.
        EXPECT_EQ(set.GetFontWidth(s, ATTR_TURNED | ATTR_VERTFORM), main.horizontalAdvance(q) + 1);
        EXPECT_EQ(set.GetFontWidth(s, ATTR_TURNED | ATTR_RUBY), ruby.horizontalAdvance(q) + 1);
        EXPECT_EQ(set.GetFontWidth(s, 0), cell);
        // Only the glyph doubles, not the added pixel, so the expected value is twice the advance
        // plus one.
        EXPECT_NEAR(set.GetScaledWidth(s, ATTR_TURNED, 200), 2 * main.horizontalAdvance(q) + 1, 2);
    }
    // Each width carries its own extra pixel and half an odd width is rounded, so the margin
    // allows for both: a at 11 + 1 doubles to 24, below 21 + 1 + 3 = 25 for the kanji.
    EXPECT_LT(2 * set.GetFontWidth(u"a", ATTR_TURNED), set.GetFontWidth(u"漢", ATTR_TURNED) + 3);
    // Horizontal writing has nothing to turn.
    set.Configure(View(16), false);
    EXPECT_EQ(set.GetFontWidth(u"a", ATTR_TURNED), set.GetFontWidth(u"a", 0));
}

// Plain values hold blue, green and red from the high byte down, so 0x123456 has red 0x56. With
// 0xFF in the top byte, the low byte is instead an index of a system colour.
TEST_F(FontSetTest, ColourValuesAreBgrOrSystemIndices)
{
    EXPECT_EQ(ColorFromTColor(0x000000FF), QColor(255, 0, 0));
    EXPECT_EQ(ColorFromTColor(0x00FF0000), QColor(0, 0, 255));
    EXPECT_EQ(ColorFromTColor(0x00123456), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(ColorFromTColor(0x00FFFFFF), QColor(255, 255, 255));
    // System colours are compared with the palette of the running application, so the test holds
    // under a light or a dark theme.
    const QPalette palette = QGuiApplication::palette();
    EXPECT_EQ(ColorFromTColor(0xFF000008), palette.color(QPalette::WindowText));
    EXPECT_EQ(ColorFromTColor(0xFF000005), palette.color(QPalette::Base));
    EXPECT_EQ(ColorFromTColor(0xFF00000F), palette.color(QPalette::Button));
}

} // namespace
