// The line layout engine: turns a logical line into cells and display lines
// for a line length, with ruby groups, kinsoku, word wrap and justification.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "document/document_model.h"
#include "layout/cell.h"
#include "layout/glyph_metrics.h"
#include "layout/layout_config.h"
#include "layout/line_layout.h"

// How a break after a cell stands, as CheckTermChar answers it.
enum class TBreakClass {
    Allowed,     // a display line may end after the cell
    Space,       // white space: a line may end after it, the run hanging
    Prohibited,  // kinsoku, a word or a ruby group holds the next cell to it
    InsidePair,  // the high half of a surrogate pair
    InsidePiece, // inside a piece set as one: a 縦中横 run, the part of a 割り注
                 // note on a display line, a kanji and its kanbun
};

// The size a picture is drawn at, in pixels along and across the display line.
struct TPictureExtent {
    int along = 0;
    int across = 0;
};

class TLayoutEngine {
public:
    explicit TLayoutEngine(TPageMetrics& metrics) : metrics_(&metrics) {}
    // The fonts and pitches lines are measured with.
    const TPageMetrics& Metrics() const { return *metrics_; }

    void SetMetrics(TPageMetrics& metrics)
    {
        metrics_ = &metrics;
        metrics_->SetProportionalLatin(config_.typeset);
    }

    // The direction, options and page area every build reads, taken as a
    // whole. Layouts already made stay as they are: their owner lays them
    // out anew when a change calls for it.
    // Typeset lines measure half-width Latin in a proportional face.
    void Configure(const TLayoutConfig& config)
    {
        config_ = config;
        metrics_->SetProportionalLatin(config.typeset);
    }
    const TLayoutConfig& Config() const { return config_; }

    // The layout every empty line shares; never freed.
    const TCell& EmptyCells() const { return emptyCells_; }
    const std::int32_t& EmptyLineIndex() const { return emptyLineIndex_; }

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

    std::uint16_t CellAttr(std::u16string_view s, std::uint8_t rattr) const;
    static int GetCharSize(const TCell* pva);
    // Pixels display line l of li reaches along the line from the line head:
    // to its last cell's end, or to lineLength when it sets text flush to
    // the line end.
    static int DisplayLineExtent(const TLineLayout& li, int l, int lineLength);
    // Horizontal rows of a 横組み block in a vertical page: how many one
    // region of rows holds down the page (each a line feed apart), and the
    // measure of a row in a page whose line length is lw.
    int RowsPerRegion() const;
    // Pixels row l of li (a line of block) reaches across the page.
    static int RowExtent(const TLineLayout& li, int l, const TLineBlock& block);
    int RowMeasure(int lw) const;
    // Lays the logical line li out into lay for the line length lw, unless
    // lay already holds its layout for lw (or isforce).
    void LayOutLine(int lw, const TLogicalLineInfo& li, TLineLayout& lay, bool isforce);
    // Width of s and its character count. Base text of the line being laid
    // out is measured as its units' styles and forms say when firstUnit (the
    // offset of s in the line's text) is given, else in body type.
    int GetStringSize(bool isruby, int& strcnt, std::u16string_view s, const std::uint8_t* pattr,
                      int firstUnit = -1);

    // Pictures. A cell styled unit_style::kPicture (never a ruby cell) shows
    // one of its line's pictures: the line's picture cells show
    // TLineAtoms::pictures in order, the first one pictures[0]. Layout and
    // renderer both size a picture here, so they always agree:
    //  - inside a line (figure false): across the line (horizontal writing:
    //    its height, vertical: its width) as high as the base band
    //    (GetBasePixels(0)) when both sides are at most 60 px, else its
    //    natural size scaled down to fit the base band across; along the
    //    line in proportion, at least 1 px. A picture of unknown size (0)
    //    takes one full-width cell along and the base band across.
    //  - a figure (alone on its line): W x H at 72 ppi on a 96 dpi page,
    //    W x H x 96 / 72 pixels, scaled down, keeping its proportions, to fit
    //    room along the line and the page across the lines (the
    //    configuration's PageExtent, when not 0). room is the length of the
    //    display line it stands on: the layout's line length
    //    (TLineLayout::drawWidth) less the indents of the line's frame
    //    (LineFrame(block, drawWidth, first display line)), which is
    //    drawWidth for a line without block attributes.
    // A picture's cell advances by its extent along; a figure's display line
    // takes ceil(across / GetFeedPixels()) feeds (at least 1, at most the
    // page's GetYLines) and is centred along the line.
    TPictureExtent PictureExtent(const TPictureCell& picture, int room) const;
    // The picture of the line's text unit at offset unit; null when the
    // line lists none there.
    static const TPictureCell* PictureAt(std::span<const TPictureCell> pictures, int unit);
    void RefreshRubyOffsets(TLineLayout& li, int idx, int nowline, int max);

