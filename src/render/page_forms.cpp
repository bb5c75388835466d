// The page renderer's forms of the full notation: type of other sizes,
// raised and lowered small type, 縦中横, turned glyphs, 割り注, kanbun,
// inline boxes, runs of dashes and leaders, and pictures.
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <algorithm>
#include <cmath>

#include "layout/cell.h"
#include "platform/utf.h"
#include "render/page_renderer.h"
#include "render/qt_text.h"

namespace {

// Where a kanbun mark starts down the kanji before it, in twentieths of the
// kanji's advance: near the bottom of its cell, so that it reaches into the
// gap after it.
constexpr int kMarkStart = 11;

} // namespace

void TPageRenderer::SetPictureSource(std::shared_ptr<TPictureSource> source)
{
    pictures_.SetSource(std::move(source));
}

QRectF TPageRenderer::PageRect(double along, double across, double alongSize,
                               double acrossSize) const
{
    if (!IsVert())
        return QRectF(along, across, alongSize, acrossSize);
    return QRectF(Config().pageWidth - across - acrossSize, along, acrossSize, alongSize);
}

TPageRenderer::TGlyphBand TPageRenderer::BandOf(TUnitStyle style, int far, const TBands& b) const
{
    using namespace unit_style;
    if (const int level = Heading(style)) {
        const int pitch = fonts_.GetBasePixels(level);
        return {far - pitch, pitch};
    }
    const int step = SizeStep(style);
    if (step == 0)
        return {b.base, b.basePitch};
    const int percent = SizePercent(step);
    const int pitch = fonts_.GetScaledBasePixels(percent);
    if (step > 0)
        return {far - pitch, pitch};
    if (IsVert())
        return {b.base + (b.basePitch - pitch) / 2, pitch};
    const TFontMode mode = fonts_.ScaledMode(FONT_NORMAL, percent);
    return {b.base + fonts_.Metrics(FONT_NORMAL).ascent() - fonts_.Metrics(mode).ascent(), pitch};
}

void TPageRenderer::DrawSmallGlyph(int along, int across, std::u16string_view s, std::uint16_t attr,
                                   TUnitStyle style)
{
    const auto small = static_cast<std::uint16_t>(
        (attr | ATTR_RUBY) & ~(ATTR_EMPHASIS | ATTR_TURNED | ATTR_COMBINED | ATTR_SUBLINE));
    // Not filled: small glyphs share their cells with others.
    DrawCell(along, across, s, small, style & (unit_style::kBold | unit_style::kItalic), false);
}

int TPageRenderer::SubLineAcross(const TBands& b, bool second) const
{
    // Each sub-line in the middle of its half of the base band.
    const int inside = (b.basePitch / 2 - fonts_.RubyPitch()) / 2;
    return second ? b.base + b.basePitch - fonts_.RubyPitch() - inside : b.base + inside;
}

void TPageRenderer::DrawCombined(int along, const TGlyphBand& band, std::u16string_view s,
                                 std::uint16_t attr, TUnitStyle style)
{
    const auto upright = static_cast<std::uint16_t>(attr & ~(ATTR_VERTFORM | ATTR_RUBY));
    const TFontMode mode = TFontSet::UprightMode(fonts_.FontModeOf(upright, style));
    SelectCanvasFont(mode);
    // Full-width letters and digits are set in their half-width forms: three
    // of them are squeezed less than full-width glyphs would be.
    QString text = QStringOf(s);
    for (QChar& c : text)
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(static_cast<char16_t>(c.unicode() - 0xFEE0));
    const QFontMetricsF metrics(fonts_.QtFont(mode));
    const qreal em = fonts_.TextWidth(mode, u"あ");
    const qreal width = metrics.horizontalAdvance(text);
    // Centred on the column's axis, on the baseline a glyph of the cell has.
    const qreal axis = Config().pageWidth - band.base - 1 - em / 2;
    painter_->save();
    painter_->translate(axis, along + fonts_.Metrics(mode).ascent());
    if (width > em)
        painter_->scale(em / width, 1);
    painter_->drawText(QPointF(-width / 2, 0), text);
    painter_->restore();
}

