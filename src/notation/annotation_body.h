// Annotation bodies: what one ［＃…］ says — its shape (reference to the text
// before it, inline range start or end, block start or end, point), the
// operation it names, its side, and the quoted text and parameter it carries.
#pragma once

#include <cstdint>
#include <string_view>

enum class TAnnotationShape : std::uint8_t {
    Reference,  // 「X」に…: applies to the text X that ends just before it
    RangeStart, // …: opens an inline range on the same line
    RangeEnd,   // …終わり
    BlockStart, // ここから…: opens a block of whole lines
    BlockEnd,   // ここで…終わり
    Point,      // a position: breaks, indents, kanbun marks, images, free notes
    Unknown,    // malformed: shown as written
};

enum class TNotationOp : std::uint8_t {
    // Emphasis marks, one per character.
    SesameDots,        // 傍点
    WhiteSesameDots,   // 白ゴマ傍点
    BlackCircleDots,   // 丸傍点
    WhiteCircleDots,   // 白丸傍点
    BlackTriangleDots, // 黒三角傍点
    WhiteTriangleDots, // 白三角傍点
    DoubleCircleDots,  // 二重丸傍点
    FisheyeDots,       // 蛇の目傍点
    CrossDots,         // ばつ傍点
    // Side lines along the text.
    SolidLine,  // 傍線
    DoubleLine, // 二重傍線
    ChainLine,  // 鎖線
    DashedLine, // 破線
    WavyLine,   // 波線
    Bold,       // 太字
    Italic,     // 斜体
    // Editorial notes, hidden from the page.
    CorrectionNote,     // 「X」は底本では「Y」
    AsPrintedNote,      // 「X」はママ
    RubyCorrectionNote, // ルビの「X」は底本では「Y」: about the ruby just before
    RubyAsPrintedNote,  // ルビの「X」はママ
    // Text set beside the target.
    Gloss, // 「X」に「Y」の注記, 注記付き … 「Y」の注記付き終わり
    Ruby, // 「X」の左に「Y」のルビ, 左にルビ付き … 左に「Y」のルビ付き終わり
    Other, // a form handled by a later stage (indents, headings, sizes …)
    Unknown,
};

constexpr bool IsEmphasis(TNotationOp op)
{
    return op >= TNotationOp::SesameDots && op <= TNotationOp::CrossDots;
}
constexpr bool IsSideLine(TNotationOp op)
{
    return op >= TNotationOp::SolidLine && op <= TNotationOp::WavyLine;
}
constexpr bool IsEditorialNote(TNotationOp op)
{
    return op >= TNotationOp::CorrectionNote && op <= TNotationOp::RubyAsPrintedNote;
}
constexpr bool IsRubyNote(TNotationOp op)
{
    return op == TNotationOp::RubyCorrectionNote || op == TNotationOp::RubyAsPrintedNote;
}

// The views point into the body that was classified.
struct TAnnotationBody {
    TAnnotationShape shape = TAnnotationShape::Unknown;
    TNotationOp op = TNotationOp::Unknown;
    bool left = false; // の左に / 左に: left of a vertical line, below a horizontal one
    std::u16string_view target;   // X of a reference, without its quotes
    std::u16string_view argument; // Y of a note, gloss or ruby, without its quotes
    // The words naming the operation, which a range start and its end share
    // (傍点, 縦中横, 大きな文字 for ２段階大きな文字 …); for a point or block,
    // the body after ここから / ここで.
    std::u16string_view name;
};

// Classifies the text between ［＃ and ］. Both ASCII and full-width digits
// count in step numbers, 字下げ終わり without ここで closes a block, and
// emphasis, side lines, bold and italic take either に or は after the quote.
TAnnotationBody ClassifyAnnotationBody(std::u16string_view body);

// Position of the 」 that closes the 「 at open, counting nested quotes;
// npos when it is not closed in s.
std::size_t MatchQuote(std::u16string_view s, std::size_t open);
