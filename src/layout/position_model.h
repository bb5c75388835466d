// Conversions between character offsets and display positions (a logical
// line and one of its display lines), steps by display lines, and where the
// current page starts. Lines are laid out on the spot when first touched at a
// line length; the model owns their layouts.
#pragma once

#include <cstdint>
#include <vector>

#include "document/document_model.h"
#include "layout/layout_engine.h"
#include "layout/line_layout.h"

// One display line of a page: display line line of logical line idx, set
// feed line feeds from the page's head.
struct TPageLine {
    std::int32_t idx = 0;
    std::int32_t line = 0;
    std::int32_t feed = 0;
    // Pixels it is moved along the line and across the page (a centred page).
    std::int32_t along = 0;
    std::int32_t across = 0;
};

// The display lines one page shows, and where the page after it starts.
struct TPagePlan {
    std::vector<TPageLine> lines;
    bool last = true;     // nothing follows: no page after this one
    bool content = false; // some line of it shows text
    std::int32_t nextIdx = 0;
    std::int32_t nextLine = 0;
};

class TPositionModel {
public:
    explicit TPositionModel(TLayoutEngine& engine) : engine_(engine) {}

    // The engine the model lays its lines out with.
    const TLayoutEngine& Engine() const { return engine_; }

    // The open document, or null; its lines start without layouts.
    void SetDocument(const TDocumentLines* list);
    const TDocumentLines* Document() const { return list_; }
    // The layouts of the document's lines.
    TLayoutCache& Layouts() { return layouts_; }

    // Where the current page starts: the logical line, its display line, and
    // the character offset the page was placed at.
    std::int32_t PageStartLine() const { return pageStartLine_; }
    std::int32_t PageStartDisplayLine() const { return pageStartDisplayLine_; }
    std::int32_t PageStartOffset() const { return pageStartOffset_; }

    // The page starts at the top of the document.
    void SetPageStartAtTop();
    // The page starts at the display line holding the character offset
    // charpos; the offset itself is kept as the page's offset.
    void SetPageStartAtOffset(std::int32_t charpos);
    // The page starts at display line line of logical line idx.
    void SetPageStartAtLine(std::int32_t idx, std::int32_t line);

    // First character offset (UTF-16 units from the start of the text) of
    // display position (idx, line); -1 without a document or for a missing line.
    std::int32_t GetCharOffset(std::int32_t idx, std::int32_t line);
    // The display position that holds charpos: sets idx, returns the display
    // line. An offset at or after the end answers the last display line.
    std::int32_t GetLineOffset(std::int32_t charpos, std::int32_t& idx);
    // The display position n display lines after / before (idx, line),
    // stopping at the last / first display line of the document.
    std::int32_t DisplayLinesForward(std::int32_t idx, std::int32_t line, std::int32_t n,
                                     std::int32_t& ridx);
    std::int32_t DisplayLinesBack(std::int32_t idx, std::int32_t line, std::int32_t n,
                                  std::int32_t& ridx);

    // The page that starts at display line (idx, line) and holds feeds line
    // feeds: display lines in order until the page is full, a line that starts
    // with a page break, or the end. A break met before any text does nothing
    // (the page starts at it). A ページの左右中央 run starts and ends a page;
    // whole on its page it is set in the middle both ways, its blank lines
    // counted. A heading (with the headings right after it) moves to the next
    // page unless two display lines of text follow it on its own.
    TPagePlan PlanPage(std::int32_t idx, std::int32_t line, int feeds);
    // The start of the page before the one starting at (idx, line): back by
    // as many feeds as a page holds, no further than a page break.
    std::int32_t PreviousPageStart(std::int32_t idx, std::int32_t line, int feeds,
                                   std::int32_t& ridx);
    // The start of the page that ends with the document: back from the last
    // display line by as many feeds as a page holds, no further than a break.
    std::int32_t LastPageStart(int feeds, std::int32_t& ridx);
    // The feeds display line (idx, line) takes across the page.
    int FeedsOf(std::int32_t idx, std::int32_t line);

    // The layout of logical line idx for the current line length.
    const TLineLayout& LayoutOf(std::int32_t idx);

private:
    TLineLayout& EnsureLaidOut(std::size_t idx);
    const TLineBlock& BlockOf(std::int32_t idx) const
    {
        return (*list_)[static_cast<std::size_t>(idx)].block;
    }
    // Logical line idx shows text: it has some, and is not annotations alone.
    bool Shows(std::int32_t idx) const
    {
        const TLogicalLineInfo& info = (*list_)[static_cast<std::size_t>(idx)];
        return info.atoms != nullptr && !info.block.annotationsOnly;
    }
    // Steps (idx, line) to the next display line; false at the document's
    // last, which it stays on.
    bool NextDisplayLine(std::int32_t& idx, std::int32_t& line);
    // A heading at the foot of a planned page, with fewer than two display
    // lines of text after it, goes over to the next page; used is the feeds
    // the page then holds.
    void KeepHeadingWithText(TPagePlan& plan, int& used);
    // A ruled box the page foot cuts keeps two display lines or more on
    // each side of the cut, or moves to the next page whole.
    void KeepBoxParts(TPagePlan& plan);
    // A figure at the foot of a page whose caption would start the next
    // goes over with it.
    void KeepPictureWithCaption(TPagePlan& plan);
    // A page followed by a single short display line of text before a break
    // or the end gives that page its own last display line, so that the
    // line does not stand alone.
    void CarryLineToShortEnd(TPagePlan& plan);
    // Moves the lines of a centred page, used feeds, so that their base
    // bands are in the middle of the page and their ink in the middle of the
    // line.
    void Centre(TPagePlan& plan, int used);
    // Back from (idx, line), which already fills used feeds, while a page of
    // feeds has room and no break is crossed.
    std::int32_t WalkBack(std::int32_t idx, std::int32_t line, int feeds, int used,
                          std::int32_t& ridx);

    TLayoutEngine& engine_;
    const TDocumentLines* list_ = nullptr;
    TLayoutCache layouts_;
    std::int32_t pageStartLine_ = 0;
    std::int32_t pageStartDisplayLine_ = 0;
    std::int32_t pageStartOffset_ = 0;
};
