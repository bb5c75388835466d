// Comparing text without regard to letter case, the way the window compares
// file paths (simple Unicode case folding, unit by unit).
#pragma once

#include <string_view>

// The simple case folding of code point c (c itself when it has none).
char32_t FoldCase(char32_t c);

// Whether a and b are equal once folded: same length, and unit for unit the
// same folding; a low surrogate after a high one folds as the whole character.
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b);
