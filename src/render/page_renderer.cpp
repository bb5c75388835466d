#include "render/page_renderer.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "layout/cell.h"
#include "platform/utf.h"
#include "render/qt_text.h"

namespace {

// Slant of italic glyphs (the tangent of its angle) and the size of small type.
constexpr qreal kItalicSlant = 0.2;
constexpr qreal kSmallScale = 0.65;

// Style bits that put something beside a cell or hold its glyph back until
// the rest of the display line is drawn.
constexpr TUnitStyle kExtrasMask =
    unit_style::kMarkMask | unit_style::kLineMask | unit_style::kBold | unit_style::kItalic;
// Glyphs that reach past their cell: drawn after their neighbours, so that
// no neighbour's background covers them.
constexpr TUnitStyle kHeldBackMask = unit_style::kBold | unit_style::kItalic;

// Punctuation (、。，．・, brackets, quotes, dashes) and spaces take no mark.
bool TakesNoMark(std::u16string_view s)
{
    // Only a cell of one whole pair is read as its code point.
    const char32_t c = s.size() == 2 ? CodePointAt(s, 0) : s[0];
    return QChar::isSpace(c) || QChar::isPunct(c);
}

// Units a 縦中横 run is drawn with at most: enough for any the notation writes.
constexpr std::size_t kMaxCombinedUnits = 16;

// A cell of the 縦中横 run whose first cell is first, after that one. A run
// the notation marks goes on to the next unit that starts a run; one the
// layout makes of digits is as long as its cells without advance.
bool FollowsCombined(const TCell& first, const TCell& k)
{
    using namespace unit_style;
    if (!(k.attr & ATTR_COMBINED) || (k.attr & (ATTR_RUBY | ATTR_FILLER)) || (k.style & kRunStart))
        return false;
    if (first.style & kTateChuYoko)
        return (k.style & kTateChuYoko) != 0;
    return !(k.style & kTateChuYoko) && k.advance == 0;
}

// Dashes and leaders whose runs are drawn as one piece.
bool IsRuleCode(std::uint16_t code)
{
    return code == 0x2015 || code == 0x2014 || code == 0x2026;
}

// A cell that goes on a run of the rule character code: a plain base cell of
// the same character.
bool IsRuleMate(const TCell& k, std::uint16_t code)
{
    using namespace unit_style;
    return k.code == code && !(k.attr & (ATTR_RUBY | ATTR_FILLER | ATTR_COMBINED | ATTR_TURNED)) &&
           !(k.style & (kInsetMask | kScriptMask | kPicture));
}

} // namespace

// The page canvas while one page (or one PutChar outside a page) is drawn. It
// starts with the font the page bitmap is recorded as holding, so the
// font-mode cache stays true across pages.
class TPageRenderer::Canvas {
public:
    explicit Canvas(TPageRenderer& r) : r_(r), painter_(&r.image_)
    {
        painter_.setRenderHint(QPainter::Antialiasing);
        r_.painter_ = &painter_;
        r_.RefreshRawFonts();
        // Fonts made anew since the last page leave no mode to trust.
        if (r_.fontGeneration_ != r_.fonts_.Generation()) {
            r_.fontGeneration_ = r_.fonts_.Generation();
            r_.canvasMode_ = FONT_NORMAL;
        }
        const TFontMode mode = r_.canvasMode_;
        painter_.setFont(r_.fonts_.QtFont(mode));
        painter_.setPen(ColorFromTColor(r_.fonts_.Desc(mode).Color));
    }
    ~Canvas() { r_.painter_ = nullptr; }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    QPainter& Painter() { return painter_; }

private:
    TPageRenderer& r_;
    QPainter painter_;
};

TPageRenderer::TPageRenderer(TFontSet& fonts, TPositionModel& position, const TViewSettings& view)
    : fonts_(fonts), position_(position), view_(view)
{
}

TPageRenderer::~TPageRenderer() = default;

void TPageRenderer::RebuildBitmap(int bitmapwidth, int bitmapheight, qreal scale)
{
    const QSize size(std::max(bitmapwidth, 0), std::max(bitmapheight, 0));
    if (!(scale > 0))
        scale = 1.0;
    if (!image_.isNull() && pageSize_ == size && image_.devicePixelRatio() == scale)
        return;
    pageSize_ = size;
    // Opaque RGB in the raster engine's own pixel layout: glyphs blend into it
    // about twice as fast as into packed 24-bit pixels.
    image_ = QImage(static_cast<int>(std::ceil(size.width() * scale)),
                    static_cast<int>(std::ceil(size.height() * scale)), QImage::Format_RGB32);
    image_.setDevicePixelRatio(scale);
    image_.fill(Qt::white);
    // A new canvas holds body type and the pen.
    canvasMode_ = FONT_NORMAL;
}

