// Fixed glyph advances, for tests and for checking layouts from outside:
// horizontal writing — base 9 for a half-width character and 17 otherwise,
// ruby 5 and 9; vertical writing — base 23, ruby 12, and a glyph turned on
// its side (ATTR_TURNED) 9 for a half-width character and 17 otherwise. Type
// set at a percent of the body size scales the advance and the base band
// (rounded). Single characters can be given other advances (upright). Display lines are 24 pixels
// apart (ruby band 8) in horizontal writing and 26 (ruby band 9) in vertical writing, whatever the
// font size, which is only kept; a document's styles add their room (StyleRoom) to that. The base
// band is the feed less the ruby band (16 and 17); heading type scales advances and the base band
// by HeadingPercent.
#pragma once

#include <map>
#include <string>

#include "layout/glyph_metrics.h"

class TTestMetrics final : public TPageMetrics {
public:
    explicit TTestMetrics(bool vertical = false) : vertical_(vertical) {}

    void SetVertical(bool vertical) { vertical_ = vertical; }
    // Gives the character c (as base text, or as ruby) its own advance.
    void SetAdvance(std::u16string c, bool ruby, int advance)
    {
        (ruby ? ruby_ : base_)[std::move(c)] = advance;
    }

    int GetFontWidth(std::u16string_view s, std::uint16_t attr) override;
    // Takes the direction; the size is only kept.
    void Configure(const TViewSettings& view, bool vertical) override
    {
        vertical_ = vertical;
        size_ = view.size;
    }
    int FontSize() const { return size_; }
    void SetDocumentStyles(TUnitStyle summary, bool typeset) override
    {
        summary_ = summary;
        typeset_ = typeset;
    }
    int GetFeedPixels() const override
    {
        const TStyleRoom room = StyleRoom(summary_, vertical_, GetRubyFeedPixels(), typeset_);
        return (vertical_ ? 26 : 24) + room.markGap + room.leftBand;
    }
    int GetRubyFeedPixels() const override { return vertical_ ? 9 : 8; }
    int GetHeadingWidth(std::u16string_view s, std::uint16_t attr, int level) override
    {
        return HeadingScaled(GetFontWidth(s, attr), level);
    }
    int CellPixels() const override;
    int GetBasePixels(int level) const override
    {
        return HeadingScaled(vertical_ ? 17 : 16, level);
    }

    // One UTF-16 unit up to U+00FF or in U+FF61-U+FF9F; a pair never is.
    static bool IsHalfWidth(std::u16string_view s);

private:
    int Advance(std::u16string_view s, bool ruby) const;

    bool vertical_;
    int size_ = 16;
    TUnitStyle summary_ = 0;
    bool typeset_ = false;
    std::map<std::u16string, int, std::less<>> base_;
    std::map<std::u16string, int, std::less<>> ruby_;
};
