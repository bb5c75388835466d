// The four display fonts, glyph measuring in them, the line pitches and the
// emphasis-dot pen.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPen>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "layout/glyph_metrics.h"
#include "render/vertical_forms.h"

// Which font a surface holds: the four the settings make, heading type of
// the three levels upright and in columns, and body type at other sizes.
enum TFontMode : std::uint8_t {
    FONT_NORMAL = 0,    // body type
    FONT_RUBY = 1,      // ruby type
    FONT_ANORMAL = 2,   // their vertical-form variants
    FONT_ARUBY = 3,     //
    FONT_HEADING1 = 4,  // 大見出し, and 5, 6 for 中 and 小
    FONT_AHEADING1 = 7, // their vertical-form variants, and 8, 9
    // Body type at another percent of the body size, in pairs: upright (even)
    // and its vertical-form variant (odd), one pair for each percent asked
    // for since the fonts were last made (TFontSet::ScaledMode).
    FONT_SCALED = 10,
};
// The fixed modes, and every mode with the scaled pairs.
inline constexpr int kFontModeCount = 10;
inline constexpr int kMaxScaledSizes = 24;
inline constexpr int kFontModeLimit = FONT_SCALED + 2 * kMaxScaledSizes;

// Orientation, in tenths of a degree, of a vertical-form font.
inline constexpr int VERTICAL_ORIENTATION = 2700;

// What a font is asked for. A vertical-form variant has "@" before the face
// and VERTICAL_ORIENTATION; it is drawn with the same face and our own
// vertical forms (TVerticalForms).
struct TFontDesc {
    QString Name;
    int Size = 16; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    std::uint32_t Color = 0; // 0x00BBGGRR, or 0xFF0000nn for system colour nn
    int Orientation = 0;     // tenths of a degree

    bool IsVertical() const { return Orientation == VERTICAL_ORIENTATION; }
    friend bool operator==(const TFontDesc&, const TFontDesc&) = default;
};

// The main font the type of view asks for, in its text colour.
TFontDesc FontDescOf(const TViewSettings& view);

// A colour value as the settings keep it: 0x00BBGGRR, or a system colour
// index with 0xFF in the high byte, taken from the application palette.
QColor ColorFromTColor(std::uint32_t color);

// The faces the settings name by default do not exist here; the IPA faces
// stand in for them (fontconfig alone would pick a Latin face). Call once,
// after the application object exists.
void InstallFontSubstitutions();

class TFontSet final : public TPageMetrics {
public:
    // dpi turns points into pixels; 0 takes the primary screen's logical
    // resolution, or 96 without a screen. Needs a QGuiApplication. The fonts
    // start as the platform's default font; pitches stay 0 and there is no
    // pen until the first Configure.
    explicit TFontSet(int dpi = 0);
    ~TFontSet() override;
    TFontSet(const TFontSet&) = delete;
    TFontSet& operator=(const TFontSet&) = delete;

    // TPageMetrics: the fonts, the emphasis pen and the pitches for the type
    // view gives and the writing direction. The fonts are made anew only when
    // the type changed (TViewSettings::SameType); the pitches always.
    void Configure(const TViewSettings& view, bool vertical) override;
    // The ruby size in percent of the main size, as the fonts were made for.
    int RubyRatio() const { return rubyRatio_; }
    // Counts the times the fonts were made anew: what was drawn or cached
    // with older fonts is stale.
    int Generation() const { return generation_; }
    // Turns fnt, in place, into its vertical-form variant.
    static void AMakeFont(TFontDesc& fnt);

