#include "layout/layout_engine.h"

#include <algorithm>

#include "document/char_classes.h"

namespace {

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Length in units of the character at s[i]: 2 for a surrogate pair, else 1.
std::size_t CharLength(std::u16string_view s, std::size_t i)
{
    return IsHighSurrogate(s[i]) && i + 1 < s.size() && IsLowSurrogate(s[i + 1]) ? 2 : 1;
}

std::uint16_t U16(int v)
{
    return static_cast<std::uint16_t>(v);
}

bool IsSpaceCell(const TVramInfo& c)
{
    return IsSpaceChar(static_cast<char16_t>(c.Code));
}

// The styles of n units onto their n cells, with extra or-ed in; nothing for
// units without styles (cells start with none).
void CopyStyles(TVramInfo* cells, const TUnitStyle* styles, std::size_t n, TUnitStyle extra)
{
    if (!styles)
        return;
    for (std::size_t k = 0; k < n; ++k)
        cells[k].Style = styles[k] | extra;
}

} // namespace

std::uint16_t TLayoutEngine::ConvVramAttr(std::u16string_view s, std::uint8_t rattr) const
{
    std::uint16_t word = 0;
    if (s.size() == 1) {
        const bool on = s[0] >= 0x20 && s[0] <= 0x7F ? is_prohibit_alp : is_prohibit;
        if (on) {
            if (rattr & 0x01)
                word |= ATTR_PROH_TOP;
            if (rattr & 0x02)
                word |= ATTR_PROH_END;
        }
    }
    if (rattr & 0x04)
        word |= ATTR_ALPHA;
    if (rattr & 0x08)
        word |= ATTR_VERTFORM;
    if (rattr & 0x20)
        word |= ATTR_EMPHASIS;
    return word;
}

int TLayoutEngine::GetCharSize(const TVramInfo* pva)
{
    if (pva->attr & (ATTR_RUBY | ATTR_FILLER))
        return 0;
    if ((pva->attr & ATTR_RUBY_BASE) && (pva->attr & ATTR_OFS))
        return pva->CharWidth + pva->CharOfs;
    return pva->CharWidth;
}

int TLayoutEngine::GetStringSize(bool isruby, int& strcnt, std::u16string_view s,
                                 const std::uint8_t* pattr, const TUnitStyle* styles)
{
    strcnt = 0;
    int total = 0;
    const std::uint16_t base = isruby ? ATTR_RUBY : 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = CharLength(s, i);
        const std::u16string_view ch = s.substr(i, len);
        const std::uint16_t attr = pattr ? ConvVramAttr(ch, pattr[i]) : 0;
        total += isruby ? metrics_->GetFontWidth(ch, base | attr)
                        : BaseAdvance(ch, attr, styles ? styles + i : nullptr);
        ++strcnt;
        i += len;
    }
    return total;
}

void TLayoutEngine::WriteRubyCells(int firstOfs, const TRubyText& ruby, TVramInfo* cells,
                                   int& vramcount)
{
    const std::u16string_view rubystr = ruby.text;
    bool first = true;
    for (std::size_t i = 0; i < rubystr.size();) {
        const std::size_t len = CharLength(rubystr, i);
        const std::u16string_view ch = rubystr.substr(i, len);
        std::uint16_t attr = ruby.attr ? ConvVramAttr(ch, ruby.attr[i]) : 0;
        attr &= static_cast<std::uint16_t>(~ATTR_ALPHA);
        attr |= ATTR_RUBY;
        TVramInfo& c = cells[vramcount++];
        c.CharWidth = U16(metrics_->GetFontWidth(ch, attr));
        c.CharOfs = first ? U16(firstOfs) : 0;
        c.Code = ch[0];
        c.attr = static_cast<std::uint16_t>(attr | (first ? ATTR_OFS : 0) |
                                            (len == 2 ? ATTR_PAIR_HEAD : 0));
        if (len == 2)
            cells[vramcount++] =
                TVramInfo{0, 0, ch[1], static_cast<std::uint16_t>(attr | ATTR_PAIR_TAIL)};
        first = false;
        i += len;
    }
}

