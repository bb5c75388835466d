/*
 * Compares UTF-16 text unit by unit through a table of case foldings, looking back one unit so
 * that the second half of a surrogate pair folds as the whole character.
 */
#include "platform/case_fold.h"

#include <algorithm>

#include "data/case_fold_table.h"
#include "platform/utf.h"

namespace {

// The folding of the unit u, given the unit before it.
char32_t FoldUnit(char16_t u, char16_t before)
{
    char32_t c = u;
    if (IsLowSurrogate(c) && IsHighSurrogate(before))
        c = CombineSurrogates(before, c);
    return FoldCase(c);
}

} // namespace

char32_t FoldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c - U'A' + U'a' : c;
    // Needs the table in ascending order of from; the entry found may belong to a larger code
    // point, hence the check below.
    const auto it = std::lower_bound(CASE_FOLD_TABLE.begin(), CASE_FOLD_TABLE.end(), c,
                                     [](const TCaseFold& f, char32_t v) { return f.from < v; });
    return (it != CASE_FOLD_TABLE.end() && it->from == c) ? it->to : c;
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Equal units fold alike, except low surrogates, whose folding depends on the unit before.
        if (a[i] == b[i] && !IsLowSurrogate(a[i]))
            continue;
        const char16_t beforeA = i > 0 ? a[i - 1] : 0;
        const char16_t beforeB = i > 0 ? b[i - 1] : 0;
        if (FoldUnit(a[i], beforeA) != FoldUnit(b[i], beforeB))
            return false;
    }
    return true;
}
