// Layouts of the document's lines: each logical line's cells and the first
// cell of each of its display lines, made for one line length. The document
// keeps only text; the layouts live here, one slot per logical line, made
// lazily and dropped together when the line length, fonts or options change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "layout/cell.h"

// Where one display line sits on the page, for a line whose display lines
// do not all start at the line head and take one line feed: lines with
// indents, end alignment, a line limit, a box or heading type. Pixels along the line
// count from the line head (the left edge in horizontal writing, the top in
// vertical writing).
struct TDisplayLinePlace {
    // Where the display line's first cell is drawn.
    std::int32_t start = 0;
    // Text set flush to the line end on the same display line as text set at
    // the head: its first cell, drawn from splitStart on; -1 when the display
    // line is one run of text. Ruby offsets of cells from split on count from
    // splitStart, those before it from start.
    std::int32_t split = -1;
    std::int32_t splitStart = 0;
    // Line feeds (GetFeedPixels) the display line takes across the page: 1,
    // or more when it holds heading type that does not fit in one. Such a
    // display line is drawn as one taller line over its feeds: the ruby band
    // and the base band move to the far side (downwards in horizontal
    // writing, leftwards in vertical), heading type growing towards the near
    // side, so its base band ends where the one of its last feed would.
    std::int32_t feeds = 1;
};

struct TLineLayout {
    // The cells and the first cell of each display line. They point into the
    // owned arrays below, or at the layout engine's shared empty-line cell and
    // index; null while the line has never been laid out.
    TCell* cells = nullptr;
    std::int32_t* lineStarts = nullptr;
    std::unique_ptr<TCell[]> ownedCells;
    std::unique_ptr<std::int32_t[]> ownedStarts;

    // One place for each display line, or null when every display line
    // starts at the line head, is one run of text and takes one line feed
    // (always so in the as-written mode, and for most lines in the full one).
    std::unique_ptr<TDisplayLinePlace[]> places;

    std::int32_t lineCount = 0;  // display lines
    std::int32_t drawWidth = -1; // line length the layout was made for; -1 = stale
    std::int32_t cellCount = 0;  // cells
    // Line feeds the display lines take across the page, all together: the
    // sum of their places' feeds, lineCount when there are no places. A page
    // holds GetYLines feeds, not display lines; a display line is never split
    // between pages.
    std::int32_t feedCount = 0;
    // The full notation in vertical writing, a line of a 横組み block: its
    // display lines are horizontal rows of this measure (pixels), laid out
    // as horizontal writing lays them out; each place's feeds is the row's
    // width across the page. 0 for a line of columns.
    std::int32_t rowMeasure = 0;

    // Where display line l starts along the line, and the line feeds it takes.
    std::int32_t StartOf(std::int32_t l) const { return places ? places[l].start : 0; }
    // The cell after display line l's last.
    std::int32_t CellEndOf(std::int32_t l) const
    {
        return l + 1 < lineCount ? lineStarts[l + 1] : cellCount;
    }
    std::int32_t FeedsOf(std::int32_t l) const { return places ? places[l].feeds : 1; }

    // Frees the cells; the line will be laid out again when next needed.
    void Drop()
    {
        ownedCells.reset();
        ownedStarts.reset();
        places.reset();
        cells = nullptr;
        lineStarts = nullptr;
        drawWidth = -1;
    }
};

class TLayoutCache {
public:
    // One stale slot for each of lineCount logical lines.
    void Reset(std::size_t lineCount)
    {
        lines_.clear();
        lines_.resize(lineCount);
    }
    std::size_t size() const { return lines_.size(); }
    TLineLayout& operator[](std::size_t i) { return lines_[i]; }
    const TLineLayout& operator[](std::size_t i) const { return lines_[i]; }

    // Marks every layout out of date; each is made again when next touched.
    void Invalidate()
    {
        for (TLineLayout& l : lines_)
            l.drawWidth = -1;
    }

private:
    std::vector<TLineLayout> lines_;
};