void TLayoutEngine::WriteMainBaseCode(TLineLayout& li, std::u16string_view s, int& vramcount,
                                      const std::uint8_t* sattr, const TUnitStyle* hstyle)
{
    TVramInfo* cells = li.LineVramInfo;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = CharLength(s, i);
        const std::u16string_view ch = s.substr(i, len);
        const std::uint16_t attr = sattr ? ConvVramAttr(ch, sattr[i]) : 0;
        TVramInfo& c = cells[vramcount++];
        c.CharWidth = U16(BaseAdvance(ch, attr, hstyle ? hstyle + i : nullptr));
        c.CharOfs = 0;
        c.Code = ch[0];
        c.attr =
            static_cast<std::uint16_t>(attr | ATTR_RUBY_BASE | (len == 2 ? ATTR_PAIR_HEAD : 0));
        if (len == 2)
            cells[vramcount++] = TVramInfo{
                0, 0, ch[1], static_cast<std::uint16_t>(attr | ATTR_RUBY_BASE | ATTR_PAIR_TAIL)};
        i += len;
    }
}

void TLayoutEngine::WriteRubyBaseCode(TLineLayout& li, std::u16string_view s, int& vramcount,
                                      int diff, int strcnt, const std::uint8_t* sattr,
                                      const TUnitStyle* hstyle)
{
    TVramInfo* cells = li.LineVramInfo;
    const int slots = strcnt + 1;
    const int q = diff / slots;
    int r = diff % slots;
    bool first = true;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = CharLength(s, i);
        const std::u16string_view ch = s.substr(i, len);
        const std::uint16_t attr = sattr ? ConvVramAttr(ch, sattr[i]) : 0;
        TVramInfo& c = cells[vramcount++];
        int width = BaseAdvance(ch, attr, hstyle ? hstyle + i : nullptr) + q;
        c.CharOfs = 0;
        c.Code = ch[0];
        c.attr =
            static_cast<std::uint16_t>(attr | ATTR_RUBY_BASE | (len == 2 ? ATTR_PAIR_HEAD : 0));
        if (first) {
            c.attr |= ATTR_OFS;
            int ofs = q;
            if (r > 0) {
                ++ofs;
                --r;
            }
            c.CharOfs = U16(ofs);
        }
        if (r > 0) {
            ++width;
            --r;
        }
        c.CharWidth = U16(width);
        if (len == 2)
            cells[vramcount++] = TVramInfo{
                0, 0, ch[1], static_cast<std::uint16_t>(attr | ATTR_RUBY_BASE | ATTR_PAIR_TAIL)};
        first = false;
        i += len;
    }
}

void TLayoutEngine::refresh_rubyoffset(TLineLayout& li, int idx, int nowline, int max)
{
    TVramInfo* cells = li.LineVramInfo;
    int kept = 0;
    for (int k = nowline; k < idx; ++k)
        kept += GetCharSize(&cells[k]);
    for (int k = idx; k <= max; ++k)
        if ((cells[k].attr & ATTR_RUBY) && (cells[k].attr & ATTR_OFS))
            cells[k].CharOfs = U16(cells[k].CharOfs - kept);
}