void TPageRenderer::DrawPage(std::int32_t idx, std::int32_t line)
{
    const TDocumentLines* list = position_.Document();
    if (!list)
        return;
    const int n = fonts_.GetYLines(Config().PageExtent());
    const auto lineCount = static_cast<std::int32_t>(list->size());
    // A document without lines, or a start it does not hold, shows only background.
    const TLineLayout* first = idx >= 0 && idx < lineCount ? &position_.LayoutOf(idx) : nullptr;

    if (image_.isNull())
        return;
    Canvas canvas(*this);
    canvas.Painter().fillRect(QRect(QPoint(0, 0), pageSize_), ColorFromTColor(view_.pageColour));

    TPageState page;
    page.list = list;
    page.bands.ruby = fonts_.GetRubyFeedPixels();
    page.feed = fonts_.GetFeedPixels();
    page.markGap = fonts_.Room().markGap;
    page.bands.basePitch = fonts_.BasePitch();
    page.bands.markSize = EmphasisMarkPixels(page.bands.ruby);
    // The display lines the page holds and the feeds they stand at: up to a
    // page break, a heading kept with what follows, a centred run set in the
    // middle (the position model plans it; no display line is split).
    const TPagePlan plan = first && n > 0 ? position_.PlanPage(idx, line, n) : TPagePlan{};
    markRects_.clear();
    for (std::size_t k = 0; k < plan.lines.size();) {
        const TPageLine& planned = plan.lines[k];
        if (position_.FeedsOf(planned.idx, planned.line) == 0) {
            ++k; // a line of annotations alone: nothing to draw
        } else if (position_.LayoutOf(planned.idx).rowMeasure > 0 && IsVert()) {
            k = DrawRowRegion(page, plan.lines, k);
        } else {
            DrawDisplayLine(page, planned);
            ++k;
        }
    }
    // A box the page foot cuts is closed there with a rule.
    if (page.box.open) {
        page.box.closedFar = true;
        DrawBox(page.box);
    }
    DrawMarks();
}

void TPageRenderer::DrawDisplayLine(TPageState& page, const TPageLine& planned)
{
    TLineState s;
    s.idx = planned.idx;
    s.line = planned.line;
    s.layout = &position_.LayoutOf(s.idx);
    s.near = planned.feed * page.feed + planned.across;
    s.place = s.layout->places && s.line >= 0 ? &s.layout->places[s.line] : nullptr;
    // A row's feeds are its width across the page, not its own height.
    s.feeds = s.place && !drawingRow_ ? std::max(1, s.place->feeds) : 1;
    // Across the line: the mark gap, the ruby band, the base band and the
    // left band (the first and last only when the document needs them).
    // A display line of several feeds has them on its far side; heading
    // type grows from the base band's far edge towards the near side.
    s.bands = page.bands;
    s.far = s.near + (s.feeds - 1) * page.feed + page.markGap + s.bands.ruby + s.bands.basePitch;
    s.bands.base = s.far - s.bands.basePitch;
    s.shift = planned.along;
    s.origin = (s.place ? s.place->start : 0) + s.shift;
    s.along = s.origin;
    s.groupBase = s.bands.base;
    s.lineOffset = (*page.list)[static_cast<std::size_t>(s.idx)].Position;
    extras_.clear();
    insets_.clear();
    rules_.clear();
    boxes_.clear();
    kanji_ = TKanbunBase();
    subLineAlong_.clear();
    subLineDrawn_ = 0;
    subLineRun_ = 0;

    DrawLineCells(page, s);
    DrawRuleRuns();
    DrawInsets();
    if (!extras_.empty())
        DrawLineExtras(s.bands);
    DrawInlineBoxes();
    if (!drawingRow_)
        TrackBoxRun(page, s);
}

std::size_t TPageRenderer::DrawRowRegion(TPageState& page, const std::vector<TPageLine>& lines,
                                         std::size_t first)
{
    // The rows of the region: those planned at its first feed.
    const int feed = lines[first].feed;
    std::size_t end = first;
    int feeds = 1;
    int width = 0;
    for (; end < lines.size() && lines[end].feed == feed; ++end) {
        const TPageLine& l = lines[end];
        const TLineLayout& lay = position_.LayoutOf(l.idx);
        if (lay.rowMeasure == 0)
            break;
        if (position_.FeedsOf(l.idx, l.line) == 0)
            continue;
        feeds = std::max(feeds, lay.FeedsOf(l.line));
        width =
            std::max(width, TLayoutEngine::RowExtent(
                                lay, l.line, (*page.list)[static_cast<std::size_t>(l.idx)].block));
    }
    // Across the page the region runs leftwards from its first feed, its
    // rows ending a ruby band inside it (where a column's base band starts),
    // their heads flush with each other.
    const int right = Config().pageWidth - lines[first].feed * page.feed - lines[first].across -
                      page.markGap - page.bands.ruby;
    const int left = right - std::min(width, feeds * page.feed);
    // A box of columns before the region ends there.
    if (page.box.open) {
        DrawBox(page.box);
        page.box.open = false;
    }
    // Boxed rows are ruled round as a whole, each part of the region
    // closed on all sides.
    TBoxRun box;
    const int top = lines[first].along;
    drawingRow_ = true;
    for (std::size_t k = first; k < end; ++k) {
        const TPageLine& l = lines[k];
        if (position_.FeedsOf(l.idx, l.line) == 0)
            continue;
        rowOrigin_ = QPoint(left, l.along);
        painter_->save();
        painter_->translate(rowOrigin_);
        DrawDisplayLine(page, TPageLine{l.idx, l.line, 0, 0, 0});
        painter_->restore();
        const TLineBlock& block = (*page.list)[static_cast<std::size_t>(l.idx)].block;
        if (!block.boxed)
            continue;
        const TLayoutEngine::TLineFrame frame =
            position_.Engine().LineFrame(block, position_.LayoutOf(l.idx).rowMeasure, l.line <= 0);
        if (!box.open) {
            box.open = box.closedNear = box.closedFar = true;
            box.near = l.along - top;
            box.head = frame.head;
            box.end = frame.end;
        }
        box.head = std::min(box.head, frame.head);
        box.end = std::max(box.end, frame.end);
        box.far = l.along - top + page.feed;
    }
    if (box.open) {
        painter_->save();
        painter_->translate(left, top);
        DrawBox(box);
        painter_->restore();
    }
    drawingRow_ = false;
    return end;
}