    // Advance along the line of s in the font attr selects, plus 1: the width
    // of "s" in horizontal writing, the font's cell height in vertical writing
    // (a turned glyph, ATTR_TURNED: its width, as in horizontal writing).
    int GetFontWidth(std::u16string_view s, std::uint16_t attr) override;
    // Half-width Latin of body type in the proportional face of the body
    // face (IPAPMincho for IPAMincho): measured here, drawn so by the
    // renderer (UsesLatinFace, LatinFont).
    void SetProportionalLatin(bool on) override;
    bool UsesLatinFace(TFontMode mode, std::u16string_view s) const
    {
        return proportionalLatin_ && mode == FONT_NORMAL && s.size() == 1 && s[0] >= 0x20 &&
               s[0] < 0x250 && s[0] != 0xA0 && (s[0] < 0x7F || s[0] > 0x9F);
    }
    const QFont& LatinFont() const;
    // Width across the column given to an upright glyph in vertical writing:
    // a narrow glyph is widened so that it ends up centred in the column.
    int GetConvWidth(std::u16string_view s, std::uint16_t attr);
    void SetDocumentStyles(TUnitStyle summary, bool typeset) override
    {
        styles_ = summary;
        typeset_ = typeset;
    }
    int GetRubyFeedPixels() const override { return rubyPitch_; }
    int GetFeedPixels() const override
    {
        const TStyleRoom room = Room();
        return basePitch_ + rubyPitch_ + room.markGap + room.leftBand;
    }
    // The base band and the ruby band across a display line of body type.
    int BasePitch() const { return basePitch_; }
    int RubyPitch() const { return rubyPitch_; }
    // The room the document's styles take across each display line.
    TStyleRoom Room() const { return StyleRoom(styles_, vertical_, rubyPitch_, typeset_); }
    // The pen of emphasis dots (none before the first Configure), and how
    // far they stand out from the glyph beyond the usual gap.
    const std::optional<QPen>& EmphasisPen() const { return emphasisPen_; }
    int EmphasisOffset() const { return emphasisOffset_; }

    // TPageMetrics: heading type, type at other sizes, the full-width cell,
    // the base band.
    int GetHeadingWidth(std::u16string_view s, std::uint16_t attr, int level) override;
    int GetScaledWidth(std::u16string_view s, std::uint16_t attr, int percent) override;
    int GetScaledBasePixels(int percent) const override;
    int GetScaledRubyWidth(std::u16string_view s, std::uint16_t attr, int percent) override;
    int GetScaledRubyPixels(int percent) const override;
    int CellPixels() const override { return cellPixels_; }
    int GetBasePixels(int level) const override;

    // The font a cell is measured and drawn in; base text of a heading
    // level (1-3, unit_style::Heading) in heading type. A turned glyph
    // (ATTR_TURNED) takes the upright font.
    static TFontMode SelectFontMode(std::uint16_t attr, bool vertical)
    {
        const bool ruby = (attr & ATTR_RUBY) != 0;
        if (vertical && (attr & ATTR_VERTFORM) && !(attr & ATTR_TURNED))
            return ruby ? FONT_ARUBY : FONT_ANORMAL;
        return ruby ? FONT_RUBY : FONT_NORMAL;
    }
    static TFontMode SelectFontMode(std::uint16_t attr, bool vertical, int heading);
    // The font of a cell with the unit style style: as SelectFontMode, and
    // base text of another size step (unit_style::SizeStep) in scaled type.
    TFontMode FontModeOf(std::uint16_t attr, TUnitStyle style) const;
    // Body type at percent of the body size: FONT_NORMAL or FONT_ANORMAL
    // (mode) made larger or smaller, realised when first used. Percents are
    // clamped to 10-1000; past kMaxScaledSizes different ones the nearest
    // taken stands in.
    TFontMode ScaledMode(TFontMode mode, int percent) const;
    // Ruby (attr) beside a base at percent of the body size: the body face at
    // the ruby ratio of that size.
    TFontMode ScaledRubyMode(std::uint16_t attr, int percent) const;
    // Percent of the body size of ruby beside type at percent of it.
    int RubyPercent(int percent) const;
    // The upright font of a mode, and its vertical-form variant.
    static TFontMode UprightMode(TFontMode mode);
    static TFontMode ColumnMode(TFontMode mode);
    // GetConvWidth for a cell drawn in the font of mode.
    int ConvWidthIn(TFontMode mode, std::u16string_view s);
    // The face heading type is set in: a gothic face when one is installed.
    static const QString& HeadingFace();
    // GetConvWidth from the width W of "あ" and the width w of the glyph.
    static int ConvWidth(int W, int w);

    bool IsVertical() const { return vertical_; }
    int Dpi() const { return dpi_; }
    // Em height in pixels of a size in points, and the size back from it.
    int PixelHeight(int size) const;
    int PointSize(int pixels) const;