TBreakClass TLayoutEngine::CheckTermChar(const TLineLayout& li, int idx) const
{
    const TVramInfo& cur = li.LineVramInfo[idx];
    const TVramInfo& next = li.LineVramInfo[idx + 1];
    if (cur.attr & ATTR_PAIR_HEAD)
        return TBreakClass::InsidePair;
    if (cur.Code == 0x0020)
        return TBreakClass::Space;
    if (cur.attr & ATTR_PROH_END)
        return TBreakClass::Prohibited;
    if (next.attr & ATTR_PROH_TOP)
        return TBreakClass::Prohibited;
    if ((cur.attr & ATTR_RUBY) && (next.attr & ATTR_RUBY))
        return TBreakClass::Prohibited;
    if ((cur.attr & ATTR_RUBY_BASE) && (next.attr & (ATTR_RUBY_BASE | ATTR_RUBY)))
        return TBreakClass::Prohibited;
    if ((cur.attr & ATTR_ALPHA) && (next.attr & ATTR_ALPHA))
        return TBreakClass::Prohibited;
    return TBreakClass::Allowed;
}

int TLayoutEngine::CheckFeedPoint(TLineLayout& li, int nowst, int pos, int ptr, int lineStart)
{
    TVramInfo* cells = li.LineVramInfo;
    int ext = nowst;
    for (int k = ptr; k >= 0; --k) {
        const int size = GetCharSize(&cells[k]);
        if (ext <= pos) {
            const int candidate = k + 1;
            // A break that cannot advance ends the display line after the
            // cell just written, so no display line is empty or goes back.
            if (candidate < lineStart || (candidate == lineStart && !IsSpaceCell(cells[candidate])))
                break;
            return CheckWordWrap(li, candidate, ptr + 1);
        }
        ext -= size;
    }
    cells[ptr].attr |= ATTR_LINE_END;
    return ptr + 1;
}

int TLayoutEngine::CheckWordWrap(TLineLayout& li, int idx, int vramcount)
{
    TVramInfo* cells = li.LineVramInfo;
    if (IsSpaceCell(cells[idx]))
        return CheckSpaceWordWrap(li, idx, vramcount);

    int forced = -1;
    int found = -1;
    TBreakClass foundClass = TBreakClass::Allowed;
    for (int p = idx - 1; p >= 0; --p) {
        if (cells[p].attr & ATTR_LINE_END)
            break;
        const TBreakClass cls = CheckTermChar(li, p);
        if (cls == TBreakClass::Allowed || cls == TBreakClass::Space) {
            if (forced == -1)
                forced = p;
            found = p;
            foundClass = cls;
            break;
        }
        if (forced == -1 && cls != TBreakClass::InsidePair)
            forced = p;
    }
    if (found < 0) {
        if (forced == -1)
            forced = idx - 1;
        cells[forced].attr |= ATTR_LINE_END;
        return forced + 1;
    }
    if (foundClass == TBreakClass::Allowed) {
        cells[found].attr |= ATTR_LINE_END;
        return found + 1;
    }
    // A space: the run of white space ending there hangs at the line end.
    int q = found;
    while (IsSpaceCell(cells[q])) {
        if (q == 0 || (cells[q - 1].attr & (ATTR_LINE_END | ATTR_LOGICAL_END))) {
            // The line would hold nothing but white space: take the forced break.
            cells[forced].attr |= ATTR_LINE_END;
            return forced + 1;
        }
        --q;
    }
    for (int k = q + 1; k <= found; ++k)
        cells[k].CharWidth = 0;
    cells[found].attr |= ATTR_LINE_END;
    return found + 1;
}

int TLayoutEngine::CheckSpaceWordWrap(TLineLayout& li, int idx, int vramcount)
{
    TVramInfo* cells = li.LineVramInfo;
    int e = idx;
    while (e < vramcount && IsSpaceCell(cells[e]) && !(cells[e].attr & ATTR_FILLER))
        ++e;
    // The run reaches back over all white space before idx, across display
    // lines. When it continues the run squeezed at the last break, that part
    // is known (and already squeezed): only what follows it is walked, so a
    // long run of white space costs linear time, not quadratic.
    int s = idx;
    while (s > 0 && s != lastRunEnd_ && IsSpaceCell(cells[s - 1]))
        --s;
    int squeezeFrom = s;
    if (s > 0 && s == lastRunEnd_ && IsSpaceCell(cells[s - 1]))
        s = lastRunStart_;
    for (int k = squeezeFrom; k < e; ++k)
        if (IsSpaceCell(cells[k]) && !(cells[k].attr & ATTR_FILLER))
            cells[k].CharWidth = 0;
    lastRunStart_ = s;
    lastRunEnd_ = e;
    cells[e - 1].attr |= ATTR_LINE_END;
    return e;
}

