// How the layout measures glyphs and pages. The real font set implements
// both; tests and orvel-inspect use fixed advances and pitches.
#pragma once

#include <cstdint>
#include <string_view>

// The advance along the display line of one character in the font its
// attribute word selects.
class TGlyphMetrics {
public:
    virtual ~TGlyphMetrics() = default;
    // Advance in pixels along the display line of s (one UTF-16 unit, or two
    // for a surrogate pair) in the font attr selects: ATTR_RUBY (0x0080) the
    // ruby fonts, ATTR_VERTFORM (0x2000) the vertical-form fonts in vertical
    // writing.
    virtual int GetFontWidth(std::u16string_view s, std::uint16_t attr) = 0;
};

// What a reading session needs of the fonts beyond advances: the pitches of
// display lines for a writing direction, and the size the reader zooms.
class TPageMetrics : public TGlyphMetrics {
public:
    // Measures advances and pitches for the writing direction from now on.
    virtual void SetWritingDirection(bool vertical) = 0;
    // Main font size in points, and a change of it (the ruby size follows).
    virtual int FontSize() const = 0;
    virtual void SetFontSize(int points) = 0;
    // Pixels from one display line to the next, ruby band included, and the
    // ruby band alone.
    virtual int GetFeedPixels() const = 0;
    virtual int GetRubyFeedPixels() const = 0;
    // Whole display lines in a page extent of areaHeight pixels across lines.
    int GetYLines(int areaHeight) const
    {
        const int feed = GetFeedPixels();
        return feed > 0 ? areaHeight / feed : 0;
    }
};
