#include "layout/position_model.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "document/char_classes.h"

void TPositionModel::SetDocument(const TDocumentLines* list)
{
    list_ = list;
    layouts_.Reset(list ? list->size() : 0);
}

TLineLayout& TPositionModel::EnsureLaidOut(std::size_t idx)
{
    TLineLayout& lay = layouts_[idx];
    const int lw = engine_.Config().LineLength();
    if (lay.drawWidth != lw)
        engine_.LayOutLine(lw, (*list_)[idx], lay, false);
    return lay;
}

const TLineLayout& TPositionModel::LayoutOf(std::int32_t idx)
{
    return EnsureLaidOut(static_cast<std::size_t>(idx));
}

void TPositionModel::SetPageStartAtTop()
{
    pageStartLine_ = 0;
    pageStartDisplayLine_ = 0;
    pageStartOffset_ = 0;
}

void TPositionModel::SetPageStartAtOffset(std::int32_t charpos)
{
    std::int32_t idx = 0;
    const std::int32_t line = GetLineOffset(charpos, idx);
    pageStartOffset_ = charpos;
    pageStartLine_ = idx;
    pageStartDisplayLine_ = line;
}

void TPositionModel::SetPageStartAtLine(std::int32_t idx, std::int32_t line)
{
    pageStartLine_ = idx;
    pageStartDisplayLine_ = line;
    // No offset for a position the document lacks (an empty document).
    pageStartOffset_ = std::max(GetCharOffset(idx, line), 0);
}

std::int32_t TPositionModel::GetCharOffset(std::int32_t idx, std::int32_t line)
{
    if (!list_ || idx < 0 || static_cast<std::size_t>(idx) >= list_->size())
        return -1;
    const TLogicalLineInfo& li = (*list_)[idx];
    const TLineLayout& lay = EnsureLaidOut(static_cast<std::size_t>(idx));
    if (line >= lay.lineCount)
        line = lay.lineCount - 1;
    if (line < 0)
        line = 0;
    const std::int32_t c = lay.lineStarts[line];
    if (c < li.linesize)
        return li.Position + c;
    return li.Position + li.linesize - 1;
}

std::int32_t TPositionModel::GetLineOffset(std::int32_t charpos, std::int32_t& idx)
{
    idx = 0;
    if (!list_ || list_->empty())
        return 0;
    // Positions never decrease, so the only line that can hold charpos is the
    // last one starting at or before it: the same answer as a walk from the top.
    auto after = std::upper_bound(
        list_->begin(), list_->end(), charpos,
        [](std::int32_t pos, const TLogicalLineInfo& li) { return pos < li.Position; });
    if (after != list_->begin()) {
        const TLogicalLineInfo& li = *(after - 1);
        const std::int64_t r = std::int64_t(charpos) - li.Position;
        if (r < li.linesize) {
            idx = static_cast<std::int32_t>(after - 1 - list_->begin());
            const TLineLayout& lay = EnsureLaidOut(static_cast<std::size_t>(idx));
            for (std::int32_t k = 0; k + 1 < lay.lineCount; ++k)
                if (lay.lineStarts[k] <= r && r < lay.lineStarts[k + 1])
                    return k;
            return lay.lineCount - 1;
        }
    }
    idx = static_cast<std::int32_t>(list_->size() - 1);
    return EnsureLaidOut(list_->size() - 1).lineCount - 1;
}

std::int32_t TPositionModel::DisplayLinesForward(std::int32_t idx, std::int32_t line,
                                                 std::int32_t n, std::int32_t& ridx)
{
    const TLineLayout& lay = EnsureLaidOut(static_cast<std::size_t>(idx));
    const std::int32_t a = lay.lineCount - 1 - line;
    if (a >= n) {
        ridx = idx;
        return line + n;
    }
    n -= a;
    for (std::size_t i = static_cast<std::size_t>(idx) + 1;; ++i) {
        if (i >= list_->size()) {
            ridx = static_cast<std::int32_t>(list_->size() - 1);
            return EnsureLaidOut(list_->size() - 1).lineCount - 1;
        }
        const TLineLayout& next = EnsureLaidOut(i);
        if (next.lineCount >= n) {
            ridx = static_cast<std::int32_t>(i);
            return n - 1;
        }
        n -= next.lineCount;
    }
}