void TLayoutEngine::ExpandChars(TLineLayout& li, int idx, int lw)
{
    TVramInfo* cells = li.LineVramInfo;
    int L = 0;
    for (int k = idx - 1; k >= 0; --k) {
        if (cells[k].attr & (ATTR_LINE_END | ATTR_LOGICAL_END)) {
            L = k + 1;
            break;
        }
    }
    auto isContent = [&](const TVramInfo& c) {
        if (c.attr & ATTR_FILLER)
            return false;
        if (c.attr & (ATTR_RUBY_BASE | ATTR_RUBY))
            return true;
        return c.CharWidth > 0 && !IsSpaceCell(c);
    };
    int first = -1;
    int last = -1;
    for (int k = L; k <= idx; ++k) {
        if (isContent(cells[k])) {
            if (first < 0)
                first = k;
            last = k;
        }
    }
    if (first < 0)
        return;

    int lead = 0;
    for (int k = L; k < first; ++k)
        if (IsSpaceCell(cells[k]))
            lead += cells[k].CharWidth;

    // Slots are counted with the same walk that hands them out below: a ruby
    // group takes a slot when its ruby follows a pending base cell.
    int slots = 0;
    int plain = 0;
    int fixed = 0;
    bool pending = false;
    for (int k = first; k <= last; ++k) {
        const TVramInfo& c = cells[k];
        if (c.attr & ATTR_RUBY_BASE) {
            fixed += c.CharWidth;
            if (c.attr & ATTR_OFS)
                fixed += c.CharOfs;
            pending = true;
        } else if (c.attr & ATTR_RUBY) {
            if (!(c.attr & ATTR_FILLER)) {
                if (pending)
                    ++slots;
                pending = false;
            }
        } else if (!(c.attr & ATTR_FILLER) && c.CharWidth > 0) {
            ++slots;
            plain += c.CharWidth;
        }
    }
    const int extra = lw - lead - plain - fixed;
    if (extra <= 0 || slots == 0)
        return;
    const int q = extra / slots;
    int r = extra % slots;

    int added = 0;
    int shift = 0;
    int groupShift = 0; // what the last ruby string starting a run of them moved by
    TVramInfo* pendingCell = nullptr;
    auto widen = [&](TVramInfo& c) {
        int w = c.CharWidth + q;
        added += q;
        if (r > 0) {
            ++w;
            ++added;
            --r;
        }
        c.CharWidth = U16(w);
    };
    for (int k = first; k <= last; ++k) {
        TVramInfo& c = cells[k];
        if (c.attr & ATTR_RUBY_BASE) {
            shift = added;
            pendingCell = &c;
        } else if ((c.attr & ATTR_RUBY) && !(c.attr & ATTR_FILLER)) {
            // A left string right after its group's right string moves as
            // that one did: the widening of the group's end is not before it.
            const bool besideRight = !pendingCell && (c.Style & unit_style::kLeftSide) &&
                                     k > first && (cells[k - 1].attr & ATTR_RUBY);
            if (pendingCell)
                widen(*pendingCell);
            if (c.attr & ATTR_OFS) {
                if (!besideRight)
                    groupShift = shift;
                c.CharOfs = U16(c.CharOfs + groupShift);
            }
            pendingCell = nullptr;
            shift = added;
        } else if (!(c.attr & (ATTR_FILLER | ATTR_RUBY)) && c.CharWidth > 0) {
            widen(c);
        }
    }
}

