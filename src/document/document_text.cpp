/*
 * Maps character offsets in a loaded document to the base text of its lines and back, and uses
 * that to cut excerpts and pick a title. Base and ruby units share one numbering, so Read records
 * where the base offsets jump over ruby. BaseOffset, BaseIndexAt and WordStartAt answer from those
 * tables, for the line read last. ExcerptAt finds the line of an offset, starts at the word there
 * and reads on line by line, while DocumentTitle reads lines until one shows text.
 */
#include "document/document_text.h"

#include <algorithm>

#include "document/unit_style.h"
#include "platform/utf.h"

namespace {

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\u3000';
}

// The line holding offset: the last one starting at or before it.
std::size_t LineAt(const TDocumentLines& doc, std::int32_t offset)
{
    auto it = std::upper_bound(
        doc.begin(), doc.end(), offset,
        [](std::int32_t o, const TLogicalLineInfo& line) { return o < line.Position; });
    return it == doc.begin() ? 0 : static_cast<std::size_t>(it - doc.begin()) - 1;
}

} // namespace

void TLineUnits::Read(const TLogicalLineInfo& line)
{
    base_ = {};
    runs_.clear();
    ruby_.clear();
    groups_.clear();
    // Set before the atoms are looked at, so that a line without them still has a run to search.
    runs_.push_back({0, line.Position});
    if (!line.atoms)
        return;
    const TLineAtoms& t = *line.atoms;

    // The first right and first left string of each atom, as the layout
    // picks them: only a line with styles has left strings, and an empty
    // string has no unit to say so and counts as a right one.
    const bool styled = !t.style.empty();
    right_.assign(t.Str.size(), -1);
    left_.assign(t.Str.size(), -1);
    for (std::size_t r = 0; r < t.Ruby.size(); ++r) {
        const std::int32_t a = t.Ruby[r].info.index;
        if (a < 0 || static_cast<std::size_t>(a) >= t.Str.size())
            continue;
        const bool left =
            styled && t.Ruby[r].length && (t.style[t.Ruby[r].start] & unit_style::kLeftSide);
        std::int32_t& slot = (left ? left_ : right_)[static_cast<std::size_t>(a)];
        // An empty string fills the right slot too, so a later right string of that atom gets no
        // cells.
        if (slot < 0)
            slot = static_cast<std::int32_t>(r);
    }

    // The base text is a view of the line's text when the atoms lie end to
    // end there (a line without ruby), else a copy.
    bool contiguous = true;
    std::size_t baseLength = 0;
    for (std::size_t p = 0; p < t.Str.size(); ++p) {
        if (p && t.Str[p].start != t.Str[p - 1].start + t.Str[p - 1].length)
            contiguous = false;
        baseLength += t.Str[p].length;
    }
    if (contiguous) {
        if (!t.Str.empty())
            base_ = t.text.substr(t.Str[0].start, baseLength);
    } else {
        baseCopy_.clear();
        for (const TTextEntry& atom : t.Str)
            baseCopy_.append(t.Text(atom));
        // Taken only once the copy is complete, as an append may move the buffer the view points
        // into.
        base_ = baseCopy_;
    }

    std::int32_t cell = 0;
    std::uint32_t baseIndex = 0;
    for (std::size_t p = 0; p < t.Str.size(); ++p) {
        const std::uint32_t length = t.Str[p].length;
        cell += static_cast<std::int32_t>(length);
        baseIndex += length;
        const std::int32_t before = cell;
        for (const std::int32_t r : {right_[p], left_[p]}) {
            if (r < 0)
                continue;
            const TTextEntry& ruby = t.Ruby[static_cast<std::size_t>(r)];
            if (!ruby.length)
                continue;
            ruby_.push_back({t.Text(ruby), line.Position + cell, static_cast<std::int32_t>(p)});
            cell += static_cast<std::int32_t>(ruby.length);
        }
        // At Position 100, a two-unit atom with three ruby units takes offsets 100 to 104, so the
        // next run is {2, 105} and the group {0, 100, 105}. Without ruby the current run goes on.
        if (cell != before) {
            runs_.push_back({baseIndex, line.Position + cell});
            groups_.push_back({baseIndex - length,
                               line.Position + before - static_cast<std::int32_t>(length),
                               line.Position + cell});
        }
    }
}

