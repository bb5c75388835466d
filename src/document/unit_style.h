// Styles the full notation gives the units of a line: which emphasis mark and
// on which side, which side line and on which side, bold, italic, small type,
// and which side a ruby string is set on. One word per unit of a line's text;
// the as-written mode gives none. Bits 18 and up are free for sizes, 縦中横,
// 割り注 and kanbun marks.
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