void TPageRenderer::DrawLineCells(TPageState& page, TLineState& s)
{
    const TLineLayout& li = *s.layout;
    const std::int32_t cells = li.cellCount;
    // An empty line, or an empty display line after white space squeezed
    // at a break, takes its place and draws nothing.
    std::int32_t c = (cells > 0 && s.line >= 0) ? li.lineStarts[s.line] : cells;
    while (c >= 0 && c < cells) {
        if (s.place && c == s.place->split)
            s.along = s.origin = s.place->splitStart + s.shift;
        const TCell& cell = li.cells[c];
        const char16_t next = c + 1 < cells ? char16_t(li.cells[c + 1].code) : u'\0';
        const char16_t units[2] = {char16_t(cell.code), next};
        TCellText at{c, c, std::u16string_view(units, 1), (cell.attr & ATTR_LINE_END) != 0};
        if ((cell.attr & ATTR_PAIR_HEAD) && c + 1 < cells) {
            at.text = std::u16string_view(units, 2);
            at.last = ++c;
            at.lineEnd = at.lineEnd || (li.cells[c].attr & ATTR_LINE_END);
        }
        if (cell.attr & ATTR_FILLER) {
            // never drawn, moves no pen
        } else if (cell.attr & ATTR_RUBY) {
            DrawRubyCell(page, s, cell, at);
        } else {
            DrawBaseCell(s, cell, at);
        }
        ++c;
        if (at.lineEnd)
            break;
    }
}

void TPageRenderer::DrawRubyCell(TPageState& page, const TLineState& s, const TCell& cell,
                                 const TCellText& at)
{
    if (cell.attr & ATTR_OFS)
        page.rubyAlong = s.origin + cell.offset;
    // Left ruby goes in the left band, beyond the base band's far edge.
    // Typeset ruby of larger or smaller type has a band of its size.
    const bool left = (cell.style & unit_style::kLeftSide) != 0;
    const int percent = TypePercent(cell.style);
    const int band = percent == 100 ? s.bands.ruby : fonts_.GetScaledRubyPixels(percent);
    const int across = left ? s.far : s.groupBase - band;
    PutChar(page.rubyAlong, across, at.text, cell.attr, cell.style);
    if (!marks_.empty())
        MarkCell(s.lineOffset + at.first, true, page.rubyAlong, across, cell.advance, band);
    page.rubyAlong += cell.advance;
}

void TPageRenderer::DrawBaseCell(TLineState& s, const TCell& cell, const TCellText& at)
{
    using namespace unit_style;
    const TUnitStyle style = cell.style;
    const TUnitStyle inset = Inset(style);
    const TGlyphBand band = BandOf(style, s.far, s.bands);
    // A cell of the 縦中横 run drawn last, after its first.
    const bool follower = at.first < s.combinedEnd;
    s.groupBase = band.base;
    const int from = s.along;
    if (cell.attr & ATTR_OFS)
        s.along += cell.offset;
    if (inset != kWarichu || (style & kRunStart) ||
        (!(cell.attr & ATTR_SUBLINE) && subLineDrawn_ > 0)) {
        subLineAlong_.clear();
        subLineDrawn_ = 0;
        subLineRun_ = 0;
    }
    // A typeset filler set shorter: the leaders that take no length are
    // drawn once, by the first shown.
    if (cell.advance == 0 && Config().typeset && at.first + 1 < s.layout->cellCount &&
        s.layout->cells[at.first + 1].code == cell.code &&
        !(cell.attr & (ATTR_RUBY | ATTR_COMBINED | ATTR_SUBLINE | ATTR_PAIR_HEAD)))
        return;
    // Forms are drawn in ways of their own; plain glyphs may be held back for
    // the extras.
    const bool plain = !follower && !DrawFormCell(s, cell, at, band);
    // Kanbun annotations belong to the base cell before them.
    if (!follower && inset == kInsetNone)
        kanji_ = TKanbunBase{true, s.along, cell.attr, style, 0, 0};
    if (!follower && (style & kExtrasMask))
        NoteExtras(s, cell, at, band, from, plain);
    if (plain && !(style & kHeldBackMask))
        PutChar(s.along, s.groupBase, at.text, cell.attr, style);
    NoteRuledBox(s, cell, band, from);
    if (!marks_.empty() && !follower)
        MarkCell(s.lineOffset + at.first, false, s.along, band.base, cell.advance, band.pitch);
    s.along += cell.advance;
}