TLayoutEngine::TLineFrame TLayoutEngine::LineFrame(const TLineBlock& block, int lw,
                                                   bool firstLine) const
{
    TLineFrame f;
    f.end = lw;
    const std::int64_t cell = metrics_->CellPixels();
    if (cell <= 0 || lw <= 0)
        return f;
    const std::int64_t keep = std::min<std::int64_t>(8 * cell, lw);
    const std::int64_t indent = (firstLine ? block.indentFirst : block.indentRest) * cell;
    std::int64_t head = std::min<std::int64_t>(indent, lw - keep);
    std::int64_t end = lw;
    // Boxed text stands half a cell inside the box, whose sides are at the
    // indent and the line end.
    if (block.boxed && end - head >= 2 * cell) {
        head += cell / 2;
        end -= cell / 2;
    }
    if (block.lineLimit)
        end = std::min<std::int64_t>(end, head + block.lineLimit * cell);
    f.head = static_cast<int>(head);
    f.end = static_cast<int>(end);
    if (block.endAlign > 0)
        f.tail = static_cast<int>(std::min<std::int64_t>(
            block.endAlign * cell, std::max<std::int64_t>(0, f.end - f.head - keep)));
    return f;
}

int TLayoutEngine::DisplayLineFeeds(const TVramInfo* cells, int first, int end) const
{
    const int feed = metrics_->GetFeedPixels();
    const int ruby = metrics_->GetRubyFeedPixels();
    const int room = metrics_->GetBasePixels(0) + ruby;
    int levelBase[4] = {0, 0, 0, 0};
    int need = 0;
    for (int k = first; k < end; ++k) {
        const TVramInfo& c = cells[k];
        const int level = unit_style::Heading(c.Style);
        if (!level || (c.attr & ATTR_RUBY))
            continue;
        if (!levelBase[level])
            levelBase[level] = metrics_->GetBasePixels(level);
        // Heading type may grow into the ruby band, keeping half of it as
        // the gap to the display line before, unless something stands
        // beside it there: ruby, emphasis marks or a side line.
        const TUnitStyle s = c.Style;
        const bool lineNear = unit_style::Line(s) != TSideLine::None &&
                              isvertwrite != ((s & unit_style::kLineLeft) != 0);
        const bool markNear =
            unit_style::Mark(s) != TEmphasisMark::None && !(s & unit_style::kMarkLeft);
        const bool beside = (s & unit_style::kRubyRight) || lineNear || markNear;
        need = std::max(need, levelBase[level] + (beside ? ruby : (ruby + 1) / 2));
    }
    if (need <= room || feed <= 0)
        return 1;
    return 1 + (need - room + feed - 1) / feed;
}

void TLayoutEngine::PlaceDisplayLines(TLineLayout& li, const TLineBlock& block, int lw, bool framed,
                                      bool headed, int alignCell, int splitLine, int splitStart)
{
    const auto lines = static_cast<int>(starts_.size());
    const int count = li.MaxVramCount;
    const TVramInfo* cells = li.LineVramInfo;
    auto places = std::make_unique<TDisplayLinePlace[]>(starts_.size());
    bool needed = false;
    int feeds = 0;
    for (int l = 0; l < lines; ++l) {
        const int first = starts_[l];
        const int end = l + 1 < lines ? starts_[l + 1] : count;
        TDisplayLinePlace& p = places[l];
        if (framed) {
            const TLineFrame f = LineFrame(block, lw, l == 0);
            p.start = f.head;
            if (first >= alignCell && first < count) {
                int width = 0;
                for (int k = first; k < end; ++k)
                    width += GetCharSize(&cells[k]);
                p.start = std::max(f.head, f.end - f.tail - width);
            }
            if (l == splitLine) {
                p.split = alignCell;
                p.splitStart = splitStart;
            }
        }
        if (headed)
            p.feeds = DisplayLineFeeds(cells, first, end);
        feeds += p.feeds;
        needed = needed || p.start != 0 || p.split >= 0 || p.feeds != 1;
    }
    li.FeedCount = feeds;
    if (needed)
        li.Places = std::move(places);
}