std::size_t TLineUnits::WordStartAt(std::int32_t offset) const
{
    // Groups come first, so that an offset on ruby leads back to its base; BaseIndexAt would give
    // the unit after it.
    for (const TGroup& g : groups_)
        if (g.from <= offset && offset < g.to)
            return g.baseStart;
    std::size_t i = BaseIndexAt(offset);
    const auto letter = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
    };
    if (i < base_.size() && letter(base_[i]))
        while (i > 0 && letter(base_[i - 1]))
            --i;
    return i;
}

std::int32_t TLineUnits::BaseOffset(std::size_t i) const
{
    // With runs {0, 100} and {2, 105}, unit 1 is at offset 101 and unit 2 at 105.
    auto it = std::upper_bound(runs_.begin(), runs_.end(), i,
                               [](std::size_t u, const TBaseRun& r) { return u < r.baseStart; });
    const TBaseRun& run = *(it - 1); // runs_[0] starts at 0
    return run.offset + static_cast<std::int32_t>(i - run.baseStart);
}

std::size_t TLineUnits::BaseIndexAt(std::int32_t offset) const
{
    auto it = std::upper_bound(runs_.begin(), runs_.end(), offset,
                               [](std::int32_t o, const TBaseRun& r) { return o < r.offset; });
    if (it == runs_.begin())
        return 0;
    const TBaseRun& run = *(it - 1);
    const std::size_t runEnd = it == runs_.end() ? base_.size() : it->baseStart;
    const std::size_t i = run.baseStart + static_cast<std::size_t>(offset - run.offset);
    // An offset on ruby overshoots the run's base units: with the same two runs, 103 gives 3, cut
    // to 2.
    return std::min(i, runEnd);
}

std::u16string ExcerptAt(const TDocumentLines& doc, std::int32_t offset, std::size_t maxChars)
{
    std::u16string out;
    if (doc.empty() || maxChars == 0)
        return out;
    std::size_t l = LineAt(doc, offset);
    TLineUnits units;
    units.Read(doc[l]);
    // From the start of the word the offset is in.
    std::size_t from = units.WordStartAt(offset);
    const std::u16string_view first = units.Base();
    if (from > 0 && from < first.size() && IsLowSurrogate(first[from]) &&
        IsHighSurrogate(first[from - 1]))
        --from;
    std::size_t chars = 0;
    for (;;) {
        const std::u16string_view base = units.Base();
        for (std::size_t i = from; i < base.size();) {
            const std::size_t len = CodePointLength(base, i);
            // Leading blanks are dropped without counting towards maxChars, even across lines.
            if (!(out.empty() && IsBlank(base[i]))) {
                out.append(base.substr(i, len));
                if (++chars == maxChars)
                    return out;
            }
            i += len;
        }
        if (++l >= doc.size())
            return out;
        // This ends the views taken from the previous line, so base is fetched again on each pass.
        units.Read(doc[l]);
        from = 0;
        // Lines are set apart by an ideographic space, as the page sets them
        // apart by a line.
        if (!out.empty() && !IsBlank(out.back()) && !units.Base().empty()) {
            // The separator counts as a character, so an excerpt can end with it.
            out += u'\u3000';
            if (++chars == maxChars)
                return out;
        }
    }
}

std::u16string DocumentTitle(const TDocumentLines& doc)
{
    constexpr std::size_t kMostChars = 80;
    TLineUnits units;
    for (const TLogicalLineInfo& line : doc) {
        if (line.IsEmptyLine())
            continue;
        units.Read(line);
        std::u16string_view base = units.Base();
        while (!base.empty() && IsBlank(base.front()))
            base.remove_prefix(1);
        if (base.empty())
            continue;
        std::size_t end = 0;
        for (std::size_t chars = 0; end < base.size() && chars < kMostChars; ++chars)
            end += CodePointLength(base, end);
        base = base.substr(0, end);
        // Needs no empty check: the first unit is known not to be blank, so the loop stops there
        // at the latest.
        while (IsBlank(base.back()))
            base.remove_suffix(1);
        // Copied because the view may point into units, which ends with this call.
        return std::u16string(base);
    }
    return {};
}