    // Realised fonts, for drawing. A vertical-form mode gives the upright
    // Qt font of the same face; its glyphs come from VerticalGlyph.
    const TFontDesc& Desc(TFontMode mode) const;
    const QFont& QtFont(TFontMode mode) const { return Realised(mode).Font; }
    const QFontMetrics& Metrics(TFontMode mode) const { return Realised(mode).Metrics; }
    // Extent of s in the font of mode, in the string's own frame: width is the
    // advance along the string, height the font's cell height.
    int TextWidth(TFontMode mode, std::u16string_view s)
    {
        if (s.size() == 1) {
            const std::vector<std::int16_t>& widths = widths_[mode];
            if (!widths.empty()) {
                const int w = widths[s[0]];
                if (w >= 0)
                    return w;
            }
        }
        return MeasureWidth(mode, s);
    }
    int TextHeight(TFontMode mode) const { return Realised(mode).CellHeight; }
    // How the character s is set in a column in the vertical-form font of
    // mode (FONT_NORMAL and FONT_RUBY stand for their vertical variants).
    TVertGlyph VerticalGlyph(TFontMode mode, std::u16string_view s);
    // The face VerticalGlyph's glyph indices belong to, for QGlyphRun.
    const QRawFont& VerticalRawFont(TFontMode mode);

private:
    struct TRealisedFont {
        explicit TRealisedFont(const QFont& font);
        QFont Font;
        QFontMetrics Metrics;
        QFontMetricsF ExactMetrics; // unrounded advances
        int CellHeight;
        std::unordered_map<char32_t, int> PairWidths;
        std::unique_ptr<TVerticalForms> Forms; // made on first use
        std::unordered_map<char32_t, TVertGlyph> Glyphs;
    };

    // The font of desc at pixels (0: at its size in points).
    QFont RealiseFont(const TFontDesc& desc, int pixels = 0) const;
    void RealiseAll();
    // The realised font of a mode; heading and scaled type are realised when
    // first used.
    TRealisedFont& Realised(TFontMode mode) const
    {
        const std::unique_ptr<TRealisedFont>& font = realised_[mode];
        return font ? *font : RealiseLazily(mode);
    }
    TRealisedFont& RealiseLazily(TFontMode mode) const;
    // Em height in pixels of body type at percent of the body size.
    int ScaledPixels(int percent) const;
    // GetFontWidth in the font of mode.
    int AdvanceIn(TFontMode mode, std::u16string_view s, std::uint16_t attr);
    // Makes the four fonts, the pen and the heading fonts from the type of
    // view, and measures the pitches.
    void MakeFonts(const TViewSettings& view);
    // Measures the pitches for the current fonts and the writing direction.
    void RefreshFontPitch(bool vertical);
    // The heading fonts' descriptions, from the main font.
    void MakeHeadingFonts();
    int MeasureWidth(TFontMode mode, std::u16string_view s);
    int MeasureUncached(TFontMode mode, std::u16string_view s);
    TRealisedFont& VerticalFont(TFontMode mode);

    // The four fonts: body and ruby type, upright and their vertical-form
    // variants.
    TFontDesc mainFont_;
    TFontDesc rubyFont_;
    TFontDesc columnMainFont_;
    TFontDesc columnRubyFont_;
    std::int32_t basePitch_ = 0;
    std::int32_t rubyPitch_ = 0;
    std::optional<QPen> emphasisPen_;
    std::int32_t emphasisOffset_ = 0;
    // The view the fonts were made from; none before the first Configure.
    std::optional<TViewSettings> type_;
    int generation_ = 0;

    int dpi_;
    int rubyRatio_ = 50;
    bool vertical_ = false;
    TUnitStyle styles_ = 0; // the document's styles summary
    bool typeset_ = false;  // its lines typeset: one pitch, marks in the gap
    int cellPixels_ = 0;    // the advance of "あ" in body type
    // The heading fonts (FONT_HEADING1 onwards) and the base band of each
    // heading level across the line (0: not measured yet).
    std::array<TFontDesc, kFontModeCount - FONT_HEADING1> headingDesc_;
    mutable std::array<int, 4> headingPitch_{};
    // The percent of each scaled pair in use, and its base band (0: not
    // measured yet); the pairs are given out in the order percents are
    // asked for.
    struct TScaledSize {
        int percent = 0;
        int pitch = 0;
        TFontDesc upright; // the main font at the size, and its vertical-form variant
        TFontDesc column;
    };
    mutable std::vector<TScaledSize> scaled_;
    TScaledSize& ScaledSizeOf(TFontMode mode) const { return scaled_[(mode - FONT_SCALED) / 2]; }
    mutable std::array<std::unique_ptr<TRealisedFont>, kFontModeLimit> realised_;
    bool proportionalLatin_ = false;
    mutable std::unique_ptr<TRealisedFont> latin_; // made on first use
    // Width of each BMP unit per mode, filled on first use; -1 = not measured.
    std::array<std::vector<std::int16_t>, kFontModeLimit> widths_;
};
