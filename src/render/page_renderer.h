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

// What a page draw records outside the renderer: the window's scroll bars,
// its re-entry guard and the open document's reading record.
class TPageHost {
public:
    virtual ~TPageHost() = default;
    // disable_chgevent: set while the renderer moves the scroll bars itself.
    virtual void SetDisableChgevent(bool disabled) = 0;
    // Both bars to the page start: ScrollBar1 at dispstartchar, ScrollBar2 at
    // its negation, whichever is visible.
    virtual void SetScrollPositions(std::int32_t dispstartchar) = 0;
    // CurrentOrvelInfo.readpos and is_vertmode of the open document.
    virtual void SetReadingRecord(std::int32_t readpos, bool isvertmode) = 0;
};

class TPageRenderer {
public:
    // host may be null: nothing is recorded outside the renderer then.
    TPageRenderer(TFontSet& fonts, TLayoutEngine& engine, TPositionModel& position,
                  TPageHost* host = nullptr);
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
    // Draws the page starting at the top of the document (init), at the
    // character offset byteofs (lineofs < 0), or at display line lineofs of
    // logical line dispidx; records the start first. Nothing without a document.
    void Redrawbitmap(bool init, std::int32_t dispidx, std::int32_t lineofs, std::int32_t byteofs);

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
    TPageHost* host_;
    QPainter* painter_ = nullptr; // the page canvas while a page is drawn
    QGlyphRun run_;               // reused for every glyph drawn by index
    // The upright fonts' faces, for drawing glyphs by index, and the fonts
    // they were made from.
    std::array<QRawFont, 4> raw_;
    std::array<QFont, 4> rawOf_;
};