void TPageRenderer::DrawTurned(int along, int across, std::u16string_view s, std::uint16_t attr,
                               TUnitStyle style, bool small)
{
    const auto own =
        static_cast<std::uint16_t>(small ? (attr | ATTR_RUBY) & ~ATTR_EMPHASIS : attr & ~ATTR_RUBY);
    const TFontMode mode = TFontSet::UprightMode(
        fonts_.FontModeOf(own, small ? style & (unit_style::kBold | unit_style::kItalic) : style));
    SelectCanvasFont(mode);
    const int h = fonts_.TextHeight(mode);
    const qreal axis = Config().pageWidth - across - 1 - fonts_.TextWidth(mode, u"あ") / 2.0;
    // A quarter turn clockwise: the glyph's top faces right, its em box
    // centred on the column's axis.
    painter_->save();
    painter_->translate(axis + h / 2.0, along);
    painter_->rotate(90);
    DrawText(0, 0, s, attr, mode, false);
    painter_->restore();
}

void TPageRenderer::PlaceKanbun(const TBands& b, int along, std::u16string_view s,
                                std::uint16_t attr, bool mark)
{
    TInsetGlyph& g = insets_.emplace_back();
    // Marks and okurigana of one kanji go on down the column, each by the
    // advance small type has there.
    const int step = fonts_.TextHeight(FONT_RUBY) + 1;
    g.along = along;
    if (kanji_.valid) {
        // The kanji's advance down the column: its font's cell height.
        const int extent = fonts_.TextHeight(fonts_.FontModeOf(kanji_.attr, kanji_.style)) + 1;
        g.along = mark ? kanji_.along + extent * kMarkStart / 20 + kanji_.marks++ * step
                       : kanji_.along + extent / 2 + kanji_.okurigana++ * step;
    }
    // Beside the column rather than in it, where the kanji's ink would be:
    // marks on the left, in the space before the next column, okurigana on
    // the right, where ruby would stand; a quarter of each inside the band.
    const int R = fonts_.RubyPitch();
    g.across = mark ? b.base + b.basePitch - R / 4 : b.base - R + R / 4;
    std::copy(s.begin(), s.end(), g.units);
    g.count = static_cast<std::uint8_t>(s.size());
    g.attr = attr;
}

void TPageRenderer::DrawInsets()
{
    for (const TInsetGlyph& g : insets_)
        DrawSmallGlyph(g.along, g.across, std::u16string_view(g.units, g.count), g.attr, 0);
}

