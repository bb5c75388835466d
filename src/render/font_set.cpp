#include "render/font_set.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QRawFont>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <limits>

#include "layout/cell.h"
#include "platform/utf.h"
#include "render/qt_text.h"

namespace {

constexpr int DEFAULT_DPI = 96;
constexpr int MIN_RUBY_SIZE = 8;
// Faces that cannot set Japanese text are replaced by this one.
const QString JAPANESE_FALLBACK_FACE = QStringLiteral("IPAMincho");
// Gothic faces for heading type, the first one installed taken.
const char16_t* const HEADING_FACES[] = {u"IPAGothic",    u"IPAexGothic", u"Noto Sans CJK JP",
                                         u"Noto Sans JP", u"VL Gothic",   u"TakaoGothic"};

// The code point of a one-character string; nullopt for anything else.
std::optional<char32_t> SingleCodePoint(std::u16string_view s)
{
    if (s.size() == 1)
        return s[0];
    if (s.size() == 2 && CodePointLength(s, 0) == 2)
        return CombineSurrogates(s[0], s[1]);
    return std::nullopt;
}

// A cell set with a vertical-form glyph down a column: not a turned one.
int ScreenDpi()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const int dpi = static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
        if (dpi > 0)
            return dpi;
    }
    return DEFAULT_DPI;
}

} // namespace

QColor ColorFromTColor(std::uint32_t color)
{
    if ((color >> 24) != 0xFF)
        return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
    // The system colours by their index, mapped to the nearest palette role.
    QPalette::ColorGroup group = QPalette::Active;
    QPalette::ColorRole role = QPalette::WindowText;
    switch (color & 0xFFFFFF) {
    case 1:  // desktop
    case 12: // application workspace
        role = QPalette::Dark;
        break;
    case 0:  // scroll bar
    case 3:  // inactive caption
    case 16: // button shadow
    case 28: // inactive caption gradient
        role = QPalette::Mid;
        break;
    case 2:  // active caption
    case 13: // highlight
    case 27: // active caption gradient
    case 29: // menu highlight
        role = QPalette::Highlight;
        break;
    case 9:  // caption text
    case 14: // highlighted text
        role = QPalette::HighlightedText;
        break;
    case 4:  // menu
    case 10: // active border
    case 11: // inactive border
    case 30: // menu bar
        role = QPalette::Window;
        break;
    case 5: // window
        role = QPalette::Base;
        break;
    case 15: // button face
        role = QPalette::Button;
        break;
    case 18: // button text
        role = QPalette::ButtonText;
        break;
    case 17: // grey text
    case 19: // inactive caption text
        group = QPalette::Disabled;
        role = QPalette::Text;
        break;
    case 20: // button highlight
        role = QPalette::Light;
        break;
    case 21: // 3-D dark shadow
        role = QPalette::Shadow;
        break;
    case 22: // 3-D light
        role = QPalette::Midlight;
        break;
    case 23: // tooltip text
        role = QPalette::ToolTipText;
        break;
    case 24: // tooltip background
        role = QPalette::ToolTipBase;
        break;
    case 26: // hot-tracked item
        role = QPalette::Link;
        break;
    default: // 6 window frame, 7 menu text, 8 window text, unknown indices
        break;
    }
    return QGuiApplication::palette().color(group, role);
}

TFontSet::TRealisedFont::TRealisedFont(const QFont& font)
    : Font(font), Metrics(font), ExactMetrics(font),
      CellHeight(Metrics.ascent() + Metrics.descent())
{
}

TFontSet::TFontSet(int dpi) : dpi_(dpi > 0 ? dpi : ScreenDpi())
{
    const QFont platform = QGuiApplication::font();
    mainFont_.Name = platform.family();
    mainFont_.Size =
        platform.pointSize() > 0 ? platform.pointSize() : PointSize(platform.pixelSize());
    rubyFont_ = mainFont_;
    columnMainFont_ = mainFont_;
    AMakeFont(columnMainFont_);
    columnRubyFont_ = rubyFont_;
    AMakeFont(columnRubyFont_);
    MakeHeadingFonts();
    RealiseAll();
}

TFontSet::~TFontSet() = default;

int TFontSet::PixelHeight(int size) const
{
    return static_cast<int>(std::lround(static_cast<double>(size) * dpi_ / 72.0));
}

int TFontSet::PointSize(int pixels) const
{
    return static_cast<int>(std::lround(static_cast<double>(pixels) * 72.0 / dpi_));
}

