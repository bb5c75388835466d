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
#include <QRectF>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "layout/layout_engine.h"
#include "layout/position_model.h"
#include "render/font_set.h"
#include "render/picture_cache.h"

class QPainter;

class TPageRenderer {
public:
    // The renderer draws the lines position holds, laid out by its engine
    // (whose configuration also says whether runs of dashes are joined), in
    // fonts, in the colours of view (which stays the caller's).
    TPageRenderer(TFontSet& fonts, TPositionModel& position, const TViewSettings& view);
    ~TPageRenderer();
    TPageRenderer(const TPageRenderer&) = delete;
    TPageRenderer& operator=(const TPageRenderer&) = delete;

    // The page bitmap, opaque RGB; null until the first RebuildBitmap.
    const QImage& Image() const { return image_; }
    // Paints the whole page bitmap colour, so that a test sees what a draw
    // covers.
    void FillImage(const QColor& colour) { image_.fill(colour); }

    // Stretches of text marked on the page (search hits): the character
    // offsets [from, to), of the base cells or of the ruby cells in it.
    struct TMarkedText {
        std::int32_t from = 0;
        std::int32_t to = 0;
        bool ruby = false;
    };
    // Marks marks (in offset order, none overlapping) from the next page
    // drawn on, none of them the current one yet.
    void SetMarks(std::vector<TMarkedText> marks)
    {
        marks_ = std::move(marks);
        currentMark_ = -1;
    }
    // The mark at index k (-1: none) is marked strongest.
    void SetCurrentMark(std::int32_t k) { currentMark_ = k; }
    void ClearMarks() { SetMarks({}); }
    const std::vector<TMarkedText>& Marks() const { return marks_; }
    std::int32_t CurrentMark() const { return currentMark_; }

    // Pictures come from source from now on (null: from nowhere, each showing
    // its description instead); the pictures decoded so far are dropped.
    void SetPictureSource(std::shared_ptr<TPictureSource> source);

