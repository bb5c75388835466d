// How the layout engine measures glyphs: the advance along the line of one
// character in the font its attribute word selects. The real font set
// implements it; tests and orvel-inspect use fixed advances.
#pragma once

#include <cstdint>
#include <string_view>

class TGlyphMetrics {
public:
    virtual ~TGlyphMetrics() = default;
    // Advance in pixels along the display line of s (one UTF-16 unit, or two
    // for a surrogate pair) in the font attr selects: ATTR_RUBY (0x0080) the
    // ruby fonts, ATTR_VERTFORM (0x2000) the vertical-form fonts in vertical
    // writing.
    virtual int GetFontWidth(std::u16string_view s, std::uint16_t attr) = 0;
};
