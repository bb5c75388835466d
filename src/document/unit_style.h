// Styles the full notation gives the units of a line: which emphasis mark and
// on which side, which side line and on which side, bold, italic, small type,
// and which side a ruby string is set on. One word per unit of a line's text;
// the as-written mode gives none. Bits 18 and up: type size, raised and
// lowered small type, 縦中横, sideways runs, inline boxes, 割り注, kanbun
// and pictures.
#pragma once

#include <cstdint>

using TUnitStyle = std::uint32_t;

enum class TEmphasisMark : std::uint8_t {
    None,
    Sesame,        // 傍点 ﹅
    WhiteSesame,   // 白ゴマ傍点 ﹆
    BlackCircle,   // 丸傍点 •
    WhiteCircle,   // 白丸傍点 ◦
    BlackTriangle, // 黒三角傍点 ▲
    WhiteTriangle, // 白三角傍点 △
    DoubleCircle,  // 二重丸傍点 ◎
    Fisheye,       // 蛇の目傍点 ◉
    Cross,         // ばつ傍点 ×
};

enum class TSideLine : std::uint8_t {
    None,
    Solid,  // 傍線
    Double, // 二重傍線
    Chain,  // 鎖線
    Dashed, // 破線
    Wavy,   // 波線
};

namespace unit_style {

constexpr TUnitStyle kMarkMask = 0x0000000F; // TEmphasisMark
constexpr TUnitStyle kMarkLeft = 0x00000010; // the mark on the left (vertical) / below
constexpr int kLineShift = 5;
constexpr TUnitStyle kLineMask = 0x000000E0; // TSideLine
constexpr TUnitStyle kLineLeft = 0x00000100; // the line on the left (vertical) / above
constexpr TUnitStyle kBold = 0x00000200;
constexpr TUnitStyle kItalic = 0x00000400;
constexpr TUnitStyle kSmall = 0x00000800; // reduced type: descriptions of characters
// On a ruby string's units: the string is set on the left of a vertical line,
// below a horizontal one (left ruby, left glosses).
constexpr TUnitStyle kLeftSide = 0x00001000;
// Set by the layout on base cells: a ruby string sits on their right / left.
constexpr TUnitStyle kRubyRight = 0x00002000;
constexpr TUnitStyle kRubyLeft = 0x00004000;
// Heading type: 1 大 (about 1.5 times the body), 2 中 (1.25), 3 小 (1.1), in
// a gothic face.
constexpr int kHeadingShift = 16;
constexpr TUnitStyle kHeadingMask = 0x00030000;

// Type size in steps from the body size (N段階大きな / 小さな文字): a signed
// four-bit step, -8 .. +7 (the notation's steps are clamped to it).
constexpr int kSizeShift = 18;
constexpr TUnitStyle kSizeMask = 0x003C0000;
// Small type raised or lowered: 上付き小文字 and 行右小書き (vertical: at the
// right of the line; horizontal: superscript), 下付き小文字 and 行左小書き
// (vertical: at the left; horizontal: subscript).
constexpr int kScriptShift = 22;
constexpr TUnitStyle kScriptMask = 0x00C00000;
enum TScriptKind : TUnitStyle { kScriptNone = 0, kScriptRaised = 1, kScriptLowered = 2 };
// 縦中横: in vertical writing the run is set across one cell.
constexpr TUnitStyle kTateChuYoko = 0x01000000;
// 横組み: in vertical writing the run is set sideways, turned like Latin text.
constexpr TUnitStyle kSideways = 0x04000000;
// 罫囲み on a run inside a line: a thin box around it.
constexpr TUnitStyle kRuledBox = 0x08000000;
// What small annotation text the unit is: a 割り注 note's text (two
// half-size sub-lines inside the line), a kanbun reading mark (返り点, set at
// the lower left of the kanji before it in vertical writing), or kanbun
// okurigana (訓点送り仮名, at its lower right).
constexpr int kInsetShift = 28;
constexpr TUnitStyle kInsetMask = 0x30000000;
enum TInsetKind : TUnitStyle { kInsetNone = 0, kWarichu = 1, kKanbunMark = 2, kOkurigana = 3 };
// The first unit of a run that is set as one piece: a 縦中横 run, a 割り注
// note, one kanbun annotation. Runs of the same kind next to each other
// start apart.
constexpr TUnitStyle kRunStart = 0x40000000;
// The unit (U+FFFC) stands for a picture (TLineAtoms::pictures).
constexpr TUnitStyle kPicture = 0x80000000;

constexpr TEmphasisMark Mark(TUnitStyle s)
{
    return static_cast<TEmphasisMark>(s & kMarkMask);
}
constexpr TSideLine Line(TUnitStyle s)
{
    return static_cast<TSideLine>((s & kLineMask) >> kLineShift);
}
constexpr int Heading(TUnitStyle s)
{
    return static_cast<int>((s & kHeadingMask) >> kHeadingShift);
}
constexpr int SizeStep(TUnitStyle s)
{
    const int v = static_cast<int>((s & kSizeMask) >> kSizeShift);
    return v >= 8 ? v - 16 : v;
}
constexpr TUnitStyle WithSizeStep(TUnitStyle s, int step)
{
    step = step < -8 ? -8 : step > 7 ? 7 : step;
    return (s & ~kSizeMask) | ((static_cast<TUnitStyle>(step) & 0xF) << kSizeShift);
}
constexpr TUnitStyle Script(TUnitStyle s)
{
    return (s & kScriptMask) >> kScriptShift;
}
constexpr TUnitStyle Inset(TUnitStyle s)
{
    return (s & kInsetMask) >> kInsetShift;
}
// Percent of the body size type of a size step is set at: +1 120, +2 150,
// +3 200 and 25 more for every step above; -1 85, -2 75, -3 and below 60.
constexpr int SizePercent(int step)
{
    if (step >= 3)
        return 200 + 25 * (step - 3);
    if (step <= -3)
        return 60;
    constexpr int kPercent[] = {75, 85, 100, 120, 150};
    return kPercent[step + 2];
}

constexpr TUnitStyle WithMark(TUnitStyle s, TEmphasisMark m, bool left)
{
    return (s & ~(kMarkMask | kMarkLeft)) | static_cast<TUnitStyle>(m) | (left ? kMarkLeft : 0);
}
constexpr TUnitStyle WithLine(TUnitStyle s, TSideLine l, bool left)
{
    return (s & ~(kLineMask | kLineLeft)) | (static_cast<TUnitStyle>(l) << kLineShift) |
           (left ? kLineLeft : 0);
}

} // namespace unit_style
