// Annotation bodies: what one ［＃…］ says — its shape (reference to the text
// before it, inline range start or end, block start or end, point), the
// operation it names, its side, the quoted text and parameter it carries,
// and for the forms of later stages what they are with their parameters.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "document/document_model.h"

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

// What a form of a later stage (op Other) is. Which shapes a kind comes in
// is noted; the same words may be another kind in another shape (罫囲み is
// a box of whole lines as a block, an inline style otherwise).
enum class TFormKind : std::uint8_t {
    None, // nothing the reader knows
    // Points: 改ページ, 改丁, 改見開き, 改段; ページの左右中央.
    PageBreak,
    PageCentre,
    // N字下げ, 天からN字下げ, …、折り返してM字下げ (point, block start); 字下げ (block end).
    Indent,
    // 地付き, 地からN字上げ (point, block start); 地付き, 字上げ (block end).
    EndAlign,
    // N字詰め (point, block start); 字詰め (block end).
    LineLimit,
    // 罫囲み of whole lines (block start or end).
    Box,
    // 中央揃え: each line centred along the line (a part of a combined block
    // start).
    Centre,
    // 大見出し, 同行中見出し, 窓小見出し … (reference, range, block).
    Heading,
    // 縦中横, 割り注, N段階大きな文字 … (reference, range, block).
    InlineStyle,
    // Points: a kanbun reading mark (レ, one of 一二三四 上中下 甲乙丙丁 天地人,
    // or one with レ); kanbun okurigana (（ノ）, （ラシメバ）); a picture
    // (説明（fig….png、横W×縦H）入る, 「caption」のキャプション付きの図（…）入る).
    KanbunMark,
    Okurigana,
    Picture,
};

// The inline styles an InlineStyle form names.
enum class TInlineForm : std::uint8_t {
    TateChuYoko, // 縦中横
    Sideways,    // 横組み
    RuledBox,    // 罫囲み
    Raised,      // 上付き小文字, 行右小書き
    Lowered,     // 下付き小文字, 行左小書き
    Caption,     // キャプション
    Small,       // 小書き
    Italic,      // イタリック体
    Warichu,     // 割り注
    Size,        // N段階大きな文字 / 小さな文字; without N only an end's name
};

// A form with its parameters; the views point into the classified body.
struct TAnnotationForm {
    TFormKind kind = TFormKind::None;
    TPageBreak pageBreak = TPageBreak::None;      // PageBreak
    TInlineForm style = TInlineForm::TateChuYoko; // InlineStyle
    int steps = 0;      // InlineStyle Size: steps larger, negative smaller, 0 without a number
    int first = 0;      // Indent: of the first line; EndAlign: cells kept at the end;
                        // LineLimit: the limit; Heading: the level (大 1, 中 2, 小 3)
    int rest = 0;       // Indent: of the continuation lines
    bool runIn = false; // Heading: 同行 or 窓
    // A block start: the directive is followed by free text after 、.
    bool noteFollows = false;
    std::u16string_view text;    // KanbunMark: the mark; Okurigana: the kana inside the brackets;
                                 // Picture: the description before the brackets
    std::u16string_view caption; // Picture: the quoted caption of the captioned form
    std::u16string_view file;    // Picture: the file name
    int width = 0;               // Picture: the size given, or 0
    int height = 0;
};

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
    // What a form of op Other is.
    TAnnotationForm form;
    // A combined directive (４字下げ、罫囲み, １１字下げて、地より３字上げて):
    // the forms of the parts after the first that the reader knows, in
    // order; form is the first known part's, noteFollows set when some part
    // is not known.
    static constexpr std::size_t kMoreForms = 4;
    std::array<TAnnotationForm, kMoreForms> more{};
    std::uint8_t moreCount = 0;
    // The body names 返り点: a note on kanbun marks typed as text (「レ」は
    // 返り点, 「」内の「一二」は返り点 …), or a directive followed by one.
    bool namesKanbunMarks = false;
};

// Classifies the text between ［＃ and ］. Both ASCII and full-width digits
// count in step numbers, 字下げ終わり without ここで closes a block, and
// emphasis, side lines, bold and italic take either に or は after the quote.
// Numbers of indents, limits and steps are held at 255; a picture with a side
// beyond 65535 pixels is no picture.
TAnnotationBody ClassifyAnnotationBody(std::u16string_view body);

// Position of the 」 that closes the 「 at open, counting nested quotes;
// npos when it is not closed in s.
std::size_t MatchQuote(std::u16string_view s, std::size_t open);
