/*
 * Turns the words of one annotation into a TAnnotationBody in two passes. ClassifyShape first
 * settles shape, operation, side and quoted texts from the body's prefixes and endings. When the
 * operation comes out as Other, FormOf parses the words again for a kind and its numbers, and
 * TakeCombined may replace that result with several directives split at 、. Names are compared
 * whole, so a parser that meets leftover characters reports no match and its caller tries the next
 * reading. Views in the result point into the caller's body, which must outlive them, apart from a
 * few names that are literals.
 */
#include "notation/annotation_body.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "document/annotation_numbers.h"
#include "notation/picture_probe.h"
#include "platform/utf.h"

namespace {

using std::u16string_view;

struct TNamedOp {
    u16string_view name;
    TNotationOp op;
};

// Operations that take a quoted target or a range; names compare whole.
constexpr std::array<TNamedOp, 16> kStyleOps = {{
    {u"傍点", TNotationOp::SesameDots},
    {u"白ゴマ傍点", TNotationOp::WhiteSesameDots},
    {u"丸傍点", TNotationOp::BlackCircleDots},
    {u"白丸傍点", TNotationOp::WhiteCircleDots},
    {u"黒三角傍点", TNotationOp::BlackTriangleDots},
    {u"白三角傍点", TNotationOp::WhiteTriangleDots},
    {u"二重丸傍点", TNotationOp::DoubleCircleDots},
    {u"蛇の目傍点", TNotationOp::FisheyeDots},
    {u"ばつ傍点", TNotationOp::CrossDots},
    {u"傍線", TNotationOp::SolidLine},
    {u"二重傍線", TNotationOp::DoubleLine},
    {u"鎖線", TNotationOp::ChainLine},
    {u"破線", TNotationOp::DashedLine},
    {u"波線", TNotationOp::WavyLine},
    {u"太字", TNotationOp::Bold},
    {u"斜体", TNotationOp::Italic},
}};

// A miss is not an error: callers go on to other readings of the name or settle on Other.
std::optional<TNotationOp> StyleOp(u16string_view name)
{
    for (const TNamedOp& n : kStyleOps)
        if (n.name == name)
            return n.op;
    return std::nullopt;
}

// Ranges of later stages that close with the same words plus 終わり.
constexpr std::array<u16string_view, 9> kOtherRanges = {
    u"割り注",       u"縦中横",       u"横組み",     u"罫囲み",     u"キャプション",
    u"上付き小文字", u"下付き小文字", u"行右小書き", u"行左小書き",
};

// Lines of a block that a bare …終わり also closes.
constexpr std::array<u16string_view, 4> kBlockOnly = {u"字下げ", u"地付き", u"字上げ", u"字詰め"};

// The words a size range shares with its end: ２段階大きな文字 → 大きな文字.
std::optional<u16string_view> SizeName(u16string_view name)
{
    // Counts the digits without reading their value; InlineForm parses the number later from the
    // whole body.
    std::size_t i = 0;
    while (i < name.size() && IsDigit(name[i]))
        ++i;
    // Digits and 段階 are both required, so a bare 大きな文字 gives nothing here. In ２段階大きな文字 i ends at
    // 1, and i + 2 = 3 is where the shared words start.
    if (i == 0 || !name.substr(i).starts_with(u"段階"))
        return std::nullopt;
    u16string_view rest = name.substr(i + 2);
    if (rest == u"大きな文字" || rest == u"小さな文字")
        return rest;
    return std::nullopt;
}

// On a mismatch s is left as it was, so callers can chain alternatives with || or ignore the
// result when the prefix is optional.
bool TakePrefix(u16string_view& s, u16string_view prefix)
{
    if (!s.starts_with(prefix))
        return false;
    s.remove_prefix(prefix.size());
    return true;
}

// The heading level a name gives (大見出し 1, 中 2, 小 3; 同行 and 窓 forms
// too, which set runIn), 0 for any other name.
int HeadingLevel(u16string_view name, bool* runIn = nullptr)
{
    // The || stops at the first hit, so at most one of the two prefixes is taken. 同行中見出し leaves
    // 中見出し and gives level 2 with runIn true. runIn is written even when the level is 0, so it
    // means something only beside a nonzero level.
    const bool inLine = TakePrefix(name, u"同行") || TakePrefix(name, u"窓");
    if (runIn)
        *runIn = inLine;
    if (name == u"大見出し")
        return 1;
    if (name == u"中見出し")
        return 2;
    if (name == u"小見出し")
        return 3;
    return 0;
}

bool IsHeadingName(u16string_view name)
{
    return HeadingLevel(name) != 0;
}

// ClassifyStart relies on this to tell an inline range start from a Point. A new range name has to
// be listed in kOtherRanges as well as in kInlineForms, or its start is classed as a Point.
bool IsOtherRangeName(u16string_view name)
{
    if (IsHeadingName(name))
        return true;
    for (u16string_view r : kOtherRanges)
        if (r == name)
            return true;
    return false;
}

// 「Y」 followed by exactly tail; Y is returned without its quotes.
std::optional<u16string_view> QuotedThen(u16string_view s, u16string_view tail)
{
    if (s.empty() || s[0] != u'「')
        return std::nullopt;
    const std::size_t close = MatchQuote(s, 0);
    // An empty 「」 closes at 1 and is refused. With an empty tail the quote has to end s, which is
    // how 底本では「Y」 is checked for trailing words.
    if (close == u16string_view::npos || close == 1 || s.substr(close + 1) != tail)
        return std::nullopt;
    return s.substr(1, close - 1);
}

// A fresh body has shape and op Unknown. Returning it instead of the half-filled r drops any
// target, side or name already set, so a malformed annotation carries no partial result.
TAnnotationBody Unknown()
{
    return {};
}

// The body must begin with 「; both callers make sure of that. The quote becomes the target, the
// particle after it decides which notes are possible, and the remaining words name the operation.
TAnnotationBody ClassifyReference(u16string_view body)
{
    TAnnotationBody r;
    r.shape = TAnnotationShape::Reference;
    std::size_t close = MatchQuote(body, 0);
    if (close == u16string_view::npos || close == 1)
        return Unknown();
    // A quoted text that ends in a closing quote of its own: 「なります」」は….
    while (close + 1 < body.size() && body[close + 1] == u'」')
        ++close;
    r.target = body.substr(1, close - 1);
    u16string_view rest = body.substr(close + 1);
    // Remembers that は followed the quote: correction and as-printed notes need it, while gloss
    // and ruby are looked for only after に or の左に.
    bool wa = false;
    if (rest.starts_with(u"の左に")) {
        r.left = true;
        rest.remove_prefix(3);
    } else if (rest.starts_with(u"に")) {
        rest.remove_prefix(1);
    } else if (rest.starts_with(u"は")) {
        wa = true;
        rest.remove_prefix(1);
    } else {
        return Unknown();
    }
    if (rest.empty())
        return Unknown();
    // Stored before the operation is known, so that a reference ending as Other still hands its
    // full words to FormOf.
    r.name = rest;
    if (std::optional<TNotationOp> op = StyleOp(rest)) {
        r.op = *op;
        return r;
    }
    if (wa && !r.left) {
        // 「甲」は底本では「乙」 gives target 甲 and argument 乙. If anything follows the second quote,
        // QuotedThen refuses it and the reference falls through to Other.
        if (rest.starts_with(u"底本では")) {
            if (std::optional<u16string_view> y = QuotedThen(rest.substr(4), u"")) {
                r.op = TNotationOp::CorrectionNote;
                r.argument = *y;
                return r;
            }
        }
        if (rest == u"ママ") {
            r.op = TNotationOp::AsPrintedNote;
            return r;
        }
    }
    if (!wa) {
        if (std::optional<u16string_view> y = QuotedThen(rest, u"の注記")) {
            r.op = TNotationOp::Gloss;
            r.argument = *y;
            return r;
        }
        if (std::optional<u16string_view> y = QuotedThen(rest, u"のルビ")) {
            r.op = TNotationOp::Ruby;
            r.argument = *y;
            return r;
        }
    }
    // Reached by 縦中横, 大見出し and the like, and also by words that match nothing; FormOf tells them
    // apart, leaving the form None for the latter.
    r.op = TNotationOp::Other;
    return r;
}

// Reuses the reference parser on the text after ルビの and renames the two notes that may speak of
// ruby. Any other operation, such as ルビの「X」に傍点, makes the whole body Unknown.
TAnnotationBody ClassifyRubyNote(u16string_view body)
{
    // Dropping the three characters of ルビの puts 「 at index 0, where ClassifyReference expects it.
    TAnnotationBody r = ClassifyReference(body.substr(3));
    if (r.shape != TAnnotationShape::Reference || r.left)
        return Unknown();
    if (r.op == TNotationOp::CorrectionNote)
        r.op = TNotationOp::RubyCorrectionNote;
    else if (r.op == TNotationOp::AsPrintedNote)
        r.op = TNotationOp::RubyAsPrintedNote;
    else
        return Unknown();
    return r;
}

TAnnotationBody ClassifyEnd(u16string_view body)
{
    TAnnotationBody r;
    // Takes off 終わり. The caller has checked that ending, so the subtraction cannot wrap below
    // zero.
    u16string_view name = body.substr(0, body.size() - 3);
    r.shape = TAnnotationShape::RangeEnd;
    if (name.starts_with(u"ここで")) {
        r.shape = TAnnotationShape::BlockEnd;
        name.remove_prefix(3);
    }
    if (name.empty())
        return Unknown();
    r.name = name;
    // The side is recorded only when an operation below matches the words after 左に. Otherwise left
    // stays false and name keeps 左に as part of its words.
    const bool left = name.starts_with(u"左に");
    const u16string_view side = left ? name.substr(2) : name;
    if (std::optional<TNotationOp> op = StyleOp(side)) {
        r.op = *op;
        r.left = left;
        r.name = side;
        return r;
    }
    if (std::optional<u16string_view> y = QuotedThen(side, u"の注記付き")) {
        r.op = TNotationOp::Gloss;
        r.argument = *y;
        r.left = left;
        // The quoted parameter is left out of the name so that it equals the name of the matching
        // start, 注記付き. The literal has static storage, so this view does not depend on the body.
        r.name = u"注記付き";
        return r;
    }
    if (std::optional<u16string_view> y = QuotedThen(side, u"のルビ付き")) {
        r.op = TNotationOp::Ruby;
        r.argument = *y;
        r.left = left;
        r.name = u"ルビ付き";
        return r;
    }
    for (u16string_view b : kBlockOnly)
        if (name == b)
            r.shape = TAnnotationShape::BlockEnd;
    r.op = TNotationOp::Other;
    return r;
}

// Takes what no earlier test claimed: a start of inline emphasis, gloss, ruby or another known
// range, and otherwise a Point, which is thus the fallback for free notes too.
TAnnotationBody ClassifyStart(u16string_view body)
{
    TAnnotationBody r;
    r.shape = TAnnotationShape::RangeStart;
    u16string_view name = body;
    if (name.starts_with(u"左に")) {
        r.left = true;
        name.remove_prefix(2);
    }
    r.name = name;
    if (std::optional<TNotationOp> op = StyleOp(name)) {
        r.op = *op;
        return r;
    }
    if (name == u"注記付き" || name == u"ルビ付き") {
        r.op = name == u"注記付き" ? TNotationOp::Gloss : TNotationOp::Ruby;
        return r;
    }
    // 左に was only tentatively a side. With no operation behind it, the prefix goes back into the
    // name and the flag is cleared.
    r.left = false;
    r.name = body;
    r.op = TNotationOp::Other;
    // For ２段階大きな文字 the name becomes 大きな文字, which is what its end carries; the step is recovered
    // later because FormOf reads the whole body for a range start.
    if (std::optional<u16string_view> size = SizeName(body))
        r.name = *size;
    else if (!IsOtherRangeName(body))
        r.shape = TAnnotationShape::Point;
    return r;
}

// Counts of characters are held at the longest a line can be.
constexpr int kMostChars = 255;

// A picture's side in pixels, up to 65535, at the start of s (full-width or
// ASCII digits), consumed; -1 if none, 0 when it is larger.
int TakePixelCount(u16string_view& s)
{
    // The ceiling is one above the largest accepted side, so a number held at 65536 can be told
    // from a true 65535.
    const int n = TakeNumber(s, 65536);
    return n > 65535 ? 0 : n;
}

// Both numbers default to 0, so an end or a bare 地付き can be given by its kind alone.
TAnnotationForm Form(TFormKind kind, int first = 0, int rest = 0)
{
    TAnnotationForm f;
    f.kind = kind;
    f.first = first;
    f.rest = rest;
    return f;
}

// N字下げ, 天からN字下げ, N字下げ、折り返してM字下げ, 改行天付き、折り返してM字下げ,
// 地付き, 地からN字上げ, N字詰め, 罫囲み and the heading names.
TAnnotationForm DirectiveForm(u16string_view name)
{
    if (name == u"地付き")
        return Form(TFormKind::EndAlign);
    if (name == u"罫囲み")
        return Form(TFormKind::Box);
    bool runIn = false;
    if (const int level = HeadingLevel(name, &runIn)) {
        TAnnotationForm f = Form(TFormKind::Heading, level);
        f.runIn = runIn;
        return f;
    }
    u16string_view s = name;
    // Once 地から or 地より is taken, no indent reading is tried: without a number followed by exactly
    // 字上げ the result is None.
    if (TakePrefix(s, u"地から") || TakePrefix(s, u"地より")) {
        const int n = TakeNumber(s, kMostChars);
        if (n >= 0 && s == u"字上げ")
            return Form(TFormKind::EndAlign, n);
        return {};
    }
    // The result is ignored because 天から is optional: 天から３字下げ and ３字下げ give the same form.
    TakePrefix(s, u"天から");
    int first = 0;
    // 改行天付き stands for a first line at 0 and needs no 字下げ of its own. Otherwise a number must come
    // next, and the word after it picks a line limit or an indent.
    if (!TakePrefix(s, u"改行天付き")) {
        first = TakeNumber(s, kMostChars);
        if (first < 0)
            return {};
        if (TakePrefix(s, u"字詰め"))
            return s.empty() ? Form(TFormKind::LineLimit, first) : TAnnotationForm{};
        if (!TakePrefix(s, u"字下げ"))
            return {};
    }
    // Without a 折り返して part the continuation lines share the first indent: ３字下げ gives 3 and 3,
    // ２字下げ、折り返して３字下げ gives 2 and 3, and 改行天付き、折り返して１字下げ gives 0 and 1.
    int rest = first;
    if (TakePrefix(s, u"、折り返して")) {
        rest = TakeNumber(s, kMostChars);
        if (rest < 0 || !TakePrefix(s, u"字下げ"))
            return {};
    }
    if (!s.empty())
        return {};
    return Form(TFormKind::Indent, first, rest);
}

struct TNamedInline {
    u16string_view name;
    TInlineForm style;
};

constexpr std::array<TNamedInline, 13> kInlineForms = {{
    {u"縦中横", TInlineForm::TateChuYoko},
    {u"横組み", TInlineForm::Sideways},
    {u"罫囲み", TInlineForm::RuledBox},
    {u"上付き小文字", TInlineForm::Raised},
    {u"行右小書き", TInlineForm::Raised},
    {u"下付き小文字", TInlineForm::Lowered},
    {u"行左小書き", TInlineForm::Lowered},
    {u"キャプション", TInlineForm::Caption},
    {u"小書き", TInlineForm::Small},
    {u"イタリック体", TInlineForm::Italic},
    {u"割り注", TInlineForm::Warichu},
    // A size without its step only ends one.
    {u"大きな文字", TInlineForm::Size},
    {u"小さな文字", TInlineForm::Size},
}};

// 縦中横, 横組み, 罫囲み, the raised and lowered small type, キャプション, 小書き,
// イタリック体, 割り注, N段階大きな文字 / 小さな文字.
std::optional<TAnnotationForm> InlineForm(u16string_view name)
{
    TAnnotationForm f = Form(TFormKind::InlineStyle);
    // Plain names are tried before any number is parsed, so 大きな文字 by itself is a Size with steps
    // left at 0.
    for (const TNamedInline& n : kInlineForms) {
        if (n.name == name) {
            f.style = n.style;
            return f;
        }
    }
    u16string_view rest = name;
    const int steps = TakeNumber(rest, kMostChars);
    // A missing number comes back negative and fails the same test as ０段階. ２段階小さな文字 gives steps
    // -2.
    if (steps > 0 && TakePrefix(rest, u"段階") &&
        (rest == u"大きな文字" || rest == u"小さな文字")) {
        f.style = TInlineForm::Size;
        f.steps = rest == u"大きな文字" ? steps : -steps;
        return f;
    }
    return std::nullopt;
}

// What the words of a reference or an inline range name.
TAnnotationForm InlineOrHeadingForm(u16string_view words)
{
    if (std::optional<TAnnotationForm> f = InlineForm(words))
        return *f;
    bool runIn = false;
    if (const int level = HeadingLevel(words, &runIn)) {
        TAnnotationForm f = Form(TFormKind::Heading, level);
        f.runIn = runIn;
        return f;
    }
    return {};
}

// Inline styles over whole lines (ここから横組み, ここから１段階小さな文字 …),
// then a directive, whole or followed by free text after 、; a ruled box of
// whole lines is a box block.
TAnnotationForm BlockStartForm(u16string_view name)
{
    // 罫囲み is also in kInlineForms, so it has to skip that lookup to become a Box through
    // DirectiveForm.
    if (name != u"罫囲み")
        if (std::optional<TAnnotationForm> f = InlineForm(name))
            return *f;
    TAnnotationForm f = DirectiveForm(name);
    // The whole name is tried first because 、折り返して is part of an indent, not the start of a note.
    // Cutting at the first 、 comes second: ２字下げ followed by 、 and free words gives an indent of 2
    // with noteFollows set.
    if (f.kind == TFormKind::None) {
        const std::size_t comma = name.find(u'、');
        if (comma != u16string_view::npos) {
            f = DirectiveForm(name.substr(0, comma));
            f.noteFollows = f.kind != TFormKind::None;
        }
    }
    return f;
}

// Ends name a kind without its numbers, so the forms built here leave first and rest at 0, except
// that a heading keeps its level.
TAnnotationForm BlockEndForm(u16string_view name)
{
    if (name != u"罫囲み")
        if (std::optional<TAnnotationForm> f = InlineForm(name))
            return *f;
    if (name == u"字下げ")
        return Form(TFormKind::Indent);
    if (name == u"地付き" || name == u"字上げ")
        return Form(TFormKind::EndAlign);
    if (name == u"字詰め")
        return Form(TFormKind::LineLimit);
    if (name == u"罫囲み")
        return Form(TFormKind::Box);
    if (const int level = HeadingLevel(name))
        return Form(TFormKind::Heading, level);
    return {};
}

// A kanbun reading mark (返り点): レ, one of 一二三四 上中下 甲乙丙丁 天地人, or
// one of those followed by レ.
bool IsKanbunMark(u16string_view name)
{
    constexpr u16string_view kOrder = u"一二三四上中下甲乙丙丁天地人";
    if (name == u"レ")
        return true;
    // Strips the レ of a pair such as 一レ, leaving one character to look up. レレ fails, since レ
    // itself is not in kOrder.
    if (name.size() == 2 && name[1] == u'レ')
        name.remove_suffix(1);
    return name.size() == 1 && kOrder.find(name[0]) != u16string_view::npos;
}

// Kanbun okurigana (訓点送り仮名): （ノ）, （ラシメバ）, （弖）; the text inside, or
// nothing.
std::optional<u16string_view> KanbunOkurigana(u16string_view name)
{
    // Three characters is the least that leaves something between the brackets, so （） is refused.
    if (name.size() < 3 || name.front() != u'（' || name.back() != u'）')
        return std::nullopt;
    const u16string_view inner = name.substr(1, name.size() - 2);
    // The limit of 8 characters and the ban on further brackets or quotes keep longer bracketed
    // remarks from being taken as okurigana.
    if (inner.size() > 8 || inner.find_first_of(u"（）「」［］") != u16string_view::npos)
        return std::nullopt;
    return inner;
}

// 説明（fig….png、横W×縦H）入る, the size optional, or
// 「caption」のキャプション付きの図（…）入る.
std::optional<TAnnotationForm> PictureForm(u16string_view name)
{
    if (name.size() < 4 || name.substr(name.size() - 3) != u"）入る")
        return std::nullopt;
    const u16string_view head = name.substr(0, name.size() - 3);
    // Searching from the end lets the description contain brackets of its own; the last （ opens
    // the file part.
    const std::size_t open = head.rfind(u'（');
    if (open == u16string_view::npos)
        return std::nullopt;
    const u16string_view inside = head.substr(open + 1);
    TAnnotationForm f = Form(TFormKind::Picture);
    f.text = head.substr(0, open);
    const std::size_t comma = inside.find(u'、');
    // With no 、 comma is npos and the whole inside is the file name.
    f.file = inside.substr(0, comma);
    if (!IsPictureFileName(Utf16ToUtf8(f.file)))
        return std::nullopt;
    // Once a 、 follows the file name the size must be complete: 横320×縦240 gives 320 and 240, while
    // a missing, zero or oversized side or trailing words reject the picture as a whole.
    if (comma != u16string_view::npos) {
        u16string_view size = inside.substr(comma + 1);
        if (!TakePrefix(size, u"横"))
            return std::nullopt;
        f.width = TakePixelCount(size);
        if (f.width <= 0 || !TakePrefix(size, u"×") || !TakePrefix(size, u"縦"))
            return std::nullopt;
        f.height = TakePixelCount(size);
        if (f.height <= 0 || !size.empty())
            return std::nullopt;
    }
    // The caption is an extra: text keeps the full description, quotes included, and if the words
    // after the quote differ the picture still stands with an empty caption.
    if (!f.text.empty() && f.text[0] == u'「') {
        const std::size_t close = MatchQuote(f.text, 0);
        if (close != u16string_view::npos && f.text.substr(close + 1) == u"のキャプション付きの図")
            f.caption = f.text.substr(1, close - 1);
    }
    return f;
}

TPageBreak BreakOf(u16string_view name)
{
    if (name == u"改ページ")
        return TPageBreak::Page;
    if (name == u"改丁")
        return TPageBreak::Recto;
    if (name == u"改見開き")
        return TPageBreak::Spread;
    if (name == u"改段")
        return TPageBreak::Column;
    return TPageBreak::None;
}

// Tries the readings in turn and takes the first that fits. A free note fits none and keeps kind
// None, which also lets TakeCombined look at it.
TAnnotationForm PointForm(u16string_view name)
{
    if (const TPageBreak kind = BreakOf(name); kind != TPageBreak::None) {
        TAnnotationForm f = Form(TFormKind::PageBreak);
        f.pageBreak = kind;
        return f;
    }
    if (name == u"ページの左右中央")
        return Form(TFormKind::PageCentre);
    if (TAnnotationForm f = DirectiveForm(name); f.kind != TFormKind::None)
        return f;
    if (IsKanbunMark(name)) {
        TAnnotationForm f = Form(TFormKind::KanbunMark);
        f.text = name;
        return f;
    }
    if (const std::optional<u16string_view> kana = KanbunOkurigana(name)) {
        TAnnotationForm f = Form(TFormKind::Okurigana);
        f.text = *kana;
        return f;
    }
    if (std::optional<TAnnotationForm> f = PictureForm(name))
        return *f;
    return {};
}

// A part of a combined directive: a block start's or a point's words, with
// the joining て or で of 下げて, 上げで dropped; 横書き sets the lines
// sideways, 中央揃え centres them.
TAnnotationForm PartForm(u16string_view part, TAnnotationShape shape)
{
    // The length test keeps back() off an empty part, which two 、 in a row can produce. １１字下げて
    // becomes １１字下げ.
    if (part.size() > 1 && (part.back() == u'て' || part.back() == u'で'))
        part.remove_suffix(1);
    if (part == u"中央揃え")
        return Form(TFormKind::Centre);
    if (shape == TAnnotationShape::BlockStart) {
        if (part == u"横書き")
            part = u"横組み";
        return BlockStartForm(part);
    }
    // Parts of a point are read as directives only, so inline styles and 横書き count as unknown
    // there.
    return DirectiveForm(part);
}

// A block start or point of several directives joined by 、: every part the
// reader knows is taken; a part it does not know leaves the rest as a note.
void TakeCombined(TAnnotationBody& r)
{
    // A name that already parsed whole must not be split, or １字下げ、折り返して２字下げ would lose its second
    // number. Names holding 「 are skipped because a 、 may belong to the quoted text.
    if (r.op != TNotationOp::Other ||
        (r.shape != TAnnotationShape::BlockStart && r.shape != TAnnotationShape::Point) ||
        (r.form.kind != TFormKind::None && !r.form.noteFollows) ||
        r.name.find(u'「') != u16string_view::npos || r.name.find(u'、') == u16string_view::npos)
        return;
    // Work goes on in a copy, so that giving up further down leaves r exactly as FormOf filled it.
    TAnnotationBody combined = r;
    combined.form = {};
    bool known = false;
    bool unknown = false;
    // ここから４字下げ、罫囲み arrives as an indent of 4 with noteFollows set. The first part fills form, the
    // box goes to more[0], and as no part is unknown noteFollows ends false. A trailing 、 adds no
    // part, because the loop stops on an empty rest.
    for (u16string_view rest = r.name; !rest.empty();) {
        const std::size_t comma = rest.find(u'、');
        const u16string_view part = rest.substr(0, comma);
        rest = comma == u16string_view::npos ? u16string_view() : rest.substr(comma + 1);
        const TAnnotationForm f = PartForm(part, r.shape);
        if (f.kind == TFormKind::None || f.noteFollows) {
            unknown = true;
        } else if (!known) {
            combined.form = f;
            known = true;
        } else if (combined.moreCount < TAnnotationBody::kMoreForms) {
            combined.more[combined.moreCount++] = f;
        } else {
            // Known parts beyond the first and kMoreForms others have no room and count as
            // unknown, so the result still shows that something was left out.
            unknown = true;
        }
    }
    // A point with a part the reader does not know stays as written.
    if (!known || (combined.moreCount == 0 && !unknown) ||
        (unknown && r.shape == TAnnotationShape::Point))
        return;
    combined.form.noteFollows = unknown;
    r = combined;
}

// What a form of a later stage is, by its shape: a range start is read
// from its whole words, as a size range keeps its step before its name.
TAnnotationForm FormOf(const TAnnotationBody& b, u16string_view body)
{
    switch (b.shape) {
    case TAnnotationShape::Point:
        return PointForm(b.name);
    case TAnnotationShape::Reference:
    case TAnnotationShape::RangeEnd:
        return InlineOrHeadingForm(b.name);
    case TAnnotationShape::RangeStart:
        // For ２段階小さな文字 name holds just 小さな文字, which would give steps 0; the whole body gives -2.
        return InlineOrHeadingForm(body);
    case TAnnotationShape::BlockStart:
        return BlockStartForm(b.name);
    case TAnnotationShape::BlockEnd:
        return BlockEndForm(b.name);
    case TAnnotationShape::Unknown:
        break;
    }
    return {};
}

} // namespace