bool TPageRenderer::DrawFormCell(TLineState& s, const TCell& cell, const TCellText& at,
                                 const TGlyphBand& band)
{
    using namespace unit_style;
    const TLineLayout& li = *s.layout;
    const std::int32_t cells = li.cellCount;
    const TUnitStyle style = cell.style;
    const TUnitStyle inset = Inset(style);
    if (IsVert() && (cell.attr & ATTR_COMBINED)) {
        std::u16string run(at.text);
        s.combinedEnd = at.last + 1;
        while (s.combinedEnd < cells && run.size() < kMaxCombinedUnits &&
               !(li.cells[s.combinedEnd - 1].attr & ATTR_LINE_END) &&
               FollowsCombined(cell, li.cells[s.combinedEnd])) {
            run.push_back(static_cast<char16_t>(li.cells[s.combinedEnd].code));
            ++s.combinedEnd;
        }
        DrawCombined(s.along, band, run, cell.attr, style);
    } else if (style & kPicture) {
        DrawPicture(s.idx, li, at.first, s.along, band, s.near, s.feeds);
    } else if (inset == kWarichu) {
        int along = s.along;
        const bool second = (cell.attr & ATTR_SUBLINE) != 0;
        if (second && Config().typeset) {
            // At its own advance, carried as its offset, from the segment's
            // start.
            if (!subLineAlong_.empty())
                along = subLineAlong_.front() + subLineRun_;
            subLineRun_ += cell.offset;
            ++subLineDrawn_;
        } else if (second) {
            // Beside the unit of the first sub-line it pairs with.
            if (subLineDrawn_ < subLineAlong_.size())
                along = subLineAlong_[subLineDrawn_];
            ++subLineDrawn_;
        } else {
            subLineAlong_.push_back(s.along);
        }
        const int across = SubLineAcross(s.bands, second);
        if (IsVert() && (cell.attr & ATTR_TURNED))
            DrawTurned(along, across, at.text, cell.attr, style, true);
        else
            DrawSmallGlyph(along, across, at.text, cell.attr, style);
    } else if (inset == kKanbunMark || inset == kOkurigana) {
        const bool mark = inset == kKanbunMark;
        if (IsVert())
            PlaceKanbun(s.bands, s.along, at.text, cell.attr, mark);
        else
            DrawSmallGlyph(s.along, mark ? LoweredAcross(s.bands) : RaisedAcross(s.bands), at.text,
                           cell.attr, style);
    } else if (const TUnitStyle script = Script(style); script != kScriptNone) {
        DrawSmallGlyph(s.along,
                       script == kScriptRaised ? RaisedAcross(s.bands) : LoweredAcross(s.bands),
                       at.text, cell.attr, style);
    } else if (IsVert() && (cell.attr & ATTR_TURNED)) {
        DrawTurned(s.along, band.base, at.text, cell.attr, style, false);
    } else if (Config().joinDashRuns && at.text.size() == 1 && IsRuleCode(cell.code) &&
               (JoinsRule(cell.code, at.first) ||
                (!at.lineEnd && at.first + 1 < cells &&
                 IsRuleMate(li.cells[at.first + 1], cell.code)))) {
        if (!JoinsRule(cell.code, at.first)) {
            TRuleRun& run = rules_.emplace_back();
            run.code = static_cast<char16_t>(cell.code);
            run.from = s.along;
            run.band = band;
            run.mode = fonts_.FontModeOf(cell.attr, style);
        }
        TRuleRun& run = rules_.back();
        run.last = at.first;
        ++run.cells;
        run.to = s.along + cell.advance;
        run.lastGlyph = s.along;
    } else {
        return false;
    }
    return true;
}

void TPageRenderer::NoteExtras(const TLineState& s, const TCell& cell, const TCellText& at,
                               const TGlyphBand& band, int from, bool plain)
{
    TCellExtras& e = extras_.emplace_back();
    e.base = s.groupBase;
    e.pitch = band.pitch;
    e.from = from;
    e.glyph = s.along;
    e.to = s.along + cell.advance;
    std::copy(at.text.begin(), at.text.end(), e.units);
    e.count = static_cast<std::uint8_t>(at.text.size());
    e.attr = cell.attr;
    e.style = cell.style;
    e.held = plain && (cell.style & kHeldBackMask);
}

// Boxed runs: ruby between boxed cells keeps the box open.
void TPageRenderer::NoteRuledBox(TLineState& s, const TCell& cell, const TGlyphBand& band, int from)
{
    const bool boxed = (cell.style & unit_style::kRuledBox) != 0;
    if (boxed) {
        if (!s.boxOpen)
            boxes_.push_back(TInlineBox{from, from, band.base, band.base + band.pitch});
        TInlineBox& box = boxes_.back();
        box.to = std::max(box.to, s.along + static_cast<int>(cell.advance));
        box.near = std::min(box.near, band.base);
        box.far = std::max(box.far, band.base + band.pitch);
    }
    s.boxOpen = boxed;
}

// Ruled boxes: consecutive boxed display lines make one run.
void TPageRenderer::TrackBoxRun(TPageState& page, const TLineState& s)
{
    const TDocumentLines& list = *page.list;
    const auto lineCount = static_cast<std::int32_t>(list.size());
    const TLineBlock& block = list[static_cast<std::size_t>(s.idx)].block;
    TBoxRun& box = page.box;
    if (!block.boxed) {
        if (box.open) {
            DrawBox(box);
            box.open = false;
        }
        return;
    }
    const TLayoutEngine::TLineFrame frame =
        position_.Engine().LineFrame(block, Config().LineLength(), s.line <= 0);
    if (!box.open) {
        box = TBoxRun();
        box.open = true;
        // A box cut by the page before opens again with a rule.
        box.closedNear = true;
        box.near = s.near;
        box.head = frame.head;
        box.end = frame.end;
    }
    box.head = std::min(box.head, frame.head);
    box.end = std::max(box.end, frame.end);
    box.far = s.near + s.feeds * page.feed;
    box.closedFar = s.line + 1 >= s.layout->lineCount &&
                    (s.idx + 1 >= lineCount || !list[s.idx + 1].block.boxed);
}

void TPageRenderer::MarkCell(std::int32_t offset, bool ruby, int along, int across, int alongSize,
                             int acrossSize)
{
    const std::int32_t k = MarkedAt(offset, ruby);
    if (k < 0)
        return;
    if (drawingRow_) {
        // The marks are laid over the page in its own direction: a row's
        // rectangle turned into a column's terms.
        const int x = rowOrigin_.x() + along;
        markRects_.push_back({rowOrigin_.y() + across, Config().pageWidth - x - alongSize,
                              acrossSize, alongSize, k == currentMark_});
        return;
    }
    markRects_.push_back({along, across, alongSize, acrossSize, k == currentMark_});
}

