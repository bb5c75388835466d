// The line layout engine: turns a logical line into cells and display lines
// for a line length, with ruby groups, kinsoku, word wrap and justification.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "document/document_model.h"
#include "layout/glyph_metrics.h"
#include "layout/line_layout.h"
#include "layout/vram_info.h"

// How a break after a cell stands, as CheckTermChar answers it.
enum class TBreakClass {
    Allowed,    // a display line may end after the cell
    Space,      // white space: a line may end after it, the run hanging
    Prohibited, // kinsoku, a word or a ruby group holds the next cell to it
    InsidePair, // the high half of a surrogate pair
};

class TLayoutEngine {
public:
    explicit TLayoutEngine(TPageMetrics& metrics) : metrics_(&metrics) {}

    void SetMetrics(TPageMetrics& metrics) { metrics_ = &metrics; }

    // Options read at every build.
    bool is_prohibit = true;     // kinsoku for characters other than single-byte Latin
    bool is_prohibit_alp = true; // kinsoku for single-byte Latin characters
    bool is_justify = true;      // stretch every display line but a logical line's last
    bool isvertwrite = false;    // writing direction (which side of the page is the line)
    // Vertical writing only. Half-width Latin letters, digits and their
    // punctuation turned on their side (ATTR_TURNED) instead of upright cells.
    bool is_rotate_latin = false;
    // A run of exactly two half-width digits among Japanese text set as 縦中横
    // (full notation only: the session clears it in the as-written mode).
    bool is_auto_tcy = false;

    // The paint area's client size, given by the owner of the page.
    void SetPaintArea(int clientWidth, int clientHeight)
    {
        clientWidth_ = clientWidth;
        clientHeight_ = clientHeight;
    }
    // The line length every layout is made for.
    int GetAreaWidth() const { return isvertwrite ? clientHeight_ : clientWidth_; }
    // The page extent across display lines.
    int GetAreaHeight() const { return isvertwrite ? clientWidth_ : clientHeight_; }
    int GetTrueAreaWidth() const { return clientWidth_; }

    // The layout every empty line shares; never freed.
    TVramInfo empty_vraminfo{0, 0, 0x0020, ATTR_FILLER | ATTR_LINE_END | ATTR_LOGICAL_END};
    std::int32_t empty_lineidx = 0;

    // Where a display line of a line with block attributes may hold text, in
    // pixels from the line head, for the line length lw: from head to end,
    // text set flush to the end stopping tail short of it. Indents and the
    // end's distance are clamped so that every display line keeps eight
    // cells (or the whole line length when that is less); a line limit
    // counts from the indent. Boxed text keeps half a cell from the box's
    // sides, which stand at the indent and at the line end.
    struct TLineFrame {
        int head = 0;
        int end = 0;
        int tail = 0;
    };
    TLineFrame LineFrame(const TLineBlock& block, int lw, bool firstLine) const;

    std::uint16_t ConvVramAttr(std::u16string_view s, std::uint8_t rattr) const;
    static int GetCharSize(const TVramInfo* pva);
    // Lays the logical line li out into lay for the line length lw, unless
    // lay already holds its layout for lw (or isforce).
    void RebuildVramData(int lw, const TLogicalLineInfo& li, TLineLayout& lay, bool isforce);
    // Width of s and its character count; base text in heading type where
    // its unit styles (when given) say so.
    int GetStringSize(bool isruby, int& strcnt, std::u16string_view s, const std::uint8_t* pattr,
                      const TUnitStyle* styles = nullptr);
    void refresh_rubyoffset(TLineLayout& li, int idx, int nowline, int max);

    // Line breaking. lineStart is the first cell of the display line being
    // filled; a break never leaves that line empty or goes back before it.
    int CheckFeedPoint(TLineLayout& li, int nowst, int pos, int ptr, int lineStart);
    int CheckWordWrap(TLineLayout& li, int idx, int vramcount);
    int CheckSpaceWordWrap(TLineLayout& li, int idx, int vramcount);
    TBreakClass CheckTermChar(const TLineLayout& li, int idx) const;

    // Stretches the display line ending at cell idx to the line length lw.
    void ExpandChars(TLineLayout& li, int idx, int lw);

private:
    // One ruby string of the atom being laid out: its units, their source
    // attribute bytes and styles, and its width.
    struct TRubyText {
        std::u16string_view text;
        const std::uint8_t* attr = nullptr;
        const TUnitStyle* style = nullptr;
        int width = 0;
    };
    // Base cells of a ruby group at their own advances (the group is as wide
    // as its base) or spread by diff pixels over strcnt + 1 gaps (a ruby
    // string is wider).
    void WriteMainBaseCode(TLineLayout& li, std::u16string_view s, int& vramcount,
                           const std::uint8_t* sattr, const TUnitStyle* hstyle);
    void WriteRubyBaseCode(TLineLayout& li, std::u16string_view s, int& vramcount, int diff,
                           int strcnt, const std::uint8_t* sattr, const TUnitStyle* hstyle);
    // Advance of a base character whose unit style is *hstyle (null: body type).
    int BaseAdvance(std::u16string_view ch, std::uint16_t attr, const TUnitStyle* hstyle)
    {
        if (hstyle)
            if (const int level = unit_style::Heading(*hstyle))
                return metrics_->GetHeadingWidth(ch, attr, level);
        return metrics_->GetFontWidth(ch, attr);
    }
    // Where text set flush to the line end starts (its first cell, the
    // cell count for none), and the display line it shares with text at
    // the head, set from splitStart on (-1 for none).
    struct TAlignment {
        int cell = 0;
        int splitLine = -1;
        int splitStart = 0;
    };
    // The cells and display-line starts of a line; with kBlocks, for a line
    // with block attributes or heading type. Returns the cell count.
    template <bool kBlocks>
    int LayOutAtoms(const TLineAtoms& t, TLineLayout& li, int lw, const TLineBlock& block,
                    bool headed, TAlignment& align);
    // The places of the display lines of a line with block attributes or
    // heading type, once its cells and breaks are made; none when every
    // display line would sit at the head and take one feed.
    void PlaceDisplayLines(TLineLayout& li, const TLineBlock& block, int lw, bool framed,
                           bool headed, int alignCell, int splitLine, int splitStart);
    // Line feeds the display line of cells [first, end) takes.
    int DisplayLineFeeds(const TVramInfo* cells, int first, int end) const;
    void WriteRubyCells(int firstOfs, const TRubyText& ruby, TVramInfo* cells, int& vramcount);

    TPageMetrics* metrics_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    std::vector<std::int32_t> starts_;     // display-line starts of the build in progress
    std::vector<std::int32_t> rubyOfAtom_; // first (right) ruby string of each atom, or -1
    std::vector<std::int32_t> leftOfAtom_; // first left string of each atom, or -1 (styled lines)
    // The white-space run squeezed at the last break of the build in progress
    // (cells lastRunStart_ .. lastRunEnd_ - 1); -1 when none.
    int lastRunStart_ = -1;
    int lastRunEnd_ = -1;
};
