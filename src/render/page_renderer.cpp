#include "render/page_renderer.h"

#include <QPainter>
#include <algorithm>

#include "layout/vram_info.h"

namespace {

QString QStringOf(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

// The page canvas while one page (or one PutChar outside a page) is drawn. It
// starts with the font the page bitmap is recorded as holding, so the
// font-mode cache stays true across pages.
class TPageRenderer::Canvas {
public:
    explicit Canvas(TPageRenderer& r) : r_(r), painter_(&r.LocalBitmap)
    {
        painter_.setRenderHint(QPainter::Antialiasing);
        r_.painter_ = &painter_;
        r_.RefreshRawFonts();
        const TFontMode mode = r_.fonts_.write_rubyfontmode;
        painter_.setFont(r_.fonts_.QtFont(mode));
        painter_.setPen(ColorFromTColor(r_.fonts_.Desc(mode).Color));
    }
    ~Canvas() { r_.painter_ = nullptr; }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    QPainter& Painter() { return painter_; }

private:
    TPageRenderer& r_;
    QPainter painter_;
};

TPageRenderer::TPageRenderer(TFontSet& fonts, TLayoutEngine& engine, TPositionModel& position)
    : fonts_(fonts), engine_(engine), position_(position)
{
}

TPageRenderer::~TPageRenderer() = default;

void TPageRenderer::RebuildBitmap(int bitmapwidth, int bitmapheight)
{
    if (!LocalBitmap.isNull() && LocalBitmap.width() == bitmapwidth &&
        LocalBitmap.height() == bitmapheight)
        return;
    // Opaque RGB in the raster engine's own pixel layout: glyphs blend into it
    // about twice as fast as into packed 24-bit pixels.
    LocalBitmap = QImage(std::max(bitmapwidth, 0), std::max(bitmapheight, 0), QImage::Format_RGB32);
    LocalBitmap.fill(Qt::white);
    // A new canvas holds MainFont and the pen.
    fonts_.write_rubyfontmode = FONT_NORMAL;
}

void TPageRenderer::DrawPage(std::int32_t idx, std::int32_t line)
{
    const TOrvelList* list = position_.Document();
    if (!list)
        return;
    const int n = fonts_.GetYLines(engine_.GetAreaHeight());
    const auto lineCount = static_cast<std::int32_t>(list->size());
    // A document without lines, or a start it does not hold, shows only background.
    const TLineLayout* li = nullptr;
    std::int32_t count = 0;
    if (idx >= 0 && idx < lineCount) {
        li = &position_.LayoutOf(idx);
        count = li->LineCount;
    }

    if (LocalBitmap.isNull())
        return;
    Canvas canvas(*this);
    canvas.Painter().fillRect(LocalBitmap.rect(), ColorFromTColor(BackColor));

    const int R = fonts_.GetRubyFeedPixels();
    const int feed = fonts_.GetFeedPixels();
    int bx = 0;
    int rx = 0;
    int y = 0;
    for (int k = 0; k < n && li; ++k) {
        if (line >= count) {
            if (++idx >= lineCount)
                break; // the end of the document: the rest stays background
            li = &position_.LayoutOf(idx);
            line = 0;
            count = li->LineCount;
        }
        const std::int32_t cells = li->MaxVramCount;
        // An empty line, or an empty display line after white space squeezed
        // at a break, takes its place and draws nothing.
        std::int32_t c = (cells > 0 && line >= 0) ? li->LineIndex[line] : cells;
        while (c >= 0 && c < cells) {
            const TVramInfo& cell = li->LineVramInfo[c];
            const char16_t next = c + 1 < cells ? char16_t(li->LineVramInfo[c + 1].Code) : u'\0';
            const char16_t units[2] = {char16_t(cell.Code), next};
            std::u16string_view text(units, 1);
            bool lineEnd = (cell.attr & ATTR_LINE_END) != 0;
            if ((cell.attr & ATTR_PAIR_HEAD) && c + 1 < cells) {
                text = std::u16string_view(units, 2);
                ++c;
                lineEnd = lineEnd || (li->LineVramInfo[c].attr & ATTR_LINE_END);
            }
            if (cell.attr & ATTR_FILLER) {
                // never drawn, moves no pen
            } else if (cell.attr & ATTR_RUBY) {
                if (cell.attr & ATTR_OFS)
                    rx = cell.CharOfs;
                PutChar(rx, y, text, cell.attr);
                rx += cell.CharWidth;
            } else {
                if (cell.attr & ATTR_OFS)
                    bx += cell.CharOfs;
                PutChar(bx, y + R, text, cell.attr);
                bx += cell.CharWidth;
            }
            ++c;
            if (lineEnd)
                break;
        }
        ++line;
        y += feed;
        bx = 0;
    }
}

void TPageRenderer::ConvAxis(std::u16string_view s, int& x, int& y, std::uint16_t attr)
{
    if (!IsVert())
        return;
    const int wc = engine_.GetTrueAreaWidth();
    const int nx = (attr & ATTR_VERTFORM) ? wc - y - 1 : wc - y - fonts_.GetConvWidth(s, attr) - 1;
    y = x;
    x = nx;
}

QPoint TPageRenderer::EmphasisCentre(int x, int y, std::u16string_view s, std::uint16_t attr)
{
    const TFontMode mode = TFontSet::SelectFontMode(attr, IsVert());
    const int w = fonts_.TextWidth(mode, s);
    const int h = fonts_.TextHeight(mode);
    if (!IsVert())
        return QPoint(x + w / 2, y - 2 - fonts_.PointAddofs);
    // A vertical-form glyph is drawn from the band's right edge, where an
    // upright full-width glyph ends: its dot goes where that glyph's would.
    if (attr & ATTR_VERTFORM)
        return QPoint(x + 1 + fonts_.PointAddofs, y + h / 2);
    return QPoint(x + w + 1 + fonts_.PointAddofs, y + h / 2);
}

void TPageRenderer::PutChar(int x, int y, std::u16string_view s, std::uint16_t attr)
{
    if (LocalBitmap.isNull() || s.empty())
        return;
    if (!painter_) {
        Canvas canvas(*this);
        PutChar(x, y, s, attr);
        return;
    }
    ConvAxis(s, x, y, attr);
    const TFontMode mode = TFontSet::SelectFontMode(attr, IsVert());
    SelectCanvasFont(mode);
    if (IsVert() && (attr & ATTR_VERTFORM))
        DrawInColumn(x, y, s, mode);
    else
        DrawText(x, y, s, attr, mode);
    if (attr & ATTR_EMPHASIS)
        DrawDot(EmphasisCentre(x, y, s, attr));
}

void TPageRenderer::SelectCanvasFont(TFontMode mode)
{
    if (fonts_.write_rubyfontmode == mode)
        return;
    painter_->setFont(fonts_.QtFont(mode));
    painter_->setPen(ColorFromTColor(fonts_.Desc(mode).Color));
    fonts_.write_rubyfontmode = mode;
}

void TPageRenderer::RefreshRawFonts()
{
    for (int mode = FONT_NORMAL; mode <= FONT_ARUBY; ++mode) {
        const QFont& font = fonts_.QtFont(static_cast<TFontMode>(mode));
        if (raw_[mode].isValid() && rawOf_[mode] == font)
            continue;
        rawOf_[mode] = font;
        raw_[mode] = QRawFont::fromFont(font);
    }
}

void TPageRenderer::DrawGlyph(const QRawFont& raw, quint32 glyph, QPointF origin, TFontMode mode)
{
    const TFontDesc& desc = fonts_.Desc(mode);
    run_.setRawFont(raw);
    run_.setGlyphIndexes({glyph});
    run_.setPositions({QPointF(0, 0)});
    run_.setUnderline(desc.Underline);
    run_.setStrikeOut(desc.StrikeOut);
    painter_->drawGlyphRun(origin, run_);
}

void TPageRenderer::DrawText(int x, int y, std::u16string_view s, std::uint16_t, TFontMode mode)
{
    const int w = fonts_.TextWidth(mode, s);
    const int h = fonts_.TextHeight(mode);
    painter_->fillRect(QRect(x, y, w, h), ColorFromTColor(BackColor));
    const QPointF origin(x, y + fonts_.Metrics(mode).ascent());
    // One glyph by its index: no text layout per character. A character the
    // face lacks goes through text drawing, where a fallback face supplies it.
    quint32 glyphs[2] = {0, 0};
    int count = 2;
    const QRawFont& raw = raw_[mode];
    if (raw.glyphIndexesForChars(reinterpret_cast<const QChar*>(s.data()),
                                 static_cast<int>(s.size()), glyphs, &count) &&
        count == 1 && glyphs[0] != 0) {
        DrawGlyph(raw, glyphs[0], origin, mode);
        return;
    }
    painter_->drawText(origin, QStringOf(s));
}

// A glyph of the vertical-form class in a column. (x, y) is the top-right
// corner of its text cell, which runs down the column as far as the glyph
// advances and leftwards by the font's cell height.
void TPageRenderer::DrawInColumn(int x, int y, std::u16string_view s, TFontMode mode)
{
    const int h = fonts_.TextHeight(mode);
    const int advance = fonts_.TextWidth(mode, s);
    painter_->fillRect(QRect(x - h, y, h, advance), ColorFromTColor(BackColor));

    // Centred on the axis an upright full-width glyph of the band has, so the
    // column stays straight whatever the face's ascent and descent.
    const TFontMode upright = mode == FONT_ARUBY ? FONT_RUBY : FONT_NORMAL;
    const qreal axis = x - fonts_.TextWidth(upright, u"あ") / 2.0;
    const TVertGlyph g = fonts_.VerticalGlyph(mode, s);

    if (g.Kind == TVertGlyphKind::Rotated) {
        // Turned a quarter turn clockwise: its own top faces right.
        painter_->save();
        painter_->translate(axis + h / 2.0, y);
        painter_->rotate(90);
        painter_->drawText(QPointF(0, fonts_.Metrics(mode).ascent()), QStringOf(s));
        painter_->restore();
        return;
    }
    if (g.Glyph == 0) {
        // The face lacks it: upright text, so that a fallback face supplies it.
        const QString text = QStringOf(s);
        const qreal w = fonts_.Metrics(mode).horizontalAdvance(text);
        painter_->drawText(QPointF(axis - w / 2, y + fonts_.Metrics(mode).ascent()), text);
        return;
    }
    DrawGlyph(fonts_.VerticalRawFont(mode), g.Glyph, QPointF(axis + g.Offset.x(), y + g.Offset.y()),
              mode);
}

void TPageRenderer::DrawDot(QPoint centre)
{
    if (!fonts_.LocalPen)
        return;
    const QPen& pen = *fonts_.LocalPen;
    const qreal r = pen.widthF() / 2;
    painter_->save();
    painter_->setPen(Qt::NoPen);
    painter_->setBrush(pen.color());
    painter_->drawEllipse(QPointF(centre), r, r);
    painter_->restore();
}