std::int32_t TPageRenderer::MarkedAt(std::int32_t offset, bool ruby) const
{
    // The last stretch starting at or before offset; stretches never overlap.
    auto it = std::upper_bound(marks_.begin(), marks_.end(), offset,
                               [](std::int32_t o, const TMarkedText& m) { return o < m.from; });
    if (it == marks_.begin())
        return -1;
    --it;
    if (offset >= it->to || it->ruby != ruby)
        return -1;
    return static_cast<std::int32_t>(it - marks_.begin());
}

void TPageRenderer::DrawMarks()
{
    if (markRects_.empty())
        return;
    // Laid over the glyphs so that they stay as legible as the page: on a
    // light page by multiplying (the page turns the mark's colour, dark
    // glyphs stay dark), on a dark one by screening (the page lightens to a
    // dim mark, light glyphs stay light).
    const bool darkPage = ColorFromTColor(view_.pageColour).lightness() < 128;
    painter_->save();
    painter_->setCompositionMode(darkPage ? QPainter::CompositionMode_Screen
                                          : QPainter::CompositionMode_Multiply);
    const QColor mark = darkPage ? QColor(90, 75, 0) : QColor(255, 236, 100);
    const QColor strong = darkPage ? QColor(150, 70, 0) : QColor(255, 150, 50);
    for (const TMarkRect& r : markRects_)
        FillLayoutRect(r.along, r.across, r.alongSize, r.acrossSize, r.strong ? strong : mark);
    painter_->restore();
}

void TPageRenderer::FillLayoutRect(int along, int across, int alongSize, int acrossSize,
                                   const QColor& colour)
{
    if (alongSize <= 0 || acrossSize <= 0)
        return;
    if (!IsVert()) {
        painter_->fillRect(QRect(along, across, alongSize, acrossSize), colour);
        return;
    }
    // Layout position a across is the page pixel column wc - 1 - a.
    const int wc = Config().pageWidth;
    painter_->fillRect(QRect(wc - across - acrossSize, along, acrossSize, alongSize), colour);
}

// The rules stand half a cell outside the text along the line and in the
// middle of the space before the base band across it (the next display
// line's on the far side), a page edge stopping them.
void TPageRenderer::DrawBox(const TBoxRun& run)
{
    const QColor colour = ColorFromTColor(fonts_.Desc(FONT_NORMAL).Color);
    const int t = std::max(1, fonts_.BasePitch() / 20);
    const int half = fonts_.CellPixels() / 2;
    const int space = (fonts_.Room().markGap + fonts_.GetRubyFeedPixels()) / 2;
    const int lw = Config().LineLength();
    const int extent = Config().PageExtent();
    const int a0 = std::max(0, run.head - half);
    const int a1 = std::max(a0, std::min(lw - t, run.end + half - t));
    const int d0 = run.closedNear ? std::min(run.near + space, extent - t) : run.near;
    const int d1 = std::max(d0, run.closedFar ? std::min(run.far + space, extent - t) : run.far);
    FillLayoutRect(a0, d0, t, d1 - d0 + (run.closedFar ? t : 0), colour);
    FillLayoutRect(a1, d0, t, d1 - d0 + (run.closedFar ? t : 0), colour);
    if (run.closedNear)
        FillLayoutRect(a0, d0, a1 - a0 + t, t, colour);
    if (run.closedFar)
        FillLayoutRect(a0, d1, a1 - a0 + t, t, colour);
}

void TPageRenderer::ConvAxis(std::u16string_view s, int& x, int& y, std::uint16_t attr)
{
    ConvAxisIn(s, x, y, attr, TFontSet::SelectFontMode(attr, IsVert()));
}

void TPageRenderer::ConvAxisIn(std::u16string_view s, int& x, int& y, std::uint16_t attr,
                               TFontMode mode)
{
    if (!IsVert())
        return;
    const int wc = Config().pageWidth;
    const int nx = (attr & ATTR_VERTFORM) ? wc - y - 1 : wc - y - fonts_.ConvWidthIn(mode, s) - 1;
    y = x;
    x = nx;
}

QPoint TPageRenderer::EmphasisCentre(int x, int y, std::u16string_view s, std::uint16_t attr)
{
    return EmphasisCentreIn(x, y, s, attr, TFontSet::SelectFontMode(attr, IsVert()));
}

QPoint TPageRenderer::EmphasisCentreIn(int x, int y, std::u16string_view s, std::uint16_t attr,
                                       TFontMode mode)
{
    const int w = fonts_.TextWidth(mode, s);
    const int h = fonts_.TextHeight(mode);
    if (!IsVert())
        return QPoint(x + w / 2, y - 2 - fonts_.EmphasisOffset());
    // A vertical-form glyph is drawn from the band's right edge, where an
    // upright full-width glyph ends: its dot goes where that glyph's would.
    if (attr & ATTR_VERTFORM)
        return QPoint(x + 1 + fonts_.EmphasisOffset(), y + h / 2);
    return QPoint(x + w + 1 + fonts_.EmphasisOffset(), y + h / 2);
}

void TPageRenderer::PutChar(int x, int y, std::u16string_view s, std::uint16_t attr,
                            TUnitStyle style)
{
    if (image_.isNull() || s.empty())
        return;
    if (!painter_) {
        Canvas canvas(*this);
        PutChar(x, y, s, attr, style);
        return;
    }
    DrawCell(x, y, s, attr, style, true);
}

