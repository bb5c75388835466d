// External characters: ※［＃…水準p-r-c］ is replaced by the JIS X 0213
// character it names, through the Shift_JIS-2004 table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// out receives text with every resolvable external-character sequence replaced.
void ExpandExternalChars(std::u16string_view text, std::u16string& out);

// Shift_JIS-2004 code of plane-row-cell; 0 when the triple has none.
std::uint16_t KutenToSjis2004(std::int32_t plane, std::int32_t row, std::int32_t cell);

// The character (one or two UTF-16 units) of a Shift_JIS-2004 code; false
// with s empty when the code is malformed or unassigned.
bool Sjis2004ToUnicode(std::uint16_t code, std::u16string& s);

// The character of JIS X 0213 plane-row-cell; false with out empty when the
// triple names none.
bool PlaneRowCellToText(std::int32_t plane, std::int32_t row, std::int32_t cell,
                        std::u16string& out);