std::int32_t TPositionModel::DisplayLinesBack(std::int32_t idx, std::int32_t line, std::int32_t n,
                                              std::int32_t& ridx)
{
    EnsureLaidOut(static_cast<std::size_t>(idx));
    if (line >= n) {
        ridx = idx;
        return line - n;
    }
    n -= line;
    for (std::int32_t i = idx - 1;; --i) {
        if (i < 0) {
            ridx = 0;
            return 0;
        }
        const TLineLayout& prev = EnsureLaidOut(static_cast<std::size_t>(i));
        if (prev.lineCount >= n) {
            ridx = i;
            return prev.lineCount - n;
        }
        n -= prev.lineCount;
    }
}

int TPositionModel::FeedsOf(std::int32_t idx, std::int32_t line)
{
    const TLineLayout& lay = EnsureLaidOut(static_cast<std::size_t>(idx));
    // A line of block or break annotations alone takes no room on the page.
    if ((*list_)[static_cast<std::size_t>(idx)].block.annotationsOnly)
        return 0;
    return line >= 0 && line < lay.lineCount ? std::max(lay.FeedsOf(line), 1) : 1;
}

bool TPositionModel::NextDisplayLine(std::int32_t& idx, std::int32_t& line)
{
    if (line + 1 < EnsureLaidOut(static_cast<std::size_t>(idx)).lineCount) {
        ++line;
    } else if (static_cast<std::size_t>(idx) + 1 < list_->size()) {
        ++idx;
        line = 0;
    } else {
        return false;
    }
    return true;
}

TPagePlan TPositionModel::PlanPage(std::int32_t idx, std::int32_t line, int feeds)
{
    TPagePlan plan;
    if (!list_ || list_->empty() || idx < 0 || static_cast<std::size_t>(idx) >= list_->size())
        return plan;
    feeds = std::max(feeds, 1);
    int used = 0;
    bool broken = false;
    // A display line past the end of its logical line stands for the start
    // of the next one.
    while (line >= EnsureLaidOut(static_cast<std::size_t>(idx)).lineCount && line > 0) {
        if (static_cast<std::size_t>(idx) + 1 >= list_->size())
            return plan;
        ++idx;
        line = 0;
    }
    bool inCentre = false; // the last line planned that shows anything is of a centred run
    // Horizontal rows of a 横組み block stand in regions down the page: the
    // region being filled, its first feed, its width in feeds and its rows.
    struct {
        bool open = false;
        int feed = 0;
        int feeds = 0;
        int rows = 0;
    } region;
    const int rowsPerRegion = engine_.RowsPerRegion();
    const int rowPitch = engine_.Metrics().GetFeedPixels();
    for (;;) {
        const TLineLayout& lay = EnsureLaidOut(static_cast<std::size_t>(idx));
        line = std::clamp(line, 0, std::max(lay.lineCount - 1, 0));
        const TLineBlock& block = BlockOf(idx);
        int take = FeedsOf(idx, line);
        // A row joins the region before it while that has room down the
        // page, widening it as far as the row needs.
        const bool row = lay.rowMeasure > 0 && !block.annotationsOnly;
        bool joins = row && region.open && region.rows < rowsPerRegion;
        if (joins)
            take = std::max(0, take - region.feeds);
        else if (!block.annotationsOnly)
            region.open = false;
        if (!plan.lines.empty()) {
            // A centred run starts a page of its own and ends it.
            const bool centreEdge =
                line == 0 && !block.annotationsOnly && block.pageCentre != inCentre;
            const bool breaks = line == 0 && (block.breakBefore != TPageBreak::None || centreEdge);
            if (breaks && !plan.content) {
                // Nothing shown yet: the page starts here (lines that take
                // no room may stay).
                if (used > 0)
                    plan.lines.clear();
                used = 0;
                if (joins)
                    take = FeedsOf(idx, line);
                joins = false;
                region.open = false;
            } else if (breaks || used + take > feeds) {
                broken = breaks;
                plan.last = false;
                plan.nextIdx = idx;
                plan.nextLine = line;
                break;
            }
        }
        if (joins) {
            plan.lines.push_back({idx, line, region.feed, region.rows * rowPitch, 0});
            region.feeds += take;
            ++region.rows;
        } else {
            plan.lines.push_back({idx, line, used, 0, 0});
            if (row)
                region = {true, used, take, 1};
        }
        used += take;
        if (!block.annotationsOnly)
            inCentre = block.pageCentre;
        plan.content = plan.content || Shows(idx);
        if (!NextDisplayLine(idx, line))
            break; // the end of the document
    }
    if (!plan.last && !broken) {
        KeepHeadingWithText(plan, used);
        KeepBoxParts(plan);
        KeepPictureWithCaption(plan);
        CarryLineToShortEnd(plan);
    }
    // The centred run, whole on the page: set in the middle of it.
    if ((plan.last || broken) && !plan.lines.empty() && used < feeds &&
        std::all_of(plan.lines.begin(), plan.lines.end(), [&](const TPageLine& l) {
            return BlockOf(l.idx).pageCentre || BlockOf(l.idx).annotationsOnly;
        })) {
        Centre(plan, used);
    }
    return plan;
}