void TLayoutEngine::RebuildVramData(int lw, const TLogicalLineInfo& line, TLineLayout& li,
                                    bool isforce)
{
    if (!line.atoms) {
        li.ownedVram.reset();
        li.ownedIndex.reset();
        li.Places.reset();
        li.LineCount = 1;
        li.FeedCount = 1;
        li.DrawWidth = lw;
        li.MaxVramCount = 0;
        li.LineIndex = &empty_lineidx;
        li.LineVramInfo = &empty_vraminfo;
        return;
    }
    if (!isforce && li.LineVramInfo && li.LineIndex && li.DrawWidth == lw)
        return;

    const TLineAtoms& t = *line.atoms;
    const int n = TotalLength(t.Str) + TotalLength(t.Ruby);
    li.ownedVram = std::make_unique<TVramInfo[]>(static_cast<std::size_t>(n));
    li.ownedIndex.reset();
    li.Places.reset();
    li.LineVramInfo = li.ownedVram.get();
    li.LineIndex = nullptr;

    // The first ruby string of every atom, found in one pass. Only a line
    // with styles can hold left strings (their units carry kLeftSide); an
    // empty string has no unit to say so and counts as a right one.
    const bool styled = !t.style.empty();
    rubyOfAtom_.assign(t.Str.size(), -1);
    if (styled)
        leftOfAtom_.assign(t.Str.size(), -1);
    for (std::size_t r = 0; r < t.Ruby.size(); ++r) {
        const std::int32_t a = t.Ruby[r].info.index;
        if (a < 0 || static_cast<std::size_t>(a) >= rubyOfAtom_.size())
            continue;
        const bool left =
            styled && t.Ruby[r].length && (t.style[t.Ruby[r].start] & unit_style::kLeftSide);
        std::int32_t& slot = left ? leftOfAtom_[a] : rubyOfAtom_[a];
        if (slot < 0)
            slot = static_cast<std::int32_t>(r);
    }

    // What the full notation says of the line as a whole: where its display
    // lines start and end, and whether any of its type is heading type.
    // Lines without either are laid out as they always were.
    const TLineBlock& block = line.block;
    const bool framed = block.indentFirst || block.indentRest || block.lineLimit || block.boxed ||
                        block.endAlign != TLineBlock::kNoEndAlign;
    const bool headed = styled && std::any_of(t.style.begin(), t.style.end(), [](TUnitStyle s) {
                            return (s & unit_style::kHeadingMask) != 0;
                        });
    TAlignment align;
    int count = 0;
    if (framed || headed) {
        // The first cell of the text set flush to the line end: 0 for the
        // whole line; n for none.
        align.cell = n;
        if (block.endAlign != TLineBlock::kNoEndAlign && block.endAlignFrom < n)
            align.cell = std::max(0, block.endAlignFrom);
        count = LayOutAtoms<true>(t, li, lw, block, headed, align);
    } else {
        count = LayOutAtoms<false>(t, li, lw, block, false, align);
    }

    li.ownedIndex = std::make_unique<std::int32_t[]>(starts_.size());
    std::copy(starts_.begin(), starts_.end(), li.ownedIndex.get());
    li.LineIndex = li.ownedIndex.get();
    li.LineCount = static_cast<std::int32_t>(starts_.size());
    li.FeedCount = li.LineCount;
    li.DrawWidth = lw;
    li.MaxVramCount = count;
    if (framed || headed)
        PlaceDisplayLines(li, block, lw, framed, headed, align.cell, align.splitLine,
                          align.splitStart);
}