void TPageRenderer::DrawCell(int x, int y, std::u16string_view s, std::uint16_t attr,
                             TUnitStyle style, bool fill)
{
    const int layoutY = y;
    const TFontMode mode = fonts_.FontModeOf(attr, style);
    ConvAxisIn(s, x, y, attr, mode);
    SelectCanvasFont(mode);
    if (style & (unit_style::kBold | unit_style::kItalic | unit_style::kSmall))
        DrawStyledGlyph(x, y, layoutY, s, attr, mode, style, fill);
    else if (IsVert() && (attr & ATTR_VERTFORM))
        DrawInColumn(x, y, s, mode, fill);
    else
        DrawText(x, y, s, attr, mode, fill);
    if (attr & ATTR_EMPHASIS)
        DrawDot(EmphasisCentreIn(x, y, s, attr, mode));
}

// Bold: the glyph again a pixel or so to the right, the advance unchanged.
// Italic: sheared about the middle of its cell, the top to the right in
// horizontal writing, the right side downwards along a column. Small: scaled
// about the middle of its cell along the line, on the baseline of horizontal
// writing and on the axis of a column.
void TPageRenderer::DrawStyledGlyph(int x, int y, int layoutY, std::u16string_view s,
                                    std::uint16_t attr, TFontMode mode, TUnitStyle style, bool fill)
{
    const bool column = IsVert() && (attr & ATTR_VERTFORM);
    const int h = fonts_.TextHeight(mode);
    const int w = fonts_.TextWidth(mode, s);
    if (fill) {
        const QRect cell = column ? QRect(x - h, y, h, w) : QRect(x, y, w, h);
        painter_->fillRect(cell, ColorFromTColor(view_.pageColour));
    }
    QPointF pivot(x + w / 2.0, y + h / 2.0);
    const TFontMode upright = TFontSet::UprightMode(mode);
    if (column) {
        pivot = QPointF(x - fonts_.TextWidth(upright, u"あ") / 2.0, y + w / 2.0);
    } else if (IsVert()) {
        // The column's axis, wherever a narrow glyph's box lies.
        pivot.setX(Config().pageWidth - layoutY - 1 - fonts_.TextWidth(upright, u"あ") / 2.0);
    }
    QTransform t;
    t.translate(pivot.x(), pivot.y());
    if (style & unit_style::kItalic)
        t.shear(IsVert() ? 0 : -kItalicSlant, IsVert() ? kItalicSlant : 0);
    if (style & unit_style::kSmall) {
        if (!IsVert()) {
            // Scaled about the baseline rather than the middle.
            const qreal baseline = y + fonts_.Metrics(mode).ascent();
            t.translate(0, baseline - pivot.y());
            t.scale(kSmallScale, kSmallScale);
            t.translate(0, pivot.y() - baseline);
        } else {
            t.scale(kSmallScale, kSmallScale);
        }
    }
    t.translate(-pivot.x(), -pivot.y());
    const int bold = (style & unit_style::kBold) ? std::max(1, h / 24) : 0;
    painter_->save();
    painter_->setWorldTransform(t, true);
    for (int dx = 0; dx <= bold; ++dx) {
        if (column)
            DrawInColumn(x + dx, y, s, mode, false);
        else
            DrawText(x + dx, y, s, attr, mode, false);
    }
    painter_->restore();
}

void TPageRenderer::SelectCanvasFont(TFontMode mode)
{
    if (canvasMode_ == mode)
        return;
    painter_->setFont(fonts_.QtFont(mode));
    painter_->setPen(ColorFromTColor(fonts_.Desc(mode).Color));
    canvasMode_ = mode;
}

void TPageRenderer::RefreshRawFonts()
{
    for (int mode = FONT_NORMAL; mode <= FONT_ARUBY; ++mode) {
        const QFont& font = fonts_.QtFont(static_cast<TFontMode>(mode));
        if (raw_[mode].isValid() && rawOf_[mode] == font)
            continue;
        rawOf_[mode] = font;
        raw_[mode] = QRawFont::fromFont(font);
    }
}

const QRawFont& TPageRenderer::RawFont(TFontMode mode)
{
    // Heading faces are taken when first drawn, not with every page.
    if (mode > FONT_ARUBY) {
        const QFont& font = fonts_.QtFont(mode);
        if (!raw_[mode].isValid() || !(rawOf_[mode] == font)) {
            rawOf_[mode] = font;
            raw_[mode] = QRawFont::fromFont(font);
        }
    }
    return raw_[mode];
}

void TPageRenderer::DrawGlyph(const QRawFont& raw, quint32 glyph, QPointF origin, TFontMode mode)
{
    const TFontDesc& desc = fonts_.Desc(mode);
    run_.setRawFont(raw);
    run_.setGlyphIndexes({glyph});
    run_.setPositions({QPointF(0, 0)});
    run_.setUnderline(desc.Underline);
    run_.setStrikeOut(desc.StrikeOut);
    painter_->drawGlyphRun(origin, run_);
}

