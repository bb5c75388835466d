// How pages are set: the writing direction, the options every layout reads
// and the page area. The layout engine takes it as a whole.
#pragma once

struct TLayoutConfig {
    // Writing direction: lines run down the page, the first at its right.
    bool vertical = false;
    // Stretch every display line but a logical line's last to the line length.
    bool justify = true;
    // Kinsoku for characters other than single-byte Latin, and for
    // single-byte Latin characters.
    bool prohibit = true;
    bool prohibitLatin = true;
    // Vertical writing only. Half-width Latin letters, digits and their
    // punctuation turned on their side (ATTR_TURNED) instead of upright cells.
    bool rotateLatin = false;
    // Vertical writing only. A run of exactly two half-width digits among
    // Japanese text set as 縦中横. Only the full notation sets it: the
    // session clears it in the as-written mode, whatever the option.
    bool autoTateChuYoko = false;
    // The full notation: a run of two or more dashes is drawn as one rule.
    bool joinDashRuns = false;
    // The paint area's client size, in pixels.
    int pageWidth = 0;
    int pageHeight = 0;

    // The line length every layout is made for: the area along the line.
    int LineLength() const { return vertical ? pageHeight : pageWidth; }
    // The page's extent across its display lines.
    int PageExtent() const { return vertical ? pageWidth : pageHeight; }

    friend bool operator==(const TLayoutConfig&, const TLayoutConfig&) = default;
};