void TPageRenderer::DrawRuleRuns()
{
    for (const TRuleRun& run : rules_) {
        const TFontMode mode = TFontSet::UprightMode(run.mode);
        const QFontMetricsF metrics(fonts_.QtFont(mode));
        const QChar code(run.code);
        // The glyph's ink, exactly, in the horizontal glyph's frame: where the
        // rule or the dots stand across, how thick, and the bearings the run
        // keeps at its ends.
        const QRawFont& raw = RawFont(mode);
        quint32 glyph = 0;
        int count = 1;
        QRectF ink = metrics.boundingRect(code);
        if (raw.glyphIndexesForChars(&code, 1, &glyph, &count) && count == 1 && glyph != 0)
            ink = raw.pathForGlyph(glyph).boundingRect();
        const qreal advance = metrics.horizontalAdvance(code);
        if (ink.isEmpty() || advance <= 0)
            continue;
        // Across, in layout position: a column's axis (as DrawInColumn sets
        // glyphs on it), or the glyph's middle on a horizontal line.
        const qreal centre = IsVert()
                                 ? run.band.base + 1 + fonts_.TextWidth(mode, u"あ") / 2.0
                                 : run.band.base + fonts_.Metrics(mode).ascent() + ink.center().y();
        const QColor colour = ColorFromTColor(fonts_.Desc(mode).Color);
        if (run.code == 0x2026) {
            const int dots = 3 * run.cells;
            const qreal r = std::max<qreal>(0.6, ink.height() / 2);
            const qreal gap = static_cast<qreal>(run.to - run.from) / dots;
            painter_->save();
            painter_->setPen(Qt::NoPen);
            painter_->setBrush(colour);
            for (int k = 0; k < dots; ++k) {
                const QRectF at = PageRect(run.from + (k + 0.5) * gap, centre, 0, 0);
                painter_->drawEllipse(at.center(), r, r);
            }
            painter_->restore();
            continue;
        }
        // Whole pixels across, so the rule is as crisp as the glyph's stroke.
        const int thickness = std::max(1, static_cast<int>(std::lround(ink.height())));
        const int across = static_cast<int>(std::lround(centre - thickness / 2.0));
        const int lead = static_cast<int>(std::clamp<qreal>(ink.left(), 0, advance / 4));
        const int trail =
            static_cast<int>(std::clamp<qreal>(advance - ink.right(), 0, advance / 4));
        // Down a column the glyph takes its vertical advance.
        const std::u16string_view s(&run.code, 1);
        const int extent = IsVert() ? fonts_.TextWidth(TFontSet::ColumnMode(mode), s)
                                    : static_cast<int>(std::lround(advance));
        const int from = run.from + lead;
        FillLayoutRect(from, across, run.lastGlyph + extent - trail - from, thickness, colour);
    }
}

void TPageRenderer::DrawInlineBoxes()
{
    const QColor colour = ColorFromTColor(fonts_.Desc(FONT_NORMAL).Color);
    const int t = std::max(1, fonts_.BasePitch() / 20);
    for (const TInlineBox& box : boxes_) {
        // Just outside the base band across, on the cells' edges along.
        const int near = box.near - t;
        const int across = box.far + t - near;
        const int along = std::max(box.to - box.from, 2 * t);
        FillLayoutRect(box.from, near, along, t, colour);
        FillLayoutRect(box.from, box.far, along, t, colour);
        FillLayoutRect(box.from, near, t, across, colour);
        FillLayoutRect(box.from + along - t, near, t, across, colour);
    }
}

void TPageRenderer::DrawPicture(std::int32_t idx, const TLineLayout& li, std::int32_t c, int along,
                                const TGlyphBand& band, int near, int feeds)
{
    const TDocumentLines* list = position_.Document();
    const TLineAtoms* atoms = list ? (*list)[static_cast<std::size_t>(idx)].atoms : nullptr;
    if (!atoms)
        return;
    // The line's pictures are in line order, one for each picture cell.
    std::size_t nth = 0;
    for (std::int32_t k = 0; k < c; ++k) {
        const TCell& cell = li.cells[k];
        if ((cell.style & unit_style::kPicture) && !(cell.attr & ATTR_RUBY))
            ++nth;
    }
    if (nth >= atoms->pictures.size())
        return;
    const TPictureCell& picture = atoms->pictures[nth];
    const auto found = std::lower_bound(
        list->pictures.begin(), list->pictures.end(), std::pair(idx, picture.unit),
        [](const TDocumentLines::TPicture& p, const std::pair<std::int32_t, std::int32_t>& at) {
            return std::pair(p.line, p.unit) < at;
        });
    std::string file;
    std::u16string description;
    if (found != list->pictures.end() && found->line == idx && found->unit == picture.unit) {
        file = found->file;
        description = found->description;
    }

    // The layout gives the picture's cell its extent along the line. Inside
    // a line it is as thick as the base band; a figure takes its display
    // line's feeds and is centred across them. The picture fills the box as
    // far as its proportions let it.
    const int advance = li.cells[c].advance;
    const QRectF box =
        picture.figure
            ? PageRect(along, near, advance > 0 ? advance : Config().LineLength() - along,
                       feeds * fonts_.GetFeedPixels())
            : PageRect(along, band.base, advance, band.pitch);
    QImage image;
    QSize natural(picture.width, picture.height);
    if (!file.empty() && natural.isEmpty())
        natural = pictures_.NaturalSize(file);
    if (!file.empty() && !natural.isEmpty() && !box.isEmpty()) {
        const qreal scale =
            std::min(box.width() / natural.width(), box.height() / natural.height());
        const QSize size(std::max(1, static_cast<int>(std::lround(natural.width() * scale))),
                         std::max(1, static_cast<int>(std::lround(natural.height() * scale))));
        image = pictures_.Scaled(file, size);
    }
    if (image.isNull()) {
        const std::u16string shown =
            description.empty() ? std::u16string(file.begin(), file.end()) : description;
        if (!shown.empty())
            DrawSmallTextInBox(box, u"〔" + shown + u"〕");
        return;
    }
    const QPointF corner(std::round(box.center().x() - image.width() / 2.0),
                         std::round(box.center().y() - image.height() / 2.0));
    painter_->drawImage(corner, image);
}

