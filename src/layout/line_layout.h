// Layouts of the document's lines: each logical line's cells and the first
// cell of each of its display lines, made for one line length. The document
// keeps only text; the layouts live here, one slot per logical line, made
// lazily and dropped together when the line length, fonts or options change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "layout/vram_info.h"

struct TLineLayout {
    // The cells and the first cell of each display line. They point into the
    // owned arrays below, or at the layout engine's shared empty-line cell and
    // index; null while the line has never been laid out.
    TVramInfo* LineVramInfo = nullptr;
    std::int32_t* LineIndex = nullptr;
    std::unique_ptr<TVramInfo[]> ownedVram;
    std::unique_ptr<std::int32_t[]> ownedIndex;

    std::int32_t LineCount = 0;    // display lines
    std::int32_t DrawWidth = -1;   // line length the layout was made for; -1 = stale
    std::int32_t MaxVramCount = 0; // cells

    // Frees the cells; the line will be laid out again when next needed.
    void Drop()
    {
        ownedVram.reset();
        ownedIndex.reset();
        LineVramInfo = nullptr;
        LineIndex = nullptr;
        DrawWidth = -1;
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
            l.DrawWidth = -1;
    }

private:
    std::vector<TLineLayout> lines_;
};