// s[open] has to be 「, so that depth is 1 before any 」 is counted down. In 「「一」二」 the 」 at 3
// brings depth from 2 to 1 and the one at 5 closes, so 5 is returned.
std::size_t MatchQuote(std::u16string_view s, std::size_t open)
{
    std::size_t depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        if (s[i] == u'「') {
            ++depth;
        } else if (s[i] == u'」') {
            if (--depth == 0)
                return i;
        }
    }
    return std::u16string_view::npos;
}

namespace {

// The order of the tests decides between overlapping forms, since one body can satisfy several of
// them; each test assumes the earlier ones have failed.
TAnnotationBody ClassifyShape(u16string_view body)
{
    if (body.empty())
        return Unknown();
    // Pictures name their file and may quote a caption: 「…」のキャプション付きの図（…）入る.
    if (body.ends_with(u"入る")) {
        // Comes before the test for a leading 「, or a captioned picture would be read as a
        // reference. The ending alone is enough here: when PictureForm later refuses the details,
        // the body stays a Point with no form.
        TAnnotationBody r;
        r.shape = TAnnotationShape::Point;
        r.op = TNotationOp::Other;
        r.name = body;
        return r;
    }
    if (body.starts_with(u"ルビの「"))
        return ClassifyRubyNote(body);
    // A range end may quote its parameter first: 「Y」の注記付き終わり.
    if (body[0] == u'「' && !body.ends_with(u"の注記付き終わり") &&
        !body.ends_with(u"のルビ付き終わり"))
        return ClassifyReference(body);
    if (body.ends_with(u"終わり"))
        return ClassifyEnd(body);
    // Tested after 終わり, so a body with both is an end. ここから with nothing behind it names no block
    // and is Unknown.
    if (body.starts_with(u"ここから")) {
        TAnnotationBody r;
        r.shape = TAnnotationShape::BlockStart;
        r.name = body.substr(4);
        if (r.name.empty())
            return Unknown();
        const std::optional<TNotationOp> op = StyleOp(r.name);
        r.op = op ? *op : TNotationOp::Other;
        return r;
    }
    return ClassifyStart(body);
}

} // namespace

TAnnotationBody ClassifyAnnotationBody(std::u16string_view body)
{
    TAnnotationBody r = ClassifyShape(body);
    // Operations named outright need no form, so theirs stays at kind None. FormOf has to run
    // before TakeCombined, which decides from the form whether to split.
    if (r.op == TNotationOp::Other) {
        r.form = FormOf(r, body);
        TakeCombined(r);
    }
    // Searched in the whole body and for every shape, Unknown included, since the words may sit in
    // a note after a directive.
    r.namesKanbunMarks = body.find(u"返り点") != u16string_view::npos;
    return r;
}