void TPositionModel::KeepHeadingWithText(TPagePlan& plan, int& used)
{
    const auto shows = [this](const TPageLine& l) { return Shows(l.idx); };
    // The last heading of the page, and the display lines of text after it.
    std::size_t head = plan.lines.size();
    int after = 0;
    for (std::size_t k = plan.lines.size(); k-- > 0;) {
        if (BlockOf(plan.lines[k].idx).heading) {
            head = k;
            break;
        }
        if (shows(plan.lines[k]))
            ++after;
    }
    if (head == plan.lines.size() || after >= 2)
        return;
    // Headings just before it (a title and its subtitle, blank lines
    // between) go with it.
    std::size_t first = head;
    for (std::size_t k = head; k-- > 0;) {
        if (BlockOf(plan.lines[k].idx).heading)
            first = k;
        else if (shows(plan.lines[k]))
            break;
    }
    // A heading that starts its logical line can move; one the page starts
    // with stays.
    if (first == 0 || plan.lines[first].line != 0)
        return;
    plan.nextIdx = plan.lines[first].idx;
    plan.nextLine = 0;
    used = plan.lines[first].feed;
    plan.lines.resize(first);
    plan.content = std::any_of(plan.lines.begin(), plan.lines.end(), shows);
}

void TPositionModel::KeepBoxParts(TPagePlan& plan)
{
    const auto boxed = [this](std::int32_t idx) { return BlockOf(idx).boxed; };
    if (plan.lines.empty() || !boxed(plan.lines.back().idx) || !boxed(plan.nextIdx))
        return;
    // The box goes on over the page: the part on it, and what is left.
    std::size_t start = plan.lines.size();
    while (start > 0 && boxed(plan.lines[start - 1].idx))
        --start;
    const std::size_t here = plan.lines.size() - start;
    if (here < 2) {
        if (start == 0)
            return; // a box as long as pages: it goes on as it must
        plan.nextIdx = plan.lines[start].idx;
        plan.nextLine = plan.lines[start].line;
        plan.lines.resize(start);
        return;
    }
    std::int32_t idx = plan.nextIdx;
    std::int32_t line = plan.nextLine;
    int left = 0;
    while (left < 2 && boxed(idx)) {
        ++left;
        if (!NextDisplayLine(idx, line))
            break;
    }
    // One line left over: it takes one of this part along.
    if (left == 1 && here >= 3) {
        plan.nextIdx = plan.lines.back().idx;
        plan.nextLine = plan.lines.back().line;
        plan.lines.pop_back();
    }
}