void TPageRenderer::DrawSmallTextInBox(const QRectF& box, std::u16string_view text)
{
    if (box.isEmpty() || text.empty())
        return;
    const bool vertical = IsVert();
    const TFontMode mode = vertical ? FONT_ARUBY : FONT_RUBY;
    struct TChar {
        std::u16string_view s;
        int advance;
    };
    std::vector<TChar> chars;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = CodePointLength(text, i);
        const std::u16string_view s = text.substr(i, n);
        chars.push_back({s, fonts_.TextWidth(mode, s)});
        i += n;
    }
    const qreal pitch = fonts_.RubyPitch();
    const qreal alongSize = vertical ? box.height() : box.width();
    const qreal acrossSize = vertical ? box.width() : box.height();
    // Lines broken for a scale: the first character of each, and the
    // longest line's length.
    std::vector<std::size_t> starts;
    qreal longest = 0;
    auto breakLines = [&](qreal scale) {
        starts.assign(1, 0);
        longest = 0;
        qreal length = 0;
        for (std::size_t k = 0; k < chars.size(); ++k) {
            if (length > 0 && (length + chars[k].advance) * scale > alongSize) {
                starts.push_back(k);
                length = 0;
            }
            length += chars[k].advance;
            longest = std::max(longest, length);
        }
    };
    qreal scale = 1;
    for (int tries = 0;; ++tries) {
        breakLines(scale);
        const bool fits =
            starts.size() * pitch * scale <= acrossSize && longest * scale <= alongSize;
        if (fits || tries == 12)
            break;
        scale *= 0.8;
    }

    painter_->save();
    painter_->setClipRect(box);
    painter_->translate(box.topLeft());
    painter_->scale(scale, scale);
    SelectCanvasFont(mode);
    // The block of lines centred in the box, in its own frame.
    const qreal blockAcross = starts.size() * pitch;
    const qreal w = box.width() / scale;
    const qreal h = box.height() / scale;
    for (std::size_t line = 0; line < starts.size(); ++line) {
        const std::size_t end = line + 1 < starts.size() ? starts[line + 1] : chars.size();
        qreal a = ((vertical ? h : w) - longest) / 2;
        for (std::size_t k = starts[line]; k < end; ++k) {
            if (vertical) {
                const qreal right = (w + blockAcross) / 2 - line * pitch;
                DrawInColumn(static_cast<int>(std::lround(right)), static_cast<int>(std::lround(a)),
                             chars[k].s, mode, false);
            } else {
                const qreal top = (h - blockAcross) / 2 + line * pitch;
                DrawText(static_cast<int>(std::lround(a)), static_cast<int>(std::lround(top)),
                         chars[k].s, 0, mode, false);
            }
            a += chars[k].advance;
        }
    }
    painter_->restore();
}
