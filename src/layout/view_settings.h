// How the page is shown beyond its layout: the body face and size, the ruby
// size, the colours and the margin. The reading session owns the value and
// changes it; the fonts measure and the renderer draws by it, and the
// dialogs hand back a changed copy.
#pragma once

#include <cstdint>
#include <string>

struct TViewSettings {
    // The body size the zoom moves within, in points.
    static constexpr int kMinSize = 8;
    static constexpr int kMaxSize = 65;
    // The ruby size, in percent of the body size, the reader offers.
    static constexpr int kMinRubyRatio = 0;
    static constexpr int kMaxRubyRatio = 100;

    std::u16string face = u"ＭＳ 明朝";
    int size = 16;      // body type in points, as zoomed
    int resetSize = 16; // the size the settings give, which the zoom returns to
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int rubyRatio = 50; // percent of the body size
    // 0x00BBGGRR, or a system colour index with 0xFF in the high byte.
    std::uint32_t textColour = 0;
    std::uint32_t pageColour = 0x00FFFFFF;
    // The page margin in pixels at scale 1; -1 for half the em of resetSize.
    int margin = -1;

    // The type the fonts are made of: face, size, style, ruby size and text
    // colour (the pen of the emphasis dots takes it).
    bool SameType(const TViewSettings& o) const
    {
        return face == o.face && size == o.size && bold == o.bold && italic == o.italic &&
               underline == o.underline && strikeOut == o.strikeOut && rubyRatio == o.rubyRatio &&
               textColour == o.textColour;
    }
    bool operator==(const TViewSettings&) const = default;
};