void TPositionModel::KeepPictureWithCaption(TPagePlan& plan)
{
    if (plan.last || plan.nextLine != 0 || !BlockOf(plan.nextIdx).caption)
        return;
    // The page's last line that shows anything, and the figure it may be.
    std::size_t last = plan.lines.size();
    while (last > 0 && !Shows(plan.lines[last - 1].idx))
        --last;
    if (last == 0)
        return;
    const std::int32_t idx = plan.lines[last - 1].idx;
    if (!BlockOf(idx).figure)
        return;
    std::size_t first = last - 1;
    while (first > 0 && plan.lines[first - 1].idx == idx)
        --first;
    if (first == 0)
        return; // a figure the page starts with stays
    plan.nextIdx = idx;
    plan.nextLine = 0;
    plan.lines.resize(first);
    plan.content = std::any_of(plan.lines.begin(), plan.lines.end(),
                               [this](const TPageLine& l) { return Shows(l.idx); });
}

void TPositionModel::CarryLineToShortEnd(TPagePlan& plan)
{
    if (!engine_.Config().typeset || plan.lines.size() < 3)
        return;
    // What is left before the next break or the end: one display line of
    // text, and a short one?
    std::int32_t idx = plan.nextIdx;
    std::int32_t line = plan.nextLine;
    int shown = 0;
    int width = 0;
    for (int seen = 0; shown < 2 && seen < 64; ++seen) {
        const TLineLayout& lay = EnsureLaidOut(static_cast<std::size_t>(idx));
        if (seen > 0 && line == 0 && BlockOf(idx).breakBefore != TPageBreak::None)
            break;
        if (Shows(idx) && lay.lineCount > 0) {
            ++shown;
            width = 0; // its text, wherever the line sets it
            for (int k = lay.lineStarts[line]; k < lay.CellEndOf(line); ++k)
                width += TLayoutEngine::GetCharSize(&lay.cells[k]);
        }
        if (!NextDisplayLine(idx, line))
            break;
    }
    if (shown != 1 || width * 3 > engine_.Config().LineLength())
        return;
    // Its page takes the last display line of text of this one along, with
    // the blank lines after it.
    std::size_t last = plan.lines.size();
    while (last > 0 && !Shows(plan.lines[last - 1].idx))
        --last;
    if (last < 3 || BlockOf(plan.lines[last - 1].idx).heading)
        return;
    plan.nextIdx = plan.lines[last - 1].idx;
    plan.nextLine = plan.lines[last - 1].line;
    plan.lines.resize(last - 1);
}

void TPositionModel::Centre(TPagePlan& plan, int used)
{
    // Across: from the base band of the run's first feed to that of its
    // last, the ruby band before each (typeset lines keep no gap for marks).
    const TPageMetrics& metrics = engine_.Metrics();
    const std::int64_t feed = metrics.GetFeedPixels();
    const std::int64_t ruby = metrics.GetRubyFeedPixels();
    const std::int64_t near = ruby;
    const std::int64_t far = (used - 1) * feed + ruby + metrics.GetBasePixels(0);
    const auto across = static_cast<std::int32_t>(
        std::max<std::int64_t>(0, engine_.Config().PageExtent() / 2 - (near + far) / 2));
    for (TPageLine& l : plan.lines)
        l.across = across;

    // The ink of the run: from its first cell that is not white space to
    // its last cell, each display line at its place.
    std::int64_t from = std::numeric_limits<std::int32_t>::max();
    std::int64_t to = 0;
    const int lw = engine_.Config().LineLength();
    for (const TPageLine& l : plan.lines) {
        const TLineLayout& lay = EnsureLaidOut(static_cast<std::size_t>(l.idx));
        if (lay.lineCount == 0 || (*list_)[static_cast<std::size_t>(l.idx)].atoms == nullptr)
            continue;
        std::int64_t x = lay.StartOf(l.line);
        std::int64_t ink = -1;
        for (int k = lay.lineStarts[l.line]; k < lay.CellEndOf(l.line); ++k) {
            const TCell& c = lay.cells[k];
            const int advance = TLayoutEngine::GetCharSize(&c);
            if (ink < 0 && advance > 0 && !IsSpaceChar(static_cast<char16_t>(c.code)))
                ink = x;
            x += advance;
        }
        if (lay.places && lay.places[l.line].split >= 0)
            x = lw; // text set flush to the line end
        if (ink < 0)
            continue;
        from = std::min(from, ink);
        to = std::max(to, x);
    }
    if (from >= to)
        return;
    const auto shift = static_cast<std::int32_t>((lw - (to - from)) / 2 - from);
    for (TPageLine& l : plan.lines)
        l.along = shift;
}