void TFontSet::AMakeFont(TFontDesc& fnt)
{
    fnt.Name = QStringLiteral("@") + fnt.Name;
    fnt.Orientation = VERTICAL_ORIENTATION;
}

TFontDesc FontDescOf(const TViewSettings& view)
{
    TFontDesc desc;
    desc.Name = QString::fromStdU16String(view.face);
    desc.Size = view.size;
    desc.Bold = view.bold;
    desc.Italic = view.italic;
    desc.Underline = view.underline;
    desc.StrikeOut = view.strikeOut;
    desc.Color = view.textColour;
    return desc;
}

void TFontSet::Configure(const TViewSettings& view, bool vertical)
{
    vertical_ = vertical;
    if (!type_ || !type_->SameType(view))
        MakeFonts(view);
    RefreshFontPitch(vertical);
}

void TFontSet::MakeFonts(const TViewSettings& view)
{
    type_ = view;
    ++generation_;
    latin_.reset();
    rubyRatio_ = view.rubyRatio;
    mainFont_ = FontDescOf(view);
    rubyFont_ = mainFont_;
    // 64 bits: a size or ratio from a hand-edited settings file may be huge.
    const std::int64_t rubySize = std::int64_t{mainFont_.Size} * view.rubyRatio / 100;
    rubyFont_.Size = static_cast<int>(
        std::clamp<std::int64_t>(rubySize, MIN_RUBY_SIZE, std::numeric_limits<int>::max()));
    columnMainFont_ = mainFont_;
    AMakeFont(columnMainFont_);
    columnRubyFont_ = rubyFont_;
    AMakeFont(columnRubyFont_);
    MakeHeadingFonts();

    RealiseAll();

    int width = 4;
    emphasisOffset_ = 0;
    if (mainFont_.Size >= 20) {
        const int q = mainFont_.Size / 20;
        width = q * 2 + 4;
        emphasisOffset_ = q * 4;
    }
    emphasisPen_ =
        QPen(ColorFromTColor(view.textColour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void TFontSet::RefreshFontPitch(bool vertical)
{
    vertical_ = vertical;
    // Columns are as wide as an upright "あ"; lines as high as the font's cell.
    if (vertical) {
        basePitch_ = TextWidth(FONT_NORMAL, u"あ") + 1;
        rubyPitch_ = TextWidth(FONT_RUBY, u"あ") + 1;
        cellPixels_ = TextHeight(FONT_NORMAL) + 1;
    } else {
        basePitch_ = TextHeight(FONT_NORMAL) + 1;
        rubyPitch_ = TextHeight(FONT_RUBY) + 1;
        cellPixels_ = TextWidth(FONT_NORMAL, u"あ") + 1;
    }
    headingPitch_.fill(0);
    for (TScaledSize& size : scaled_)
        size.pitch = 0;
}

TFontMode TFontSet::SelectFontMode(std::uint16_t attr, bool vertical, int heading)
{
    if (heading < 1 || heading > 3 || (attr & ATTR_RUBY))
        return SelectFontMode(attr, vertical);
    const bool column = vertical && (attr & ATTR_VERTFORM) && !(attr & ATTR_TURNED);
    return static_cast<TFontMode>((column ? FONT_AHEADING1 : FONT_HEADING1) + heading - 1);
}

TFontMode TFontSet::FontModeOf(std::uint16_t attr, TUnitStyle style) const
{
    const TFontMode mode = SelectFontMode(attr, vertical_, unit_style::Heading(style));
    if (attr & ATTR_RUBY) {
        const int percent = TypePercent(style);
        return percent == 100 ? mode : ScaledRubyMode(attr, percent);
    }
    if (mode > FONT_ARUBY)
        return mode;
    const int step = unit_style::SizeStep(style);
    return step ? ScaledMode(mode, unit_style::SizePercent(step)) : mode;
}

TFontMode TFontSet::ScaledMode(TFontMode mode, int percent) const
{
    percent = std::clamp(percent, 10, 1000);
    if (percent == 100)
        return mode;
    const int column = ColumnMode(mode) == mode ? 1 : 0;
    std::size_t slot = 0;
    while (slot < scaled_.size() && scaled_[slot].percent != percent)
        ++slot;
    if (slot == scaled_.size()) {
        if (scaled_.size() < kMaxScaledSizes) {
            TScaledSize& size = scaled_.emplace_back();
            size.percent = percent;
            size.upright = mainFont_;
            size.upright.Size = std::max(1, PointSize(ScaledPixels(percent)));
            size.column = size.upright;
            AMakeFont(size.column);
        } else {
            slot = 0;
            for (std::size_t k = 1; k < scaled_.size(); ++k)
                if (std::abs(scaled_[k].percent - percent) <
                    std::abs(scaled_[slot].percent - percent))
                    slot = k;
        }
    }
    return static_cast<TFontMode>(FONT_SCALED + 2 * slot + column);
}

int TFontSet::ScaledPixels(int percent) const
{
    // The body's pixel size scaled, not its size in points rounded.
    return std::max(1, (PixelHeight(mainFont_.Size) * percent + 50) / 100);
}

TFontMode TFontSet::UprightMode(TFontMode mode)
{
    switch (mode) {
    case FONT_ANORMAL:
        return FONT_NORMAL;
    case FONT_ARUBY:
        return FONT_RUBY;
    default:
        if (mode >= FONT_SCALED)
            return static_cast<TFontMode>(mode & ~1);
        return mode >= FONT_AHEADING1 ? static_cast<TFontMode>(mode - 3) : mode;
    }
}

TFontMode TFontSet::ColumnMode(TFontMode mode)
{
    switch (mode) {
    case FONT_NORMAL:
        return FONT_ANORMAL;
    case FONT_RUBY:
        return FONT_ARUBY;
    default:
        if (mode >= FONT_SCALED)
            return static_cast<TFontMode>(mode | 1);
        return mode >= FONT_HEADING1 && mode < FONT_AHEADING1 ? static_cast<TFontMode>(mode + 3)
                                                              : mode;
    }
}

const QString& TFontSet::HeadingFace()
{
    static const QString face = [] {
        for (const char16_t* name : HEADING_FACES) {
            const QString family = QString::fromUtf16(name);
            if (QFontDatabase::hasFamily(family))
                return family;
        }
        return QString();
    }();
    return face;
}

void TFontSet::MakeHeadingFonts()
{
    const QString& gothic = HeadingFace();
    for (int level = 1; level <= 3; ++level) {
        TFontDesc d = mainFont_;
        // Without a gothic face, heading type is the body face in bold.
        if (gothic.isEmpty())
            d.Bold = true;
        else
            d.Name = gothic;
        d.Size = HeadingScaled(mainFont_.Size, level);
        headingDesc_[level - 1] = d;
        AMakeFont(d);
        headingDesc_[FONT_AHEADING1 - FONT_HEADING1 + level - 1] = d;
    }
}

int TFontSet::GetHeadingWidth(std::u16string_view s, std::uint16_t attr, int level)
{
    const TFontMode mode = SelectFontMode(attr, vertical_, level);
    return AdvanceIn(mode, s, attr);
}

int TFontSet::RubyPercent(int percent) const
{
    return static_cast<int>(std::int64_t{std::clamp(percent, 10, 1000)} * rubyRatio_ / 100);
}

TFontMode TFontSet::ScaledRubyMode(std::uint16_t attr, int percent) const
{
    const auto body = static_cast<std::uint16_t>(attr & ~ATTR_RUBY);
    return ScaledMode(SelectFontMode(body, vertical_), RubyPercent(percent));
}

int TFontSet::GetScaledRubyWidth(std::u16string_view s, std::uint16_t attr, int percent)
{
    if (percent == 100)
        return GetFontWidth(s, attr);
    return AdvanceIn(ScaledRubyMode(attr, percent), s, attr);
}

int TFontSet::GetScaledRubyPixels(int percent) const
{
    if (percent == 100)
        return rubyPitch_;
    return GetScaledBasePixels(RubyPercent(percent));
}

int TFontSet::GetScaledWidth(std::u16string_view s, std::uint16_t attr, int percent)
{
    if ((attr & ATTR_RUBY) || std::clamp(percent, 10, 1000) == 100)
        return GetFontWidth(s, attr);
    const TFontMode mode = ScaledMode(SelectFontMode(attr, vertical_), percent);
    return AdvanceIn(mode, s, attr);
}

int TFontSet::AdvanceIn(TFontMode mode, std::u16string_view s, std::uint16_t attr)
{
    // Along a column every glyph takes the font's cell height, but a turned
    // one its width, as along a horizontal line.
    if (vertical_ && !(attr & ATTR_TURNED))
        return TextHeight(mode) + 1;
    return TextWidth(mode, s) + 1;
}

int TFontSet::GetScaledBasePixels(int percent) const
{
    const TFontMode mode = ScaledMode(FONT_NORMAL, percent);
    if (mode == FONT_NORMAL)
        return basePitch_;
    int& pitch = ScaledSizeOf(mode).pitch;
    if (!pitch)
        pitch =
            vertical_ ? Metrics(mode).horizontalAdvance(QChar(u'あ')) + 1 : TextHeight(mode) + 1;
    return pitch;
}

int TFontSet::GetBasePixels(int level) const
{
    if (level < 1 || level > 3)
        return basePitch_;
    int& pitch = headingPitch_[level];
    if (!pitch) {
        const TFontMode mode = static_cast<TFontMode>(FONT_HEADING1 + level - 1);
        pitch =
            vertical_ ? Metrics(mode).horizontalAdvance(QChar(u'あ')) + 1 : TextHeight(mode) + 1;
    }
    return pitch;
}

int TFontSet::GetFontWidth(std::u16string_view s, std::uint16_t attr)
{
    // Realised fonts are kept side by side, so taking another one is only
    // this mode switch.
    const TFontMode mode = SelectFontMode(attr, vertical_);
    if (vertical_ && !(attr & ATTR_TURNED))
        return realised_[mode]->CellHeight + 1; // body and ruby fonts always exist
    return TextWidth(mode, s) + 1;
}

int TFontSet::ConvWidth(int W, int w)
{
    const int h = W / 2;
    return h < w ? w : w + h / 2;
}

int TFontSet::GetConvWidth(std::u16string_view s, std::uint16_t attr)
{
    return ConvWidthIn(SelectFontMode(attr, vertical_), s);
}

int TFontSet::ConvWidthIn(TFontMode mode, std::u16string_view s)
{
    const int W = TextWidth(mode, u"あ");
    const int w = TextWidth(mode, s);
    // Widths are whole pixels: in an em of an odd number of pixels a glyph of
    // exactly half an em (a Latin letter or digit of a Japanese face) rounds to
    // half a pixel over the half. It is still narrow, and is centred as one.
    if (2 * w == W + 1) {
        const QFontMetricsF& exact = Realised(mode).ExactMetrics;
        if (2 * exact.horizontalAdvance(QStringOf(s)) <= exact.horizontalAdvance(QChar(u'あ')))
            return w + (W / 2) / 2;
    }
    return ConvWidth(W, w);
}

const TFontDesc& TFontSet::Desc(TFontMode mode) const
{
    switch (mode) {
    case FONT_RUBY:
        return rubyFont_;
    case FONT_ANORMAL:
        return columnMainFont_;
    case FONT_ARUBY:
        return columnRubyFont_;
    case FONT_NORMAL:
        break;
    default:
        if (mode >= FONT_SCALED) {
            const TScaledSize& size = ScaledSizeOf(mode);
            return mode == UprightMode(mode) ? size.upright : size.column;
        }
        return headingDesc_[mode - FONT_HEADING1];
    }
    return mainFont_;
}

QFont TFontSet::RealiseFont(const TFontDesc& desc, int pixels) const
{
    QString face = desc.Name;
    if (face.startsWith(u'@'))
        face.remove(0, 1);
    QFont font(face);
    font.setPixelSize(std::max(1, pixels > 0 ? pixels : PixelHeight(desc.Size)));
    font.setBold(desc.Bold);
    font.setItalic(desc.Italic);
    font.setUnderline(desc.Underline);
    font.setStrikeOut(desc.StrikeOut);
    // Advances straight from the face's metrics: the same layout whatever the
    // desktop's hinting, and several times faster to measure than hinted ones.
    font.setHintingPreference(QFont::PreferNoHinting);
    // A face the system lacks resolves to some Latin face; the text would then
    // be measured and drawn in whatever fallback each glyph finds.
    if (!QRawFont::fromFont(font).supportsCharacter(QChar(u'あ')))
        font.setFamily(JAPANESE_FALLBACK_FACE);
    return font;
}

void TFontSet::RealiseAll()
{
    // Scaled type is given out afresh for the new body size.
    scaled_.clear();
    for (int mode = 0; mode < kFontModeLimit; ++mode) {
        realised_[mode].reset();
        if (mode <= FONT_ARUBY)
            realised_[mode] =
                std::make_unique<TRealisedFont>(RealiseFont(Desc(static_cast<TFontMode>(mode))));
        widths_[mode].clear();
    }
    headingPitch_.fill(0);
}

TFontSet::TRealisedFont& TFontSet::RealiseLazily(TFontMode mode) const
{
    // The body's pixel size scaled, not its size in points rounded.
    int pixels = 0;
    if (mode >= FONT_SCALED) {
        pixels = ScaledPixels(ScaledSizeOf(mode).percent);
    } else {
        const int level = UprightMode(mode) - FONT_HEADING1 + 1;
        pixels = HeadingScaled(PixelHeight(mainFont_.Size), level);
    }
    realised_[mode] = std::make_unique<TRealisedFont>(RealiseFont(Desc(mode), pixels));
    return *realised_[mode];
}

int TFontSet::MeasureWidth(TFontMode mode, std::u16string_view s)
{
    if (s.size() == 1) {
        std::vector<std::int16_t>& widths = widths_[mode];
        if (widths.empty())
            widths.assign(0x10000, -1);
        const int w = std::clamp(MeasureUncached(mode, s), 0, 0x7FFF);
        widths[s[0]] = static_cast<std::int16_t>(w);
        return w;
    }
    if (const auto cp = SingleCodePoint(s)) {
        auto& pairs = Realised(mode).PairWidths;
        if (const auto it = pairs.find(*cp); it != pairs.end())
            return it->second;
        const int w = MeasureUncached(mode, s);
        pairs.emplace(*cp, w);
        return w;
    }
    return MeasureUncached(mode, s);
}

void TFontSet::SetProportionalLatin(bool on)
{
    if (on == proportionalLatin_)
        return;
    proportionalLatin_ = on;
    // Body type widths of Latin were measured in the other face.
    widths_[FONT_NORMAL].clear();
}

const QFont& TFontSet::LatinFont() const
{
    if (!latin_) {
        QFont font = Realised(FONT_NORMAL).Font;
        // The proportional face of the IPA faces; any other face is taken
        // as it is.
        const QString family = QFontInfo(font).family();
        if (family.startsWith(QStringLiteral("IPAMincho")) ||
            family.startsWith(QStringLiteral("IPAexMincho")))
            font.setFamily(QStringLiteral("IPAPMincho"));
        else if (family.startsWith(QStringLiteral("IPAGothic")) ||
                 family.startsWith(QStringLiteral("IPAexGothic")))
            font.setFamily(QStringLiteral("IPAPGothic"));
        if (!QRawFont::fromFont(font).supportsCharacter(QChar(u'a')))
            font = Realised(FONT_NORMAL).Font;
        latin_ = std::make_unique<TRealisedFont>(font);
    }
    return latin_->Font;
}

int TFontSet::MeasureUncached(TFontMode mode, std::u16string_view s)
{
    if (UsesLatinFace(mode, s)) {
        LatinFont();
        return latin_->Metrics.horizontalAdvance(QChar(s[0]));
    }
    if (UprightMode(mode) == mode) {
        const QFontMetrics& metrics = Realised(mode).Metrics;
        // The one-character form skips the text layout, several times faster.
        return s.size() == 1 ? metrics.horizontalAdvance(QChar(s[0]))
                             : metrics.horizontalAdvance(QStringOf(s));
    }
    // Along a column: character by character, each by how it is set there.
    int total = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = CodePointLength(s, i);
        total += VerticalGlyph(mode, s.substr(i, n)).Advance;
        i += n;
    }
    return total;
}

TFontSet::TRealisedFont& TFontSet::VerticalFont(TFontMode mode)
{
    TRealisedFont& font = Realised(ColumnMode(UprightMode(mode)));
    if (!font.Forms)
        font.Forms = std::make_unique<TVerticalForms>(QRawFont::fromFont(font.Font));
    return font;
}

TVertGlyph TFontSet::VerticalGlyph(TFontMode mode, std::u16string_view s)
{
    TRealisedFont& font = VerticalFont(mode);
    const auto cp = SingleCodePoint(s);
    if (cp) {
        if (const auto it = font.Glyphs.find(*cp); it != font.Glyphs.end())
            return it->second;
    }
    TVertGlyph g = font.Forms->Lookup(s);
    if (g.Kind == TVertGlyphKind::Rotated)
        g.Advance = font.Metrics.horizontalAdvance(QStringOf(s));
    if (cp)
        font.Glyphs.emplace(*cp, g);
    return g;
}

const QRawFont& TFontSet::VerticalRawFont(TFontMode mode)
{
    return VerticalFont(mode).Forms->RawFont();
}

void InstallFontSubstitutions()
{
    QFont::insertSubstitution(QStringLiteral("ＭＳ 明朝"), QStringLiteral("IPAMincho"));
    QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
}
