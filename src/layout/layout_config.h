// How pages are set: the writing direction, the options every layout reads
// and the page area. The layout engine takes it as a whole.
#pragma once

#include <cstdint>

// How half-width Latin stands in vertical writing in the full notation:
// words turned and single letters and acronyms upright, all turned, or all
// upright. The values are the ones the settings file keeps.
enum class TLatinOrientation : std::uint8_t { Auto = 0, Turned = 1, Upright = 2 };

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
    // Typeset lines take latinOrientation instead.
    bool rotateLatin = false;
    TLatinOrientation latinOrientation = TLatinOrientation::Auto;
    // Vertical writing only. A run of exactly two half-width digits among
    // Japanese text set as 縦中横. Only the full notation sets it: the
    // session clears it in the as-written mode, whatever the option.
    bool autoTateChuYoko = false;
    // The full notation: a run of two or more dashes is drawn as one rule.
    bool joinDashRuns = false;
    // The full notation: lines set as a typesetter sets them. Leaders and
    // dashes (……, ‥‥, ――) never split; half-width Latin stands as
    // latinOrientation says.
    bool typeset = false;
    // Typeset lines: a 、。，． that would start a line hangs past the end of
    // the one before (ぶら下げ).
    bool hangPunctuation = true;
    // The paint area's client size, in pixels.
    int pageWidth = 0;
    int pageHeight = 0;

    // The line length every layout is made for: the area along the line.
    int LineLength() const { return vertical ? pageHeight : pageWidth; }
    // The page's extent across its display lines.
    int PageExtent() const { return vertical ? pageWidth : pageHeight; }

    friend bool operator==(const TLayoutConfig&, const TLayoutConfig&) = default;
};
