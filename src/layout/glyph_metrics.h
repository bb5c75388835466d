// How the layout measures glyphs and pages. The real font set implements
// both; tests and orvel-inspect use fixed advances and pitches.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "document/unit_style.h"
#include "layout/cell.h"
#include "layout/view_settings.h"

// The advance along the display line of one character in the font its
// attribute word selects.
class TGlyphMetrics {
public:
    virtual ~TGlyphMetrics() = default;
    // Advance in pixels along the display line of s (one UTF-16 unit, or two
    // for a surrogate pair) in the font attr selects: ATTR_RUBY (0x0080) the
    // ruby fonts, ATTR_VERTFORM (0x2000) the vertical-form fonts in vertical
    // writing; with ATTR_TURNED (0x4000) in vertical writing, the advance of
    // the glyph turned on its side: its horizontal advance.
    virtual int GetFontWidth(std::u16string_view s, std::uint16_t attr) = 0;
    // Typeset lines: half-width Latin of body type measured (and drawn) in
    // the proportional face that goes with the body face. Fixed advances
    // ignore it.
    virtual void SetProportionalLatin(bool) {}
};

// Size in pixels of an emphasis mark beside a ruby band of rubyBand pixels.
constexpr int EmphasisMarkPixels(int rubyBand)
{
    return std::max(4, rubyBand * 3 / 4);
}

// Room a page gives the styles of a document across each display line. A
// display line is, across (downwards in horizontal writing, leftwards in
// vertical): the mark gap, the ruby band, the base band, the left band.
struct TStyleRoom {
    // For emphasis marks set outside right ruby; the marks set outside left
    // ruby of the display line before reach into it too.
    int markGap = 0;
    // For left ruby and glosses, and marks and side lines on the left
    // (below in horizontal writing, where side lines go by default): as wide
    // as the ruby band.
    int leftBand = 0;
};

// The room for the or-ed styles summary of a document. Typeset lines keep
// one pitch through the book: marks and side lines sit in the gap between
// the lines, and only a second row of small type on the left (glosses, left
// marks) widens it, by a ruby band and a little more, so that the glosses
// keep clear of the next display line's ruby.
constexpr TStyleRoom StyleRoom(TUnitStyle summary, bool vertical, int rubyBand, bool typeset)
{
    TStyleRoom room;
    const bool marks = unit_style::Mark(summary) != TEmphasisMark::None;
    const bool lines = unit_style::Line(summary) != TSideLine::None;
    if (typeset) {
        if ((summary & unit_style::kLeftSide) || (marks && (summary & unit_style::kMarkLeft)))
            room.leftBand = rubyBand + std::max(2, rubyBand / 4);
        return room;
    }
    if (marks)
        room.markGap = EmphasisMarkPixels(rubyBand) + 1;
    // A summary cannot tell whether a horizontal document also has lines on
    // the default side once one is above, so any line takes the band there.
    if ((summary & unit_style::kLeftSide) || (marks && (summary & unit_style::kMarkLeft)) ||
        (lines && (!vertical || (summary & unit_style::kLineLeft))))
        room.leftBand = rubyBand;
    return room;
}

// Heading type (unit_style::Heading: 1 大, 2 中, 3 小) is set this many
// percent of the body size; level 0 is body type.
constexpr int HeadingPercent(int level)
{
    return level == 1 ? 150 : level == 2 ? 125 : level == 3 ? 110 : 100;
}
// A body-type figure in pixels scaled to heading type of level, rounded.
constexpr int HeadingScaled(int pixels, int level)
{
    return (pixels * HeadingPercent(level) + 50) / 100;
}

// Percent of the body size of the type a unit's style sets it in: heading
// type, or a size step; small type beside or between the lines is not
// counted (100).
constexpr int TypePercent(TUnitStyle s)
{
    if (unit_style::Script(s) || unit_style::Inset(s))
        return 100;
    if (const int level = unit_style::Heading(s))
        return HeadingPercent(level);
    if (const int step = unit_style::SizeStep(s))
        return unit_style::SizePercent(step);
    return 100;
}

// What a reading session needs of the fonts beyond advances: the pitches of
// display lines for a writing direction, and the size the reader zooms.
class TPageMetrics : public TGlyphMetrics {
public:
    // Advance along the display line of s (base text) in the heading type of
    // level (1 大, 2 中, 3 小): larger than body type, in a gothic face.
    virtual int GetHeadingWidth(std::u16string_view s, std::uint16_t attr, int level) = 0;
    // Advance along the display line of s (base text) set at percent of the
    // body size (unit_style::SizePercent), in the body face.
    virtual int GetScaledWidth(std::u16string_view s, std::uint16_t attr, int percent)
    {
        return (GetFontWidth(s, attr) * percent + 50) / 100;
    }
    // Advance along the display line of s set as ruby beside a base at
    // percent of the body size: ruby half as big as its own base.
    virtual int GetScaledRubyWidth(std::u16string_view s, std::uint16_t attr, int percent)
    {
        return (GetFontWidth(s, static_cast<std::uint16_t>(attr | ATTR_RUBY)) * percent + 50) / 100;
    }
    // The ruby band beside type set at percent of the body size.
    virtual int GetScaledRubyPixels(int percent) const
    {
        return (GetRubyFeedPixels() * percent + 50) / 100;
    }
    // The base band across a display line for type set at percent of the
    // body size.
    virtual int GetScaledBasePixels(int percent) const
    {
        return (GetBasePixels(0) * percent + 50) / 100;
    }
    // The page's full-width cell along the line: the advance of "あ" in body
    // type. Indents and end alignment count in it.
    virtual int CellPixels() const = 0;
    // The base band across a display line for type of a heading level (0:
    // body type, the band every display line has).
    virtual int GetBasePixels(int level) const = 0;
    // Measures advances and pitches in the type view gives, for the writing
    // direction, from now on.
    virtual void Configure(const TViewSettings& view, bool vertical) = 0;
    // Makes room for the styles a document uses (its styles summary) from
    // now on, its lines typeset or not; with none, every figure is as for a
    // document without styles.
    virtual void SetDocumentStyles(TUnitStyle summary, bool typeset)
    {
        (void)summary;
        (void)typeset;
    }
    // Pixels from one display line to the next, every band included, and the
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
