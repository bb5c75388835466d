// The page renderer: draws one page of display lines of the open document into
// the page bitmap, placing every glyph and emphasis dot for the writing direction.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPoint>
#include <QRawFont>
#include <QRect>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "layout/layout_engine.h"
#include "layout/position_model.h"
#include "render/font_set.h"

class QPainter;

class TPageRenderer {
public:
    // The renderer draws the lines position holds, laid out by engine, in fonts.
    TPageRenderer(TFontSet& fonts, TLayoutEngine& engine, TPositionModel& position);
    ~TPageRenderer();
    TPageRenderer(const TPageRenderer&) = delete;
    TPageRenderer& operator=(const TPageRenderer&) = delete;

    // The page bitmap, opaque RGB; null until the first RebuildBitmap.
    QImage LocalBitmap;
    // Page background, 0x00BBGGRR or a system colour; glyph cells are drawn
    // opaque in it.
    std::uint32_t BackColor = 0x00FFFFFF;

    // Makes the page bitmap bitmapwidth x bitmapheight, white, unless it
    // already has exactly that size.
    void RebuildBitmap(int bitmapwidth, int bitmapheight);
    // Draws the page whose first display line is line of logical line idx.
    // Nothing without a document or a page bitmap; a start the document does
    // not hold shows only background.
    void DrawPage(std::int32_t idx, std::int32_t line);

    // Draws the character s of a cell with attribute word attr at layout
    // position (x, y), with its emphasis dot.
    void PutChar(int x, int y, std::u16string_view s, std::uint16_t attr);
    // Layout position to the page-bitmap position at which s is drawn.
    void ConvAxis(std::u16string_view s, int& x, int& y, std::uint16_t attr);
    // Centre of the emphasis dot of s drawn at page position (x, y), the
    // position ConvAxis gave.
    QPoint EmphasisCentre(int x, int y, std::u16string_view s, std::uint16_t attr);

private:
    class Canvas;

    bool IsVert() const { return engine_.isvertwrite; }
    void DrawText(int x, int y, std::u16string_view s, std::uint16_t attr, TFontMode mode);
    void DrawInColumn(int x, int y, std::u16string_view s, TFontMode mode);
    void DrawDot(QPoint centre);
    void SelectCanvasFont(TFontMode mode);
    void DrawGlyph(const QRawFont& raw, quint32 glyph, QPointF origin, TFontMode mode);
    // Takes the font set's fonts as they are now (they change only between pages).
    void RefreshRawFonts();

    TFontSet& fonts_;
    TLayoutEngine& engine_;
    TPositionModel& position_;
    QPainter* painter_ = nullptr; // the page canvas while a page is drawn
    QGlyphRun run_;               // reused for every glyph drawn by index
    // The upright fonts' faces, for drawing glyphs by index, and the fonts
    // they were made from.
    std::array<QRawFont, 4> raw_;
    std::array<QFont, 4> rawOf_;
};