template <bool kBlocks>
int TLayoutEngine::LayOutAtoms(const TLineAtoms& t, TLineLayout& li, int lw,
                               const TLineBlock& block, bool headed, TAlignment& align)
{
    TVramInfo* cells = li.LineVramInfo;
    const bool styled = !t.style.empty();
    const bool framed = kBlocks && (block.indentFirst || block.indentRest || block.lineLimit ||
                                    block.boxed || block.endAlign != TLineBlock::kNoEndAlign);
    int alignCell = align.cell;
    bool aligning = kBlocks && alignCell == 0;
    // The length of the display line being filled.
    int room = lw;
    auto roomOf = [&](bool firstLine, bool aligned) {
        const TLineFrame f = LineFrame(block, lw, firstLine);
        return f.end - f.head - (aligned ? f.tail : 0);
    };
    if (framed)
        room = roomOf(true, aligning);

    starts_.assign(1, 0);
    lastRunStart_ = lastRunEnd_ = -1;
    int x = 0;
    int count = 0;
    auto breakLine = [&] {
        const int last = count - 1;
        const int bp = CheckFeedPoint(li, x, room, last, starts_.back());
        refresh_rubyoffset(li, bp, starts_.back(), last);
        if (is_justify)
            ExpandChars(li, bp - 1, room);
        starts_.push_back(bp);
        x = 0;
        for (int k = bp; k <= last; ++k)
            x += GetCharSize(&cells[k]);
        if (framed)
            room = roomOf(false, aligning);
    };
    // Text set flush to the end after text at the head starts a display
    // line of its own; it joins the one before at the end when it fits there.
    auto startAligned = [&] {
        aligning = true;
        if (count > starts_.back()) {
            cells[count - 1].attr |= ATTR_LINE_END;
            starts_.push_back(count);
            x = 0;
            // White space at its start never reaches back to squeeze the
            // text before it.
            lastRunStart_ = lastRunEnd_ = count;
        }
        room = roomOf(starts_.size() == 1, true);
    };

    for (std::size_t p = 0; p < t.Str.size(); ++p) {
        const TTextEntry& atom = t.Str[p];
        const std::u16string_view text = t.Text(atom);
        const std::uint8_t* sattr = t.wdrpinfo(atom);
        const TUnitStyle* sstyle = styled ? t.styles(atom) : nullptr;
        // Heading type is measured at its size.
        const TUnitStyle* hstyle = kBlocks && headed ? sstyle : nullptr;
        const std::int32_t right = rubyOfAtom_[p];
        const std::int32_t left = styled ? leftOfAtom_[p] : -1;
        if (kBlocks && !aligning && alignCell <= count)
            startAligned();
        if (right >= 0 || left >= 0) {
            // A ruby group: the base as wide as the widest of itself and its
            // strings (spread when narrower), each string centred on it.
            auto rubyText = [&](std::int32_t r) {
                TRubyText rt;
                if (r < 0)
                    return rt;
                const TTextEntry& ruby = t.Ruby[r];
                rt.text = t.Text(ruby);
                rt.attr = t.wdrpinfo(ruby);
                rt.style = t.styles(ruby);
                int cnt = 0;
                rt.width = GetStringSize(true, cnt, rt.text, rt.attr);
                return rt;
            };
            const TRubyText rr = rubyText(right);
            const TRubyText lr = rubyText(left);
            // Aligned text that would start inside the group starts after it.
            if (kBlocks && !aligning) {
                const int groupEnd =
                    count + static_cast<int>(text.size() + rr.text.size() + lr.text.size());
                if (alignCell < groupEnd)
                    alignCell = groupEnd;
            }
            int mcnt = 0;
            const int mw = GetStringSize(false, mcnt, text, sattr, hstyle);
            const int w = std::max({mw, rr.width, lr.width});
            // Only a styled line says on which side its strings sit, so an
            // as-written layout keeps style-free cells.
            TUnitStyle sides = 0;
            if (styled) {
                if (!rr.text.empty())
                    sides |= unit_style::kRubyRight;
                if (!lr.text.empty())
                    sides |= unit_style::kRubyLeft;
            }
            const int first = count;
            if (mw < w)
                WriteRubyBaseCode(li, text, count, w - mw, mcnt, sattr, hstyle);
            else
                WriteMainBaseCode(li, text, count, sattr, hstyle);
            if (right >= 0)
                WriteRubyCells(x + (w - rr.width) / 2, rr, cells, count);
            if (left >= 0)
                WriteRubyCells(x + (w - lr.width) / 2, lr, cells, count);
            // Every unit has its cell, in order: base, right string, left string.
            if (styled) {
                TVramInfo* c = cells + first;
                CopyStyles(c, sstyle, text.size(), sides);
                c += text.size();
                CopyStyles(c, rr.style, rr.text.size(), 0);
                CopyStyles(c + rr.text.size(), lr.style, lr.text.size(), 0);
            }
            x += w;
            if (x > room)
                breakLine();
            continue;
        }
        const int first = count;
        // The unit of this atom the aligned text starts at, if any.
        std::size_t alignAt = std::u16string_view::npos;
        if (kBlocks && !aligning && alignCell < count + static_cast<int>(text.size()))
            alignAt = static_cast<std::size_t>(alignCell - count);
        for (std::size_t i = 0; i < text.size();) {
            if (kBlocks && i >= alignAt) {
                startAligned();
                alignAt = std::u16string_view::npos;
            }
            const std::size_t len = CharLength(text, i);
            const std::u16string_view ch = text.substr(i, len);
            const std::uint16_t attr = sattr ? ConvVramAttr(ch, sattr[i]) : 0;
            const int adv = kBlocks ? BaseAdvance(ch, attr, hstyle ? hstyle + i : nullptr)
                                    : metrics_->GetFontWidth(ch, attr);
            TVramInfo& c = cells[count++];
            c = TVramInfo{U16(adv), 0, ch[0], attr};
            if (len == 2) {
                c.attr |= ATTR_PAIR_HEAD;
                cells[count++] =
                    TVramInfo{0, 0, ch[1], static_cast<std::uint16_t>(attr | ATTR_PAIR_TAIL)};
            }
            x += adv;
            if (x > room)
                breakLine();
            i += len;
        }
        // Breaks leave the cells where they are: their styles can follow.
        CopyStyles(cells + first, sstyle, text.size(), 0);
    }
    if constexpr (kBlocks) {
        if (!aligning)
            alignCell = count; // it would have started in the last character
        if (framed) {
            // Cells carried to a shorter display line than the one they left
            // can overflow it with nothing after them to break it.
            while (x > room && count - starts_.back() > 1) {
                const int before = starts_.back();
                breakLine();
                if (starts_.back() >= count) {
                    starts_.pop_back();
                    break;
                }
                if (starts_.back() <= before)
                    break;
            }
        }
        if (alignCell > 0 && alignCell < count && starts_.size() >= 2 &&
            starts_.back() == alignCell) {
            // The aligned text is one display line: it goes on the display
            // line of the text before it when it fits there a cell apart.
            const int l = static_cast<int>(starts_.size()) - 2;
            int before = 0;
            for (int k = starts_[l]; k < alignCell; ++k)
                before += GetCharSize(&cells[k]);
            int after = 0;
            for (int k = alignCell; k < count; ++k)
                after += GetCharSize(&cells[k]);
            const TLineFrame f = LineFrame(block, lw, l == 0);
            const int at = f.end - f.tail - after;
            if (f.head + before + metrics_->CellPixels() <= at) {
                cells[alignCell - 1].attr &= static_cast<std::uint16_t>(~ATTR_LINE_END);
                starts_.pop_back();
                align.splitLine = l;
                align.splitStart = at;
            }
        }
        align.cell = alignCell;
    }
    if (count > 0)
        cells[count - 1].attr |= ATTR_LINE_END | ATTR_LOGICAL_END;
    return count;
}
