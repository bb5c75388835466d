// The page renderer: draws one page of display lines of the open document into
// the page bitmap, placing every glyph, ruby string, emphasis mark and side
// line for the writing direction.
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
#include <vector>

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
    // position (x, y), with its emphasis dot, bold, slanted or small as style
    // says (marks and side lines are the page's: DrawPage sets them).
    void PutChar(int x, int y, std::u16string_view s, std::uint16_t attr, TUnitStyle style = 0);
    // Layout position to the page-bitmap position at which s is drawn.
    void ConvAxis(std::u16string_view s, int& x, int& y, std::uint16_t attr);
    // Centre of the emphasis dot of s drawn at page position (x, y), the
    // position ConvAxis gave.
    QPoint EmphasisCentre(int x, int y, std::u16string_view s, std::uint16_t attr);

private:
    class Canvas;
    // A base cell with marks, side lines or a glyph drawn after the rest of
    // its display line, and where it lies along the line.
    struct TCellExtras {
        int base = 0;  // its base band across the page, and the band's size
        int pitch = 0; // (heading type has a band of its own)
        int from = 0;  // the cell's start, a ruby base's leading gap included
        int glyph = 0; // its glyph's start
        int to = 0;    // its end
        char16_t units[2] = {};
        std::uint8_t count = 0;
        std::uint16_t attr = 0;
        TUnitStyle style = 0;
    };
    // Where a display line's bands lie across the page.
    struct TBands {
        int base = 0; // layout position of the base band
        int basePitch = 0;
        int ruby = 0;     // ruby band size
        int markSize = 0; // emphasis mark size
    };

    // A run of ruled-box display lines on the page: across from near to far,
    // along from head to end; closed where the box starts or ends on it.
    struct TBoxRun {
        bool open = false;
        bool closedNear = false;
        bool closedFar = false;
        int near = 0;
        int far = 0;
        int head = 0;
        int end = 0;
    };

    bool IsVert() const { return engine_.isvertwrite; }
    void ConvAxisIn(std::u16string_view s, int& x, int& y, std::uint16_t attr, TFontMode mode);
    QPoint EmphasisCentreIn(int x, int y, std::u16string_view s, std::uint16_t attr,
                            TFontMode mode);
    void DrawBox(const TBoxRun& run);
    // Fills a rectangle given in layout position: along the line from
    // along, across from across.
    void FillLayoutRect(int along, int across, int alongSize, int acrossSize, const QColor& c);
    // The face of mode for drawing glyphs by index.
    const QRawFont& RawFont(TFontMode mode);
    void DrawCell(int x, int y, std::u16string_view s, std::uint16_t attr, TUnitStyle style,
                  bool fill);
    void DrawStyledGlyph(int x, int y, int layoutY, std::u16string_view s, std::uint16_t attr,
                         TFontMode mode, TUnitStyle style, bool fill);
    void DrawText(int x, int y, std::u16string_view s, std::uint16_t attr, TFontMode mode,
                  bool fill = true);
    void DrawInColumn(int x, int y, std::u16string_view s, TFontMode mode, bool fill = true);
    // The marks, side lines and held-back glyphs of the display line whose
    // bands are b.
    void DrawLineExtras(const TBands& b);
    // Page position at along pixels along the display line and d pixels
    // outwards from the base band, on its ruby side or (endSide) the other.
    QPointF AtSide(const TBands& b, bool endSide, double along, double d) const;
    void DrawSideLine(const TBands& b, bool endSide, TSideLine kind, double from, double to);
    void DrawMark(QPointF centre, TEmphasisMark kind, int size);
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
    std::array<QRawFont, kFontModeCount> raw_;
    std::array<QFont, kFontModeCount> rawOf_;
    std::vector<TCellExtras> extras_; // of the display line being drawn
};