    // Makes the page bitmap bitmapwidth x bitmapheight, white, unless it
    // already has exactly that size. Sizes and everything drawn are in
    // device-independent pixels; a scale above 1 (a HiDPI screen's device
    // pixel ratio, fractional too) gives the bitmap that many device pixels
    // for each, so glyphs are drawn as finely as the screen shows them.
    void RebuildBitmap(int bitmapwidth, int bitmapheight, qreal scale = 1.0);
    // The page's size in device-independent pixels, and its scale.
    QSize PageSize() const { return pageSize_; }
    // The font the page bitmap's canvas holds between pages.
    TFontMode CanvasFontMode() const { return canvasMode_; }
    qreal Scale() const { return image_.isNull() ? 1.0 : image_.devicePixelRatio(); }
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
        bool held = false; // its glyph is drawn with the extras
    };
    // A band across the display line a cell's glyph is set in: its layout
    // position and size.
    struct TGlyphBand {
        int base = 0;
        int pitch = 0;
    };
    // A small glyph drawn after the rest of its display line, reaching into
    // the cells after it (kanbun marks and okurigana).
    struct TInsetGlyph {
        int along = 0;
        int across = 0;
        char16_t units[2] = {};
        std::uint8_t count = 0;
        std::uint16_t attr = 0;
    };
    // A run of dashes or leaders on a display line, drawn as one piece.
    struct TRuleRun {
        char16_t code = 0;
        int last = 0; // its last cell
        int cells = 0;
        int from = 0; // along the line: its first glyph's start, its last cell's end
        int to = 0;
        int lastGlyph = 0; // its last glyph's start
        TGlyphBand band;
        TFontMode mode = FONT_NORMAL;
    };
    // A run of boxed cells on a display line: along from..to, across
    // near..far.
    struct TInlineBox {
        int from = 0;
        int to = 0;
        int near = 0;
        int far = 0;
    };
    // The kanji kanbun annotations after it belong to, on the display line
    // being drawn, and the marks and okurigana set beside it so far.
    struct TKanbunBase {
        bool valid = false;
        int along = 0; // its glyph's start
        std::uint16_t attr = 0;
        TUnitStyle style = 0;
        int marks = 0;
        int okurigana = 0;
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

    // The page being drawn: what its display lines share.
    struct TPageState {
        const TDocumentLines* list = nullptr;
        int feed = 0;      // one line feed
        int markGap = 0;   // room for the marks outside right ruby
        TBands bands;      // the bands' sizes (each display line has its own base)
        TBoxRun box;       // the run of ruled-box display lines so far
        int rubyAlong = 0; // where the next ruby cell goes along its line
    };
    // The display line being drawn: where it lies, and where its next base
    // cell goes.
    struct TLineState {
        std::int32_t idx = 0; // display line line of logical line idx
        std::int32_t line = 0;
        const TLineLayout* layout = nullptr;
        const TDisplayLinePlace* place = nullptr; // null when the layout has none
        std::int32_t lineOffset = 0;              // the logical line's first character offset
        int near = 0;                             // its first feed's near edge across the page
        int feeds = 1;
        int far = 0; // its base band's far edge
        TBands bands;
        int shift = 0;        // what the page moves its lines by along the line
        int origin = 0;       // where the text starts along the line: ruby offsets count from it
        int along = 0;        // where the next base cell goes
        int groupBase = 0;    // the base band of the last base cell: its ruby stands by it
        bool boxOpen = false; // the last base cell was boxed
        std::int32_t combinedEnd = -1; // the cells of a 縦中横 run drawn with its first
    };
    // A cell of the display line and its text: a surrogate pair's two cells
    // as one.
    struct TCellText {
        std::int32_t first = 0;
        std::int32_t last = 0;
        std::u16string_view text;
        bool lineEnd = false; // the display line ends with it
    };
    // The steps of DrawPage: a display line, its cells, the ruled box it is in.
    void DrawDisplayLine(TPageState& page, const TPageLine& planned);
    // The region of horizontal rows of a 横組み block in a vertical page that
    // starts at lines[first]: its rows drawn as horizontal lines, centred
    // across the region's feeds. Returns the index after its last row.
    std::size_t DrawRowRegion(TPageState& page, const std::vector<TPageLine>& lines,
                              std::size_t first);
    void DrawLineCells(TPageState& page, TLineState& line);
    void DrawRubyCell(TPageState& page, const TLineState& line, const TCell& cell,
                      const TCellText& at);
    void DrawBaseCell(TLineState& line, const TCell& cell, const TCellText& at);
    // Draws a base cell set in a form of its own, or puts it on a run of
    // dashes or leaders; false for a plain glyph, which the caller draws.
    bool DrawFormCell(TLineState& line, const TCell& cell, const TCellText& at,
                      const TGlyphBand& band);
    void NoteExtras(const TLineState& line, const TCell& cell, const TCellText& at,
                    const TGlyphBand& band, int from, bool plain);
    void NoteRuledBox(TLineState& line, const TCell& cell, const TGlyphBand& band, int from);
    // Extends the run of ruled-box display lines by the line just drawn, or
    // draws the run it ends.
    void TrackBoxRun(TPageState& page, const TLineState& line);

    // The page area, the direction and the options of the engine's layouts.
    const TLayoutConfig& Config() const { return position_.Engine().Config(); }
    bool IsVert() const { return Config().vertical && !drawingRow_; }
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

    // --- forms of the full notation (page_forms.cpp) ---
    // The band a base cell of style is set in on the display line whose base
    // band ends at far: heading type and larger type grow from the far edge
    // towards the near one, smaller type is centred in a column and stands on
    // the baseline of a horizontal line.
    TGlyphBand BandOf(TUnitStyle style, int far, const TBands& b) const;
    // A small glyph (ruby size) at layout position (along, across), its
    // near edge across.
    void DrawSmallGlyph(int along, int across, std::u16string_view s, std::uint16_t attr,
                        TUnitStyle style);
    // Where small type of a kind sits across the base band b: raised (near
    // side), lowered (far side), the first and second sub-lines of 割り注.
    int RaisedAcross(const TBands& b) const { return b.base; }
    int LoweredAcross(const TBands& b) const { return b.base + b.basePitch - fonts_.RubyPitch(); }
    int SubLineAcross(const TBands& b, bool second) const;
    // A 縦中横 run: s set across the column in one cell at along, compressed
    // to one em when wider.
    void DrawCombined(int along, const TGlyphBand& band, std::u16string_view s, std::uint16_t attr,
                      TUnitStyle style);
    // A glyph turned 90° clockwise in a column, its baseline down the
    // column, starting at along.
    // across: where the glyph's band starts; small: in ruby-size type.
    void DrawTurned(int along, int across, std::u16string_view s, std::uint16_t attr,
                    TUnitStyle style, bool small);
    // Kanbun annotations of vertical writing beside the kanji before them.
    // along is where the annotation's own cell is, for one without a kanji
    // before it on the display line.
    void PlaceKanbun(const TBands& b, int along, std::u16string_view s, std::uint16_t attr,
                     bool mark);
    void DrawInsets();
    // Rules and dots for the runs of dashes and leaders of a display line.
    void DrawRuleRuns();
    // Cell cell of code goes on the run of dashes or leaders last begun.
    bool JoinsRule(std::uint16_t code, std::int32_t cell) const
    {
        return !rules_.empty() && rules_.back().code == code && rules_.back().last == cell - 1;
    }
    void DrawInlineBoxes();
    // The picture of cell c of logical line idx: inline in the cell (along
    // from along, across the band), or a figure centred over the display
    // line's feeds, whose near edge is at near; its description in small
    // type when it cannot be shown.
    void DrawPicture(std::int32_t idx, const TLineLayout& li, std::int32_t c, int along,
                     const TGlyphBand& band, int near, int feeds);
    // text in small type flowing in the page rectangle box (columns from the
    // right in vertical writing, lines from the top in horizontal), made
    // smaller until it fits.
    void DrawSmallTextInBox(const QRectF& box, std::u16string_view text);
    // A layout rectangle (along, across) as a page rectangle.
    QRectF PageRect(double along, double across, double alongSize, double acrossSize) const;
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
    TPositionModel& position_;
    // A horizontal row of a vertical page being drawn: the page position of
    // its line head's top, where the painter's origin is moved to.
    bool drawingRow_ = false;
    QPoint rowOrigin_;
    const TViewSettings& view_; // the page colour: glyph cells are drawn opaque in it
    // The font the page bitmap's canvas holds, for fonts of generation
    // fontGeneration_ (TFontSet::Generation).
    TFontMode canvasMode_ = FONT_NORMAL;
    int fontGeneration_ = -1;
    QPainter* painter_ = nullptr; // the page canvas while a page is drawn
    QGlyphRun run_;               // reused for every glyph drawn by index
    // The upright fonts' faces, for drawing glyphs by index, and the fonts
    // they were made from.
    std::array<QRawFont, kFontModeLimit> raw_;
    std::array<QFont, kFontModeLimit> rawOf_;
    // The proportional Latin face of typeset lines, and the font it is of.
    QRawFont latinRaw_;
    QFont latinRawOf_;
    std::vector<TCellExtras> extras_; // of the display line being drawn
    // The marks of the page: layout rectangles (along, across, sizes) and
    // whether each is the strongest, laid over the page once it is drawn.
    struct TMarkRect {
        int along = 0;
        int across = 0;
        int alongSize = 0;
        int acrossSize = 0;
        bool strong = false;
    };
    std::vector<TMarkRect> markRects_;
    QSize pageSize_;
    QImage image_;
    std::vector<TMarkedText> marks_;
    std::int32_t currentMark_ = -1;
    // The marked stretch holding the cell at offset, of a ruby cell or a base
    // cell; -1 when none does, else its index in marks_.
    std::int32_t MarkedAt(std::int32_t offset, bool ruby) const;
    // Notes the mark over a drawn cell at offset when a marked stretch holds
    // it: a layout rectangle, along from along, across from across.
    void MarkCell(std::int32_t offset, bool ruby, int along, int across, int alongSize,
                  int acrossSize);
    void DrawMarks();
    std::vector<TInsetGlyph> insets_;
    std::vector<TRuleRun> rules_;
    std::vector<TInlineBox> boxes_;
    TKanbunBase kanji_;
    // The 割り注 segment being drawn: where the units of its first sub-line
    // stand along the line, and how many of its second sub-line are drawn.
    std::vector<int> subLineAlong_;
    std::size_t subLineDrawn_ = 0;
    // Typeset notes: how far the second sub-line has gone.
    int subLineRun_ = 0;
    TPictureCache pictures_;
};