std::int32_t TPositionModel::LastPageStart(int feeds, std::int32_t& ridx)
{
    ridx = 0;
    if (!list_ || list_->empty())
        return 0;
    const auto idx = static_cast<std::int32_t>(list_->size() - 1);
    const std::int32_t line = std::max(EnsureLaidOut(list_->size() - 1).lineCount - 1, 0);
    return WalkBack(idx, line, std::max(feeds, 1), FeedsOf(idx, line), ridx);
}

std::int32_t TPositionModel::PreviousPageStart(std::int32_t idx, std::int32_t line, int feeds,
                                               std::int32_t& ridx)
{
    ridx = idx;
    if (!list_ || list_->empty() || idx < 0 || static_cast<std::size_t>(idx) >= list_->size())
        return line;
    std::int32_t i = idx;
    std::int32_t l = line;
    for (;;) {
        std::int32_t pi = i;
        const std::int32_t pl = WalkBack(i, l, std::max(feeds, 1), 0, pi);
        // Lines that show nothing before a break make no page: the page
        // before lies before the break.
        bool shows = false;
        for (std::int32_t si = pi, sl = pl; !shows && (si != idx || sl != line);) {
            shows = Shows(si);
            if (!NextDisplayLine(si, sl))
                break;
        }
        if (shows || (pi == i && pl == l)) {
            // Lines of annotations alone do not start a page that has text.
            std::int32_t ri = pi;
            std::int32_t rl = pl;
            while (shows && BlockOf(ri).annotationsOnly && (ri != idx || rl != line) &&
                   NextDisplayLine(ri, rl)) {
            }
            ridx = ri;
            return rl;
        }
        i = pi;
        l = pl;
    }
}

std::int32_t TPositionModel::WalkBack(std::int32_t idx, std::int32_t line, int feeds, int used,
                                      std::int32_t& ridx)
{
    // Rows of a 横組み block passed in a row: a region of them takes the
    // feeds of its widest.
    const int rowsPerRegion = engine_.RowsPerRegion();
    int rows = 0;
    int regionFeeds = 0;
    if (used > 0 && EnsureLaidOut(static_cast<std::size_t>(idx)).rowMeasure > 0) {
        rows = 1;
        regionFeeds = used;
    }
    // Whether the lines taken so far are of a centred run (none taken yet:
    // unknown), which starts and ends a page of its own.
    int centre = -1;
    if (used > 0 && !BlockOf(idx).annotationsOnly)
        centre = BlockOf(idx).pageCentre;
    for (;;) {
        // A page never reaches back over the break its next page starts with.
        if (line == 0 &&
            (*list_)[static_cast<std::size_t>(idx)].block.breakBefore != TPageBreak::None &&
            used > 0)
            break;
        std::int32_t pidx = idx, pline = line;
        if (pline > 0) {
            --pline;
        } else if (pidx > 0) {
            --pidx;
            pline = EnsureLaidOut(static_cast<std::size_t>(pidx)).lineCount - 1;
        } else {
            break; // the top of the document
        }
        int take = FeedsOf(pidx, pline);
        if (!BlockOf(pidx).annotationsOnly) {
            if (centre >= 0 && BlockOf(pidx).pageCentre != (centre != 0))
                break; // the edge of a centred run
            centre = BlockOf(pidx).pageCentre;
            if (EnsureLaidOut(static_cast<std::size_t>(pidx)).rowMeasure > 0) {
                if (rows % rowsPerRegion == 0)
                    regionFeeds = 0;
                take = std::max(0, take - regionFeeds);
                regionFeeds += take;
                ++rows;
            } else {
                rows = 0;
            }
        }
        if (used + take > feeds)
            break;
        used += take;
        idx = pidx;
        line = pline;
    }
    ridx = idx;
    return line;
}
