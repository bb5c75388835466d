/*
 * Widths come from the advances set per character, then from fixed ones by direction and size; a
 * turned base glyph in vertical writing skips the set ones.
 */
#include "layout/test_metrics.h"

#include "layout/cell.h"

bool TTestMetrics::IsHalfWidth(std::u16string_view s)
{
    return s.size() == 1 && (s[0] <= 0x00FF || (s[0] >= 0xFF61 && s[0] <= 0xFF9F));
}

int TTestMetrics::GetFontWidth(std::u16string_view s, std::uint16_t attr)
{
    // Turned on its side in vertical writing: the horizontal advance.
    if (vertical_ && (attr & ATTR_TURNED) && !(attr & ATTR_RUBY))
        return IsHalfWidth(s) ? 9 : 17;
    return Advance(s, (attr & ATTR_RUBY) != 0);
}

int TTestMetrics::CellPixels() const
{
    // Giving あ its own base advance changes the cell too.
    return Advance(u"あ", false);
}

int TTestMetrics::Advance(std::u16string_view s, bool ruby) const
{
    const auto& own = ruby ? ruby_ : base_;
    if (!own.empty()) {
        auto it = own.find(s);
        if (it != own.end())
            return it->second;
    }
    // Comes before the half-width test, so an upright "A" takes 23 here, not 9.
    if (vertical_)
        return ruby ? 12 : 23;
    if (IsHalfWidth(s))
        return ruby ? 5 : 9;
    return ruby ? 9 : 17;
}