void TPageRenderer::DrawText(int x, int y, std::u16string_view s, std::uint16_t, TFontMode mode,
                             bool fill)
{
    if (fill) {
        const int w = fonts_.TextWidth(mode, s);
        const int h = fonts_.TextHeight(mode);
        painter_->fillRect(QRect(x, y, w, h), ColorFromTColor(view_.pageColour));
    }
    const QPointF origin(x, y + fonts_.Metrics(mode).ascent());
    // One glyph by its index: no text layout per character. A character the
    // face lacks goes through text drawing, where a fallback face supplies it.
    quint32 glyphs[2] = {0, 0};
    int count = 2;
    const bool latin = fonts_.UsesLatinFace(mode, s);
    if (latin && !(latinRawOf_ == fonts_.LatinFont())) {
        latinRawOf_ = fonts_.LatinFont();
        latinRaw_ = QRawFont::fromFont(latinRawOf_);
    }
    const QRawFont& raw = latin ? latinRaw_ : RawFont(mode);
    if (raw.glyphIndexesForChars(reinterpret_cast<const QChar*>(s.data()),
                                 static_cast<int>(s.size()), glyphs, &count) &&
        count == 1 && glyphs[0] != 0) {
        DrawGlyph(raw, glyphs[0], origin, mode);
        return;
    }
    painter_->drawText(origin, QStringOf(s));
}

// A glyph of the vertical-form class in a column. (x, y) is the top-right
// corner of its text cell, which runs down the column as far as the glyph
// advances and leftwards by the font's cell height.
void TPageRenderer::DrawInColumn(int x, int y, std::u16string_view s, TFontMode mode, bool fill)
{
    const int h = fonts_.TextHeight(mode);
    if (fill) {
        const int advance = fonts_.TextWidth(mode, s);
        painter_->fillRect(QRect(x - h, y, h, advance), ColorFromTColor(view_.pageColour));
    }

    // Centred on the axis an upright full-width glyph of the band has, so the
    // column stays straight whatever the face's ascent and descent.
    const TFontMode upright = TFontSet::UprightMode(mode);
    const qreal axis = x - fonts_.TextWidth(upright, u"あ") / 2.0;
    const TVertGlyph g = fonts_.VerticalGlyph(mode, s);

    if (g.Kind == TVertGlyphKind::Rotated) {
        // Turned a quarter turn clockwise: its own top faces right.
        painter_->save();
        painter_->translate(axis + h / 2.0, y);
        painter_->rotate(90);
        painter_->drawText(QPointF(0, fonts_.Metrics(mode).ascent()), QStringOf(s));
        painter_->restore();
        return;
    }
    if (g.Glyph == 0) {
        // The face lacks it: upright text, so that a fallback face supplies it.
        const QString text = QStringOf(s);
        const qreal w = fonts_.Metrics(mode).horizontalAdvance(text);
        painter_->drawText(QPointF(axis - w / 2, y + fonts_.Metrics(mode).ascent()), text);
        return;
    }
    DrawGlyph(fonts_.VerticalRawFont(mode), g.Glyph, QPointF(axis + g.Offset.x(), y + g.Offset.y()),
              mode);
}

void TPageRenderer::DrawDot(QPoint centre)
{
    if (!fonts_.EmphasisPen())
        return;
    const QPen& pen = *fonts_.EmphasisPen();
    const qreal r = pen.widthF() / 2;
    painter_->save();
    painter_->setPen(Qt::NoPen);
    painter_->setBrush(pen.color());
    painter_->drawEllipse(QPointF(centre), r, r);
    painter_->restore();
}

QPointF TPageRenderer::AtSide(const TBands& b, bool endSide, double along, double d) const
{
    if (!IsVert())
        return QPointF(along, endSide ? b.base + b.basePitch + d : b.base - d);
    // Layout position a across is the page pixel column wc - 1 - a.
    const int wc = Config().pageWidth;
    return QPointF(endSide ? wc - b.base - b.basePitch - d : wc - b.base + d, along);
}

void TPageRenderer::DrawLineExtras(const TBands& b)
{
    using namespace unit_style;
    // Glyphs held back, then lines, then marks over everything.
    // Each cell's own base band: heading type has a larger one.
    auto bandsOf = [&](const TCellExtras& e) {
        TBands own = b;
        own.base = e.base;
        own.basePitch = e.pitch;
        return own;
    };
    for (const TCellExtras& e : extras_) {
        if (e.held)
            DrawCell(e.glyph, e.base, std::u16string_view(e.units, e.count), e.attr, e.style,
                     false);
    }
    painter_->save();
    for (const TCellExtras& e : extras_) {
        const TSideLine kind = Line(e.style);
        if (kind == TSideLine::None)
            continue;
        // By default on the right of a column and below a horizontal line.
        const bool endSide = IsVert() == ((e.style & kLineLeft) != 0);
        DrawSideLine(bandsOf(e), endSide, kind, e.from, e.to);
    }
    for (const TCellExtras& e : extras_) {
        const TEmphasisMark kind = Mark(e.style);
        const std::u16string_view s(e.units, e.count);
        if (kind == TEmphasisMark::None || TakesNoMark(s))
            continue;
        bool endSide = (e.style & kMarkLeft) != 0;
        // In the middle of the ruby band, or outside the ruby there. Typeset
        // lines keep no gap for marks outside ruby: the marks go to the
        // other side instead, unless ruby stands there too.
        bool ruby = (e.style & (endSide ? kRubyLeft : kRubyRight)) != 0;
        if (ruby && Config().typeset && !(e.style & (endSide ? kRubyRight : kRubyLeft))) {
            endSide = !endSide;
            ruby = false;
        }
        const double d = ruby ? b.ruby + (b.markSize + 1) / 2.0 : b.ruby / 2.0;
        const TFontMode mode = fonts_.FontModeOf(e.attr, e.style);
        const double along =
            IsVert() ? fonts_.TextHeight(mode) / 2.0 : fonts_.TextWidth(mode, s) / 2.0;
        DrawMark(AtSide(bandsOf(e), endSide, e.glyph + along, d), kind, b.markSize);
    }
    painter_->restore();
}