    // Line breaking. lineStart is the first cell of the display line being
    // filled; a break never leaves that line empty or goes back before it.
    int CheckFeedPoint(TLineLayout& li, int nowst, int pos, int ptr, int lineStart);
    int CheckWordWrap(TLineLayout& li, int idx, int nextCell);
    int CheckSpaceWordWrap(TLineLayout& li, int idx, int nextCell);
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
    // string is wider). unit is the offset of s in the line's text, -1 for
    // body type.
    void WriteMainBaseCode(TLineLayout& li, std::u16string_view s, int& nextCell,
                           const std::uint8_t* sattr, int unit);
    void WriteRubyBaseCode(TLineLayout& li, std::u16string_view s, int& nextCell, int diff,
                           int strcnt, const std::uint8_t* sattr, int unit);
    // Advance of the base character ch at offset unit of the line being laid
    // out (-1: body type), as its style and form say; adds the cell
    // attributes they give (ATTR_COMBINED, ATTR_TURNED) to attr.
    int BaseAdvance(std::u16string_view ch, std::uint16_t& attr, int unit);
    int FormAdvance(std::u16string_view ch, std::uint16_t& attr, int unit, std::uint8_t form);
    // What the layout sets a unit as in vertical writing, beyond its style:
    // bits of form_.
    static constexpr std::uint8_t kFormCombined = 0x01;     // in a 縦中横 run
    static constexpr std::uint8_t kFormRunFirst = 0x02;     // the run's first unit
    static constexpr std::uint8_t kFormRunGoesOn = 0x04;    // the run goes on after the unit
    static constexpr std::uint8_t kFormTurned = 0x08;       // turned on its side
    static constexpr std::uint8_t kFormQuarterAfter = 0x10; // a quarter em after it
    struct TLatinRun;
    // The forms of the units of t's atoms, for vertical writing.
    void FindForms(const TLineAtoms& t);
    // A 縦中横 run goes on after the unit at offset unit (-1: none).
    bool RunGoesOn(int unit) const
    {
        return unit >= 0 && !form_.empty() &&
               (form_[static_cast<std::size_t>(unit)] & kFormRunGoesOn);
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
    // with block attributes, measured styles (heading type, sizes, small
    // raised or lowered type, 割り注, kanbun, pictures; in vertical writing
    // 縦中横 and sideways runs too) or units the options turn or combine.
    // Returns the cell count.
    template <bool kBlocks>
    int LayOutAtoms(const TLineAtoms& t, TLineLayout& li, int lw, const TLineBlock& block,
                    TAlignment& align);
    // The steps of LayOutAtoms, on the state of the build in progress.
    struct TAtomBuild;
    struct TAtomText;
    int RoomOf(const TAtomBuild& b, bool firstLine, bool aligned) const;
    void BreakLine(TAtomBuild& b);
    void StartAligned(TAtomBuild& b);
    void EndLineHere(TAtomBuild& b, bool justify);
    void LeaveFigure(TAtomBuild& b);
    TRubyText RubyTextOf(const TLineAtoms& t, std::int32_t r);
    template <bool kBlocks>
    void LayOutRubyGroup(TAtomBuild& b, const TAtomText& a, std::int32_t right, std::int32_t left);
    // How far a right string lies beside the cells around its group.
    struct TOverhang {
        int before = 0;
        int after = 0;
    };
    // Where a right string may lie beside its neighbours: nowhere, before
    // the group only (a part that ends a line), or on both sides.
    enum class TOverhangSides : std::uint8_t { None, Before, Both };
    TOverhang OverhangOf(const TAtomBuild& b, const TAtomText& a, int mw, const TRubyText& ruby,
                         bool after);
    static void ShiftBase(TCell* cells, int n, int shift);
    template <bool kBlocks>
    void WriteRubyGroup(TAtomBuild& b, const TAtomText& a, const TRubyText& rr, const TRubyText& lr,
                        TUnitStyle sides, TOverhangSides overhang);
    // Where a ruby group divides: code units of its base and of its string
    // in the first part.
    struct TGroupSplit {
        std::size_t base = 0;
        std::size_t ruby = 0;
    };
    TGroupSplit SplitOfGroup(const TAtomBuild& b, const TAtomText& a, const TRubyText& ruby);
    TRubyText RubyPart(const TRubyText& ruby, std::size_t from, std::size_t length);
    void LayOutNoteGroup(TAtomBuild& b, const TAtomText& a, TUnitStyle sides, const TRubyText& rr,
                         const TRubyText& lr);
    void LayOutUnits(TAtomBuild& b, const TAtomText& a);
    // Units from .. to - 1 of a (by default all of them).
    template <bool kTypeset>
    void LayOutBodyUnits(TAtomBuild& b, const TAtomText& a, std::size_t from = 0,
                         std::size_t to = std::u16string_view::npos);
    // Units of a from i on that a typeset line may lay out as body type: no
    // style, no form but turned Latin, before the aligned text starts.
    std::size_t BodyRunEnd(const TAtomBuild& b, const TAtomText& a, std::size_t i,
                           std::size_t alignAt) const;
    void LayOutBlockUnit(TAtomBuild& b, const TAtomText& a, std::size_t i, std::u16string_view ch,
                         std::uint16_t attr);
    void BreakOverflow(TAtomBuild& b);
    void JoinAlignedLine(TAtomBuild& b, TAlignment& align);
    // The places of the display lines of a line with block attributes or
    // measured styles, once its cells and breaks are made; none when every
    // display line would sit at the head and take one feed.
    void PlaceDisplayLines(TLineLayout& li, const TLineBlock& block, int lw, bool framed,
                           bool measured, int alignCell, int splitLine, int splitStart);
    // A line of a 横組み block in a vertical page, laid out into horizontal
    // rows (TLineLayout::rowMeasure); lw is the page's line length.
    void LayOutRows(int lw, const TLogicalLineInfo& line, TLineLayout& li);
    // Line feeds the display line of cells [first, end) takes for its type.
    int DisplayLineFeeds(const TCell* cells, int first, int end) const;
    void WriteRubyCells(int firstOfs, const TRubyText& ruby, TCell* cells, int& nextCell);
    // Advance of ch (attribute word attr) as ruby of the group being laid out.
    int RubyAdvance(std::u16string_view ch, std::uint16_t attr);

    // A 割り注 note of the line being laid out: its characters (a surrogate
    // pair is one) at half size, and the segment of it the display line
    // being filled holds. The segment's first half (rounded up) is the first
    // sub-line; the rest, the second, has no advance.
    struct TNote {
        bool active = false;
        int next = 0;             // the next character to be written
        int segStart = 0;         // the segment: characters [segStart, segEnd)
        int segEnd = 0;           //
        int segSplit = 0;         // the second sub-line's first character
        int segExtra = 0;         // how much wider the second sub-line is, given to the last cell
        int segX = 0;             // where the segment starts on its display line
        bool segEndsLine = false; // the display line ends after the segment
    };
    // Measures the note starting at unit i of atom p: its characters'
    // advances as prefix sums (notePrefix_, one more than the characters),
    // and after which of them a segment may end (noteMayEnd_: not inside a
    // ruby group).
    void MeasureNote(const TLineAtoms& t, std::size_t p, std::size_t i);
    // Chooses the segment of the note from note_.next on for room pixels
    // left on the display line: the whole rest when it fits, else the most
    // characters that fit, the display line ending after them. False when
    // less than a pair fits on a display line that holds something already
    // (unless fresh): the line breaks before the note.
    bool PlanNoteSegment(int room, int x, bool fresh);
    // Where the second sub-line of the segment [a, b) starts: never inside
    // a turned word when it can be helped.
    int SplitOfSegment(int a, int b) const;
    // attr of the note's unit at offset unit as its form sets it: a turned
    // Latin letter's (a note in text turned as a whole keeps its own).
    std::uint16_t NoteAttr(std::uint16_t attr, int unit, TUnitStyle style) const;
    void StartNote(TAtomBuild& b, std::size_t p, std::size_t i, std::u16string_view ch,
                   std::uint16_t attr, TUnitStyle style);
    void WriteNoteCell(TAtomBuild& b, std::u16string_view ch, std::uint16_t attr, TUnitStyle style);
    int NotePlace(int j) const;
    void NoteWritten(TAtomBuild& b);

    TPageMetrics* metrics_;
    TLayoutConfig config_;
    TCell emptyCells_{0, 0, 0x0020, ATTR_FILLER | ATTR_LINE_END | ATTR_LOGICAL_END};
    std::int32_t emptyLineIndex_ = 0;
    std::vector<std::int32_t> starts_;     // display-line starts of the build in progress
    std::vector<std::int32_t> rubyOfAtom_; // first (right) ruby string of each atom, or -1
    std::vector<std::int32_t> leftOfAtom_; // first left string of each atom, or -1 (styled lines)
    // The white-space run squeezed at the last break of the build in progress
    // (cells lastRunStart_ .. lastRunEnd_ - 1); -1 when none.
    int lastRunStart_ = -1;
    int lastRunEnd_ = -1;
    // The last run of one leader or dash in a typeset build that parts
    // between its pairs where the line ends (cells longRunStart_ ..
    // longRunEnd_ - 1): one longer than a line.
    int longRunStart_ = -1;
    int longRunEnd_ = -1;
    // A filler run of leaders or dashes set shorter to keep the short text
    // after it on its line (a line of contents): its cells before
    // fillerShownFrom_ take no length, drawn over the first one shown.
    int fillerShownFrom_ = -1;
    // The cell after the last group whose string lies beside it: the next
    // group's string may not lie there too.
    int overhungCell_ = -1;
    // A 、。 hanging past the end of the display line being filled, its
    // break put off until the next cell shows whether it may be made.
    int hangAt_ = -1;
    bool HangPunctuation(TAtomBuild& b);
    bool PushIn(TAtomBuild& b);
    void LookAhead(TAtomBuild& b, const TAtomText& a, std::size_t after) const;
    void NoteLongRun(const TAtomBuild& b, const TAtomText& a, std::size_t i, int advance);
    // The advance of leader or dash i of a, advance wide, as its run is set
    // (0 in a filler set shorter); the run noted at its first unit.
    int RunAdvance(const TAtomBuild& b, const TAtomText& a, std::size_t i, int advance);
    int JoinPunctuation(TCell* cells, int count, int lineStart, char16_t code);
    int OkuriganaRoom(const TAtomBuild& b, const TAtomText& a, std::size_t after,
                      std::u16string_view ch, std::uint16_t attr);
    // The cells of the closing brackets, 、 and 。 written in a typeset build,
    // in order.
    std::vector<int> closings_;
    // Scratch of FindForms and ExpandChars: the units of a Latin run, the
    // cells of a typeset display line that take stretch.
    std::vector<std::uint32_t> latinUnits_;
    std::vector<int> stretched_;
    // A closing bracket, 、 or 。 is written at cell count.
    void NoteClosing(int count);
    // What the build in progress measures base units by: the line's unit
    // styles (null: body type), the forms of its units (empty: none), its
    // pictures, and the room of the display line being filled.
    const TUnitStyle* unitStyles_ = nullptr;
    std::vector<std::uint8_t> form_;
    bool formsCombined_ = false; // some unit of form_ is in a 縦中横 run
    std::span<const TPictureCell> pictures_;
    int room_ = 0;
    // Percent of the body size of the base of the ruby group being laid out.
    int rubyPercent_ = 100;
    // The figures laid out: their cells and extents across the line.
    struct TFigureCell {
        int cell = 0;
        int across = 0;
    };
    std::vector<TFigureCell> figures_;
    TNote note_;
    std::vector<int> notePrefix_;
    std::vector<std::uint8_t> noteMayEnd_;
    // Per character of the note: it goes on a turned word begun before it.
    std::vector<std::uint8_t> noteInWord_;
    // Typeset lines: the advance of what follows the note when it may not
    // start a line (a closing bracket), else 0.
    int noteClosedBy_ = 0;
};
