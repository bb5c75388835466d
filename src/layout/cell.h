// One layout cell and the attribute word's bits.
#pragma once

#include <cstdint>

#include "document/unit_style.h"

constexpr std::uint16_t ATTR_ALPHA = 0x0001;       // word character: no break inside a word
constexpr std::uint16_t ATTR_PROH_TOP = 0x0002;    // may not begin a display line
constexpr std::uint16_t ATTR_PROH_END = 0x0004;    // may not end a display line
constexpr std::uint16_t ATTR_LOGICAL_END = 0x0010; // last cell of the logical line
constexpr std::uint16_t ATTR_LINE_END = 0x0020;    // last cell of a display line
constexpr std::uint16_t ATTR_RUBY_BASE = 0x0040;   // base character of a ruby group
constexpr std::uint16_t ATTR_RUBY = 0x0080;        // ruby character: no length on the line
constexpr std::uint16_t ATTR_OFS = 0x0200;         // offset holds an offset
constexpr std::uint16_t ATTR_FILLER = 0x0400;      // placeholder of an empty line
constexpr std::uint16_t ATTR_PAIR_HEAD = 0x0800;   // high surrogate of a character
constexpr std::uint16_t ATTR_PAIR_TAIL = 0x1000;   // low surrogate of a character
constexpr std::uint16_t ATTR_VERTFORM = 0x2000;    // vertical-form glyph in vertical writing
// Set by the layout in vertical writing. A 縦中横 run: its first cell is one
// full-width cell holding the whole run set across the column, the others
// have no advance. A turned cell: half-width Latin (with the turned-Latin
// option) or a 横組み run, drawn turned 90° clockwise with its horizontal
// advance as its advance along the column.
constexpr std::uint16_t ATTR_COMBINED = 0x0100;
constexpr std::uint16_t ATTR_TURNED = 0x4000;
// Set by the layout on the units of a 割り注 note that go on its second
// sub-line (the left one in vertical writing, the lower one in horizontal):
// they have no advance and are drawn beside the first sub-line's units, the
// i-th of the note's part on a display line beside the i-th of its first
// sub-line. When the second sub-line is the longer, the part's last cell
// has the difference as its advance.
constexpr std::uint16_t ATTR_SUBLINE = 0x0008;
constexpr std::uint16_t ATTR_EMPHASIS = 0x8000; // emphasis dot beside the glyph

struct TCell {
    std::uint16_t advance = 0; // advance along the display line, pixels
    // With ATTR_OFS: a base's leading gap or a ruby string's start. Without,
    // in typeset lines: what punctuation gave up of the space after its glyph.
    std::uint16_t offset = 0;
    std::uint16_t code = 0; // one UTF-16 unit
    std::uint16_t attr = 0;
    TUnitStyle style = 0; // the unit's full-notation style (document/unit_style.h)
};