// Patterns run from the display line's start, so adjacent cells join up.
void TPageRenderer::DrawSideLine(const TBands& b, bool endSide, TSideLine kind, double from,
                                 double to)
{
    const double t = std::max(1, b.basePitch / 20); // stroke width
    QPen pen(ColorFromTColor(fonts_.Desc(FONT_NORMAL).Color), t, Qt::SolidLine, Qt::FlatCap);
    painter_->setPen(pen);
    painter_->setBrush(Qt::NoBrush);
    const double near = 1 + t / 2; // one pixel off the base band
    auto stroke = [&](double a0, double a1, double d) {
        painter_->drawLine(AtSide(b, endSide, a0, d), AtSide(b, endSide, a1, d));
    };
    switch (kind) {
    case TSideLine::None:
        break;
    case TSideLine::Solid:
        stroke(from, to, near);
        break;
    case TSideLine::Double:
        stroke(from, to, near);
        stroke(from, to, near + 2 * t);
        break;
    case TSideLine::Chain: {
        const double dot = std::max(2.0, 2 * t);
        const double period = 2 * dot;
        painter_->setPen(Qt::NoPen);
        painter_->setBrush(pen.color());
        for (double a = std::floor(from / period) * period + period / 2; a < to; a += period)
            if (a >= from)
                painter_->drawEllipse(AtSide(b, endSide, a, 1 + dot / 2), dot / 2, dot / 2);
        break;
    }
    case TSideLine::Dashed: {
        const double dash = 4 * t + 2;
        const double period = dash + 2 * t + 1;
        for (double a = std::floor(from / period) * period; a < to; a += period)
            if (a + dash > from)
                stroke(std::max(a, from), std::min(a + dash, to), near);
        break;
    }
    case TSideLine::Wavy: {
        const double amplitude = t + 0.5;
        const double period = 4 * (t + 1);
        const double centre = near + amplitude;
        QPainterPath path;
        for (double a = from;; a = std::min(a + 0.5, to)) {
            const double d = centre + amplitude * std::sin(2 * std::numbers::pi * a / period);
            if (a == from)
                path.moveTo(AtSide(b, endSide, a, d));
            else
                path.lineTo(AtSide(b, endSide, a, d));
            if (a >= to)
                break;
        }
        painter_->drawPath(path);
        break;
    }
    }
}

// The marks as shapes of their own, not glyphs: every face and fallback gives
// them the same size and centre.
void TPageRenderer::DrawMark(QPointF c, TEmphasisMark kind, int size)
{
    const QColor colour = ColorFromTColor(fonts_.Desc(FONT_NORMAL).Color);
    const qreal s = size;
    const qreal pw = std::max<qreal>(1, s / 6);
    const QPen outline(colour, pw, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    auto filled = [&] {
        painter_->setPen(Qt::NoPen);
        painter_->setBrush(colour);
    };
    auto open = [&] {
        painter_->setPen(outline);
        painter_->setBrush(Qt::NoBrush);
    };
    // A sesame seed: a point at the upper left, a round end at the lower right.
    auto sesame = [&] {
        const qreal r = s * 0.28;
        const QPointF round = c + QPointF(s * 0.12, s * 0.12);
        const QPointF tip = c + QPointF(-s * 0.38, -s * 0.38);
        QPainterPath p;
        p.moveTo(tip);
        p.lineTo(round + QPointF(r, -r) / std::sqrt(2.0));
        p.arcTo(QRectF(round - QPointF(r, r), round + QPointF(r, r)), 45, -180);
        p.closeSubpath();
        return p;
    };
    auto triangle = [&] {
        const qreal r = s * 0.5;
        QPainterPath p;
        p.moveTo(c + QPointF(0, -r));
        p.lineTo(c + QPointF(r * 0.866, r * 0.5));
        p.lineTo(c + QPointF(-r * 0.866, r * 0.5));
        p.closeSubpath();
        return p;
    };
    switch (kind) {
    case TEmphasisMark::None:
        break;
    case TEmphasisMark::Sesame:
        filled();
        painter_->drawPath(sesame());
        break;
    case TEmphasisMark::WhiteSesame:
        open();
        painter_->drawPath(sesame());
        break;
    case TEmphasisMark::BlackCircle:
        filled();
        painter_->drawEllipse(c, s * 0.4, s * 0.4);
        break;
    case TEmphasisMark::WhiteCircle:
        open();
        painter_->drawEllipse(c, s * 0.4 - pw / 2, s * 0.4 - pw / 2);
        break;
    case TEmphasisMark::BlackTriangle:
        filled();
        painter_->drawPath(triangle());
        break;
    case TEmphasisMark::WhiteTriangle:
        open();
        painter_->drawPath(triangle());
        break;
    case TEmphasisMark::DoubleCircle:
        open();
        painter_->drawEllipse(c, s * 0.5 - pw / 2, s * 0.5 - pw / 2);
        painter_->drawEllipse(c, s * 0.22, s * 0.22);
        break;
    case TEmphasisMark::Fisheye:
        open();
        painter_->drawEllipse(c, s * 0.5 - pw / 2, s * 0.5 - pw / 2);
        filled();
        painter_->drawEllipse(c, s * 0.25, s * 0.25);
        break;
    case TEmphasisMark::Cross: {
        open();
        const qreal r = s * 0.35;
        painter_->drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
        painter_->drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
        break;
    }
    }
}
