#include "notation/notation_line.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "document/char_classes.h"
#include "document/notation_marks.h"
#include "notation/annotation_body.h"
#include "notation/external_character.h"
#include "notation/reference_resolver.h"
#include "platform/utf.h"

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Class bits that keep the two halves of the long repetition mark together,
// and the one of a word character, no break inside its word.
constexpr std::uint8_t kMayNotBegin = 0x01;
constexpr std::uint8_t kMayNotEnd = 0x02;
constexpr std::uint8_t kWordCharacter = 0x04;

// Scripts an implicit ruby base is a run of.
enum class TScript : std::uint8_t {
    None, // a unit showing nothing: it joins the run around it
    Kanji,
    Hiragana,
    Katakana,
    Latin,
    LatinDigit,
    WideLatin,
    WideDigit,
    Greek,
    Cyrillic,
    Other, // anything else: a base of one character
};

TScript ScriptOfCodePoint(char32_t c)
{
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
        (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF) || c == U'々' ||
        c == U'〆' || c == U'〇' || c == U'ヶ' || c == U'仝' || c == U'〻')
        return TScript::Kanji;
    if ((c >= 0x3041 && c <= 0x309F))
        return TScript::Hiragana;
    if ((c >= 0x30A0 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
        (c >= 0xFF66 && c <= 0xFF9F))
        return TScript::Katakana;
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
        (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7))
        return TScript::Latin;
    if (c >= U'0' && c <= U'9')
        return TScript::LatinDigit;
    if ((c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A))
        return TScript::WideLatin;
    if (c >= 0xFF10 && c <= 0xFF19)
        return TScript::WideDigit;
    if (c >= 0x370 && c <= 0x3FF)
        return TScript::Greek;
    if (c >= 0x400 && c <= 0x4FF)
        return TScript::Cyrillic;
    return TScript::Other;
}

// The script of a character, looked up in a table for the basic plane.
TScript ScriptOf(char32_t c)
{
    static const std::vector<TScript> basic = [] {
        std::vector<TScript> table(0x10000);
        for (char32_t u = 0; u < 0x10000; ++u)
            table[u] = ScriptOfCodePoint(u);
        return table;
    }();
    return c < 0x10000 ? basic[c] : ScriptOfCodePoint(c);
}

// Characters that take no emphasis mark: spaces, punctuation and brackets.
bool TakesNoMark(char32_t c)
{
    if (c < 0x80)
        return !((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'));
    if (c == 0x3000 || (c >= 0x3001 && c <= 0x3003) || (c >= 0x3008 && c <= 0x3011) ||
        (c >= 0x3014 && c <= 0x301F) || c == 0x30FB || c == 0x2014 || c == 0x2015 || c == 0x2025 ||
        c == 0x2026 || (c >= 0x2018 && c <= 0x201F))
        return true;
    if (c >= 0xFF01 && c <= 0xFF65) {
        const bool letterOrDigit = (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) ||
                                   (c >= 0xFF41 && c <= 0xFF5A);
        return !letterOrDigit;
    }
    return false;
}

TEmphasisMark MarkOf(TNotationOp op)
{
    switch (op) {
    case TNotationOp::SesameDots:
        return TEmphasisMark::Sesame;
    case TNotationOp::WhiteSesameDots:
        return TEmphasisMark::WhiteSesame;
    case TNotationOp::BlackCircleDots:
        return TEmphasisMark::BlackCircle;
    case TNotationOp::WhiteCircleDots:
        return TEmphasisMark::WhiteCircle;
    case TNotationOp::BlackTriangleDots:
        return TEmphasisMark::BlackTriangle;
    case TNotationOp::WhiteTriangleDots:
        return TEmphasisMark::WhiteTriangle;
    case TNotationOp::DoubleCircleDots:
        return TEmphasisMark::DoubleCircle;
    case TNotationOp::FisheyeDots:
        return TEmphasisMark::Fisheye;
    case TNotationOp::CrossDots:
        return TEmphasisMark::Cross;
    default:
        return TEmphasisMark::None;
    }
}

TSideLine LineOf(TNotationOp op)
{
    switch (op) {
    case TNotationOp::SolidLine:
        return TSideLine::Solid;
    case TNotationOp::DoubleLine:
        return TSideLine::Double;
    case TNotationOp::ChainLine:
        return TSideLine::Chain;
    case TNotationOp::DashedLine:
        return TSideLine::Dashed;
    case TNotationOp::WavyLine:
        return TSideLine::Wavy;
    default:
        return TSideLine::None;
    }
}

bool IsStyleOp(TNotationOp op)
{
    return IsEmphasis(op) || IsSideLine(op) || op == TNotationOp::Bold || op == TNotationOp::Italic;
}

bool IsSideText(TNotationOp op)
{
    return op == TNotationOp::Gloss || op == TNotationOp::Ruby;
}

// The style an operation gives one character.
TUnitStyle ApplyStyle(TUnitStyle style, TNotationOp op, bool left, char32_t c)
{
    if (IsEmphasis(op))
        return TakesNoMark(c) ? style : unit_style::WithMark(style, MarkOf(op), left);
    if (IsSideLine(op))
        return c == 0x3000 || c == U' ' ? style : unit_style::WithLine(style, LineOf(op), left);
    if (op == TNotationOp::Bold)
        return style | unit_style::kBold;
    if (op == TNotationOp::Italic)
        return style | unit_style::kItalic;
    return style;
}

bool IsBlank(std::u16string_view s)
{
    return std::all_of(s.begin(), s.end(),
                       [](char16_t c) { return c == u' ' || c == u'　' || c == u'\t'; });
}

// What a line holds of what the full notation reads: plain text alone, text
// and ruby alone (｜ 《), or more: an annotation or external character (each
// starts with ［), a doubled repetition mark (／) or an accent group (〔).
enum class TLineForm : std::uint8_t { Text, Ruby, More };

TLineForm FormOf(std::u16string_view line)
{
    bool ruby = false;
    for (const char16_t c : line) {
        if (c == kOpenBracket || c == u'／' || c == u'〔')
            return TLineForm::More;
        ruby |= c == u'｜' || c == u'《';
    }
    return ruby ? TLineForm::Ruby : TLineForm::Text;
}

std::u16string ResolvedOrEmpty(std::u16string_view body)
{
    ExternalCharacter ec = ResolveExternalCharacter(body);
    return ec.kind == ExternalCharacterKind::kResolved ? std::move(ec.text) : std::u16string();
}

} // namespace

namespace {

// External characters resolved in s, also inside annotations down to a few
// levels (deeper ones stay as written, which keeps the work linear).
void AppendResolved(std::u16string_view s, int depth, std::u16string& out)
{
    std::vector<TToken> tokens;
    ScanLine(s, tokens);
    for (const TToken& t : tokens) {
        if (t.kind == TTokenKind::ExternalChar) {
            const std::u16string text = ResolvedOrEmpty(AnnotationBody(s, t));
            if (!text.empty()) {
                out += text;
                continue;
            }
        } else if (t.kind == TTokenKind::Annotation && depth > 0) {
            out += kAnnotationOpener;
            AppendResolved(AnnotationBody(s, t), depth - 1, out);
            out += kCloseBracket;
            continue;
        }
        out.append(s.substr(t.begin, t.end - t.begin));
    }
}

} // namespace

std::u16string InlineNotationText(std::u16string_view s)
{
    // With no annotation or external character (［) and no doubled
    // repetition mark (／) the text is as written.
    if (s.find_first_of(u"［／") == std::u16string_view::npos)
        return std::u16string(s);
    std::u16string out;
    out.reserve(s.size());
    AppendResolved(s, 3, out);
    const std::vector<DoubledRepetitionMark> marks = FindDoubledRepetitionMarks(out);
    if (marks.empty())
        return out;
    std::u16string joined;
    joined.reserve(out.size());
    std::size_t done = 0;
    for (const DoubledRepetitionMark& m : marks) {
        joined.append(out, done, m.begin - done);
        joined.append(m.vertical);
        done = m.begin + m.length;
    }
    joined.append(out, done);
    return joined;
}

namespace {

// What an inline style sets in the units it covers: the bits it sets in the
// mask it owns, and whether each run it covers is set as one piece
// (kRunStart on its first unit).
struct TInlineStyle {
    TUnitStyle bits = 0;
    TUnitStyle mask = 0;
    bool run = false;
};

// The small type of captions and of a missing picture's description: two
// steps below the body, so it takes less room along the line too.
constexpr TInlineStyle kSmallType{unit_style::WithSizeStep(0, -2), unit_style::kSizeMask, false};

// The unit style of an inline style form (縦中横, 割り注, N段階大きな文字 …).
TInlineStyle InlineStyleOf(const TAnnotationForm& form)
{
    using namespace unit_style;
    switch (form.style) {
    case TInlineForm::TateChuYoko:
        return {kTateChuYoko, kTateChuYoko, true};
    case TInlineForm::Sideways:
        return {kSideways, kSideways, false};
    case TInlineForm::RuledBox:
        return {kRuledBox, kRuledBox, false};
    case TInlineForm::Raised:
        return {kScriptRaised << kScriptShift, kScriptMask, false};
    case TInlineForm::Lowered:
        return {kScriptLowered << kScriptShift, kScriptMask, false};
    case TInlineForm::Caption:
        return kSmallType;
    case TInlineForm::Small:
        return {kSmall, kSmall, false};
    case TInlineForm::Italic:
        return {kItalic, kItalic, false};
    case TInlineForm::Warichu:
        return {kWarichu << kInsetShift, kInsetMask, true};
    case TInlineForm::Size:
        // A size without its step only ends one.
        return {form.steps ? WithSizeStep(0, form.steps) : TUnitStyle(0), kSizeMask, false};
    }
    return {};
}

TUnitStyle WithInlineStyle(TUnitStyle style, const TInlineStyle& on)
{
    return (style & ~on.mask) | on.bits;
}

// The blocks open across lines, and the break waiting for the next line.
struct TBlocks : TBlockState {
    // Takes a block start or end, a break or a line directive standing on a
    // line of its own; false when it is none the reader knows.
    bool Apply(const TAnnotationBody& b);

private:
    bool OpenBlock(const TAnnotationBody& b);
    bool CloseBlock(TFormKind kind);
    // Closes every block a combined start opened.
    void CloseCombined();
};

bool TBlocks::Apply(const TAnnotationBody& b)
{
    if (b.moreCount > 0) {
        // Each part of a combined directive in turn; a block start's parts
        // are remembered to close together.
        const TUnitStyle before = style;
        TAnnotationBody part = b;
        part.moreCount = 0;
        bool any = Apply(part);
        std::uint32_t kinds = 1u << static_cast<unsigned>(b.form.kind);
        for (std::size_t k = 0; k < b.moreCount; ++k) {
            part.form = b.more[k];
            part.form.noteFollows = b.form.noteFollows;
            any = Apply(part) || any;
            kinds |= 1u << static_cast<unsigned>(b.more[k].kind);
        }
        if (b.shape == TAnnotationShape::BlockStart) {
            combinedKinds = kinds;
            combinedStyle = style & ~before;
        }
        return any;
    }
    const TAnnotationForm& f = b.form;
    if (b.shape == TAnnotationShape::Point) {
        if (f.kind == TFormKind::PageBreak) {
            pendingBreak = f.pageBreak;
            pageCentre = false;
            return true;
        }
        if (f.kind == TFormKind::PageCentre) {
            pageCentre = true;
            return true;
        }
        return f.kind == TFormKind::Indent || f.kind == TFormKind::EndAlign;
    }
    // A caption or a sideways run opened and closed on lines of their own
    // covers the lines between them.
    const bool lineRange =
        (b.shape == TAnnotationShape::RangeStart || b.shape == TAnnotationShape::RangeEnd) &&
        f.kind == TFormKind::InlineStyle &&
        (f.style == TInlineForm::Caption || f.style == TInlineForm::Sideways);
    if (lineRange) {
        const TInlineStyle on = InlineStyleOf(f);
        style =
            b.shape == TAnnotationShape::RangeStart ? WithInlineStyle(style, on) : style & ~on.mask;
        return true;
    }
    if (b.shape != TAnnotationShape::BlockStart && b.shape != TAnnotationShape::BlockEnd)
        return false;
    const bool open = b.shape == TAnnotationShape::BlockStart;
    if (IsStyleOp(b.op)) {
        const TUnitStyle on = ApplyStyle(0, b.op, b.left, U'あ');
        style = open ? style | on : style & ~on;
        return true;
    }
    // Inline styles over whole lines (ここから横組み, ここから１段階小さな文字 …).
    if (f.kind == TFormKind::InlineStyle) {
        const TInlineStyle on = InlineStyleOf(f);
        if (open && !on.bits)
            return false;
        if (open && f.noteFollows)
            noteLeft = !b.namesKanbunMarks;
        style = open ? WithInlineStyle(style, on) : style & ~on.mask;
        if (!open && (combinedStyle & on.mask))
            CloseCombined();
        return true;
    }
    if (open)
        return OpenBlock(b);
    const bool closed = CloseBlock(f.kind);
    if (closed && (combinedKinds & (1u << static_cast<unsigned>(f.kind))))
        CloseCombined();
    return closed;
}

void TBlocks::CloseCombined()
{
    const std::uint32_t kinds = combinedKinds;
    combinedKinds = 0;
    for (unsigned k = 0; k < 32; ++k)
        if (kinds & (1u << k))
            CloseBlock(static_cast<TFormKind>(k));
    style &= ~combinedStyle;
    combinedStyle = 0;
}

bool TBlocks::OpenBlock(const TAnnotationBody& b)
{
    const TAnnotationForm& f = b.form;
    // A directive followed by free text: the text stays as a note unless it
    // is about kanbun marks typed as text.
    if (f.noteFollows)
        noteLeft = !b.namesKanbunMarks;
    switch (f.kind) {
    case TFormKind::Indent:
        // A new indent block takes the place of the one open.
        indent = true;
        indentFirst = f.first;
        indentRest = f.rest;
        return true;
    case TFormKind::EndAlign:
        endAlign = f.first;
        return true;
    case TFormKind::LineLimit:
        lineLimit = f.first;
        return true;
    case TFormKind::Box:
        box = true;
        return true;
    case TFormKind::Centre:
        centre = true;
        return true;
    case TFormKind::Heading:
        heading = f.first;
        headingGoesOn = false;
        return true;
    default:
        return false;
    }
}

bool TBlocks::CloseBlock(TFormKind kind)
{
    // An end with no block of its kind open is taken and changes nothing.
    // A closed block keeps none of its settings, so the states of two
    // builders meet as soon as their blocks do.
    switch (kind) {
    case TFormKind::Indent:
        indent = false;
        indentFirst = 0;
        indentRest = 0;
        return true;
    case TFormKind::EndAlign:
        endAlign = TLineBlock::kNoEndAlign;
        return true;
    case TFormKind::LineLimit:
        lineLimit = 0;
        return true;
    case TFormKind::Box:
        box = false;
        return true;
    case TFormKind::Centre:
        centre = false;
        return true;
    case TFormKind::Heading:
        // Whether a heading goes on matters only inside a heading block.
        heading = 0;
        headingGoesOn = false;
        return true;
    default:
        return false;
    }
}

// Appends text to out with its characters' attribute bytes and no style.
void AppendAsWritten(std::u16string_view text, const TUnitClasses& classes, TLineText& out)
{
    const std::size_t at = out.text.size();
    out.text.append(text);
    out.attr.resize(at + text.size());
    std::uint8_t* attr = out.attr.data() + at;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        attr[i] = static_cast<std::uint8_t>((classes[c] & TUnitClasses::kClassBits) |
                                            (IsLatinLetterBeyondAscii(c) ? kWordCharacter : 0));
    }
}

// Appends an entry of text to list, the characters' attribute bytes from
// their classes (and extra), their styles from styles when given.
void AppendEntry(TLineText& out, const TUnitClasses& classes, TTextList& list,
                 std::u16string_view text, const TUnitStyle* styles, const std::uint8_t* extra,
                 TRubyInfo info)
{
    TTextEntry e;
    const std::size_t at = out.text.size();
    e.start = static_cast<std::uint32_t>(at);
    e.length = static_cast<std::uint32_t>(text.size());
    e.info = info;
    out.text.append(text);
    out.attr.resize(at + text.size());
    out.style.resize(at + text.size());
    std::uint8_t* attr = out.attr.data() + at;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A picture breaks like a kanji, whatever class its unit has;
        // Latin letters beyond ASCII (ö, æ, ł) hold their word together
        // as ASCII ones do.
        const bool picture = styles && (styles[i] & unit_style::kPicture);
        const char16_t c = text[i];
        const bool letter = IsLatinLetterBeyondAscii(c);
        attr[i] = static_cast<std::uint8_t>((picture ? 0 : classes[c] & TUnitClasses::kClassBits) |
                                            (letter ? kWordCharacter : 0) | (extra ? extra[i] : 0));
    }
    if (styles)
        std::copy(styles, styles + text.size(),
                  out.style.begin() + static_cast<std::ptrdiff_t>(at));
    list.push_back(e);
}

// The description after the ※ of a character that has no code: smaller
// type that takes less room along the line and breaks as text does, without
// the emphasis marks of the range it stands in.
constexpr TUnitStyle DescriptionStyle(TUnitStyle style)
{
    style &= ~(unit_style::kRunStart | unit_style::kMarkMask | unit_style::kMarkLeft);
    return unit_style::WithSizeStep(style, unit_style::SizeStep(style) - 3);
}

// The plain run of a line being written: the end of out's text from its
// start on, which becomes an entry of out.Str when it closes.
class TRunWriter {
public:
    TRunWriter(TLineText& out, const TUnitClasses& classes) : out_(out), classes_(classes) {}

    // Appends text to the run in style; extra goes to its first unit, and
    // with smallTail the units after the first are set small.
    void Add(std::u16string_view text, TUnitStyle style, std::uint8_t extra, bool smallTail,
             std::uint32_t linePos)
    {
        if (text.empty())
            return;
        const std::size_t at = out_.text.size();
        if (from_ == SIZE_MAX) {
            from_ = at;
            start_ = static_cast<std::int32_t>(linePos) + 1;
        }
        out_.text.append(text);
        out_.attr.resize(at + text.size());
        out_.style.resize(at + text.size());
        // A run set as one piece starts at its first unit only.
        const TUnitStyle rest =
            smallTail ? DescriptionStyle(style) : (style & ~unit_style::kRunStart);
        for (std::size_t k = 0; k < text.size(); ++k) {
            const TUnitStyle own = k == 0 ? style : rest;
            // A picture breaks like a kanji, whatever class its unit has;
            // Latin letters beyond ASCII hold their word together.
            const char16_t c = text[k];
            out_.attr[at + k] = static_cast<std::uint8_t>(
                ((own & unit_style::kPicture) ? 0 : classes_[c] & TUnitClasses::kClassBits) |
                (IsLatinLetterBeyondAscii(c) ? kWordCharacter : 0) | (k == 0 ? extra : 0));
            out_.style[at + k] = own;
        }
    }
    bool Empty() const { return from_ == SIZE_MAX; }
    // Where the run open started in the line, plus one; -1 with none open.
    std::int32_t Start() const { return start_; }
    // Closes the run as an entry of list (an empty one with none open).
    void Flush(TTextList& list, TRubyInfo info)
    {
        TTextEntry e;
        e.start = static_cast<std::uint32_t>(Empty() ? out_.text.size() : from_);
        e.length = static_cast<std::uint32_t>(out_.text.size()) - e.start;
        e.info = info;
        list.push_back(e);
        from_ = SIZE_MAX;
        start_ = -1;
    }
    void FlushPlain()
    {
        if (!Empty())
            Flush(out_.Str, TRubyInfo{-1, start_});
    }
    std::uint32_t Here() const { return static_cast<std::uint32_t>(out_.text.size()); }

private:
    TLineText& out_;
    const TUnitClasses& classes_;
    std::size_t from_ = SIZE_MAX;
    std::int32_t start_ = -1;
};

// One line on its way through the stages of a build.
struct TLineWork {
    TLineWork(std::u16string_view text, TLinePart linePart, TLineText& lineOut)
        : line(text), part(linePart), out(lineOut)
    {
        block.part = linePart;
    }

    std::u16string_view line;
    TLinePart part;
    TLineText& out;
    TLineBlock block;
    // Text and ruby alone, taking the short way; in no style too, written
    // straight out from the line.
    bool plain = false;
    bool direct = false;
    // The line holds ／ and may hold a doubled repetition mark.
    bool repetition = false;
    TLineAnnotations resolved;
    // What the line's own annotations say of it as a whole.
    int heading = 0;
    std::optional<std::pair<int, int>> indent;
    int endAlign = TLineBlock::kNoEndAlign;
    std::uint32_t endAlignAt = 0; // the unit the end-aligned text starts with

    // The text of a ruby text or a note as it shows.
    std::u16string InlineText(std::u16string_view s) const
    {
        return plain ? std::u16string(s) : InlineNotationText(s);
    }
};

} // namespace

struct TNotationLineBuilder::TState {
    std::shared_ptr<const TUnitClasses> classes;
    TBlocks blocks;
    // The headings of the line built last, and whether the first goes on
    // from the line before (a heading block of several lines).
    std::vector<THeading> headings;
    bool headingGoesOn = false;

    // One visible unit of the line and what it shows.
    struct TUnit {
        std::uint32_t begin = 0; // in the line
        std::uint32_t end = 0;
        std::uint32_t textStart = 0; // in shown
        std::uint32_t textLength = 0;
        TScript script = TScript::None;
        std::uint8_t extraAttr = 0;
        bool smallTail = false; // the units after the first are set small
        std::int32_t group = -1;
        TUnitStyle style = 0;
    };
    // A base with the strings set beside it.
    struct TGroup {
        std::uint32_t first = 0; // units [first, last)
        std::uint32_t last = 0;
        std::uint32_t spanEnd = 0; // in the line: where the group's notation ends
        std::optional<std::u16string> right;
        std::optional<std::u16string> left;
    };
    // A piece of the line shown as written: an annotation left in the text.
    // Or a piece of notation shown as something else: a kanbun mark, a
    // picture, a picture's description when it is not there.
    struct TRaw {
        TRaw(std::uint32_t from, std::uint32_t to) : begin(from), end(to) {}
        std::uint32_t begin;
        std::uint32_t end;
        bool replaced = false;
        std::u16string text; // shown instead, in style
        TUnitStyle style = 0;
        std::int32_t picture = -1; // index in pictures: shown as the picture
    };
    // A picture the line shows, with its ruby and caption.
    struct TPictureShown {
        std::string file;
        std::u16string description;
        int width = 0;
        int height = 0;
        bool figure = false;
        std::u16string ruby;
    };

    struct THeadingRun {
        int level;
        std::uint32_t from; // units [from, to)
        std::uint32_t to;
    };

    bool shortcut = true; // lines of text and ruby alone take the short way
    std::vector<TToken> tokens;
    std::vector<TUnit> units;
    std::vector<TGroup> groups;
    std::vector<TRaw> raws;
    std::vector<TPictureShown> pictures;
    std::vector<TNotationLineBuilder::TPictureName> pictureNames; // of the line built last
    TPictureProbe probe;
    std::u16string shown;
    std::vector<std::uint32_t> unitAt; // line position → unit index, or kNone
    // Room reused from line to line.
    std::vector<std::int32_t> pictureOfToken;
    std::vector<bool> tokenInRuby;
    std::vector<TRaw> literalRuby; // 《…》 with no base: shown as written
    std::vector<bool> hidden;
    std::vector<THeadingRun> headingRuns;
    std::vector<TRaw> replacements;
    std::vector<std::uint32_t> unitOffset;
    std::vector<TUnitStyle> sideStyles; // of a string set beside a base
    // Block ends written inside a line of text: the blocks close after it.
    std::vector<TAnnotationBody> endsInLine;

    // The stages of a build, in the order they run.
    bool WritePlainLine(TLineWork& w);
    void Resolve(TLineWork& w);
    bool TakeBlockLine(TLineWork& w);
    void MakePlainUnits(TLineWork& w);
    void MakeResolvedUnits(TLineWork& w);
    void JoinRepetitionMarks(TLineWork& w);
    void ComposeAccents(TLineWork& w);
    void FindPictures(TLineWork& w);
    void CutRuby(TLineWork& w);
    void ApplyAnnotations(TLineWork& w);
    void MarkHeadings(TLineWork& w);
    void CollectRaws(TLineWork& w);
    void WriteDirect(TLineWork& w);
    void Write(TLineWork& w);
    void SetLineBlock(TLineWork& w);
    TLineBlock Finish(TLineWork& w) const;

    // Parts of the stages.
    void TakeCarriedBlock(TLineWork& w);
    std::uint32_t RubyBaseStart(std::uint32_t floor, std::uint32_t before,
                                std::optional<std::uint32_t> barEnd) const;
    bool ApplyInline(TLineWork& w, std::size_t i, bool found);
    bool ApplyLineForm(TLineWork& w, std::size_t i, bool found);
    bool TakeBlockEnd(std::size_t i, const TResolvedAnnotation& a);
    void ApplyStyleOrSide(TLineWork& w, std::size_t i, bool found);
    void StyleUnits(std::uint32_t from, std::uint32_t to, TNotationOp op, bool left);
    void StyleRun(std::uint32_t from, std::uint32_t to, const TInlineStyle& on);
    bool AttachSide(std::uint32_t from, std::uint32_t to, std::u16string text, bool left);
    std::uint32_t WriteUnitRun(TRunWriter& run, std::uint32_t k, std::size_t raw, bool needOffsets);
    bool WriteGroup(TLineWork& w, TRunWriter& run, const TGroup& g, bool needOffsets);
    void WriteRawsBefore(TLineWork& w, TRunWriter& run, std::size_t& raw, std::uint32_t pos);
    void WriteRaw(TLineWork& w, TRunWriter& run, const TRaw& r);
    void WritePicture(TLineWork& w, TRunWriter& run, const TRaw& r);

    std::u16string_view UnitText(const TUnit& u) const
    {
        return std::u16string_view(shown.data() + u.textStart, u.textLength);
    }
    void SetText(TUnit& u, std::u16string_view text)
    {
        // Replacement text is never longer than the unit's: written in place.
        std::copy(text.begin(), text.end(), shown.begin() + u.textStart);
        u.textLength = static_cast<std::uint32_t>(text.size());
        u.script = text.empty() ? TScript::None : ScriptOf(CodePointAt(text, 0));
    }
    std::int32_t PictureAt(std::size_t token) const
    {
        return pictureOfToken.empty() ? -1 : pictureOfToken[token];
    }
};

const std::vector<THeading>& TNotationLineBuilder::LineHeadings() const
{
    return s_->headings;
}

bool TNotationLineBuilder::HeadingGoesOn() const
{
    return s_->headingGoesOn;
}

void TNotationLineBuilder::SetPictureProbe(TPictureProbe probe)
{
    s_->probe = std::move(probe);
}

const std::vector<TNotationLineBuilder::TPictureName>& TNotationLineBuilder::LinePictures() const
{
    return s_->pictureNames;
}

const TBlockState& TNotationLineBuilder::CarriedState() const
{
    return s_->blocks;
}

void TNotationLineBuilder::SetCarriedState(const TBlockState& state)
{
    static_cast<TBlockState&>(s_->blocks) = state;
}

void TNotationLineBuilder::SetShortcut(bool on)
{
    s_->shortcut = on;
}

TNotationLineBuilder::TNotationLineBuilder(std::shared_ptr<const TUnitClasses> units)
    : s_(std::make_unique<TState>())
{
    s_->classes = std::move(units);
}
TNotationLineBuilder::TNotationLineBuilder(TNotationLineBuilder&&) noexcept = default;
TNotationLineBuilder& TNotationLineBuilder::operator=(TNotationLineBuilder&&) noexcept = default;
TNotationLineBuilder::~TNotationLineBuilder() = default;

TLineBlock TNotationLineBuilder::Build(std::u16string_view line, TLinePart part, TLineText& out)
{
    TState& st = *s_;
    out.Clear();
    TLineWork w(line, part, out);
    st.headings.clear();
    st.headingGoesOn = false;
    st.pictureNames.clear();
    // A block still open at the end of the body closes there.
    if (part == TLinePart::Footer)
        st.blocks = TBlocks{};
    if (part == TLinePart::SymbolKey) {
        if (!line.empty())
            AppendEntry(out, *st.classes, out.Str, line, nullptr, nullptr, TRubyInfo{-1, 1});
        return st.Finish(w);
    }
    if (st.WritePlainLine(w))
        return st.Finish(w);
    st.Resolve(w);
    if (st.TakeBlockLine(w))
        return st.Finish(w);
    st.units.clear();
    st.shown.clear();
    if (w.plain)
        st.MakePlainUnits(w);
    st.MakeResolvedUnits(w);
    st.JoinRepetitionMarks(w);
    st.ComposeAccents(w);
    st.FindPictures(w);
    st.CutRuby(w);
    st.ApplyAnnotations(w);
    st.MarkHeadings(w);
    st.CollectRaws(w);
    if (w.direct) {
        st.WriteDirect(w);
        if (part == TLinePart::Body)
            st.TakeCarriedBlock(w);
    } else {
        st.Write(w);
        if (part == TLinePart::Body)
            st.SetLineBlock(w);
    }
    for (const TAnnotationBody& end : st.endsInLine)
        st.blocks.Apply(end);
    return st.Finish(w);
}

TLineBlock TNotationLineBuilder::TState::Finish(TLineWork& w) const
{
    TLineText& out = w.out;
    if (std::all_of(out.style.begin(), out.style.end(), [](TUnitStyle s) { return s == 0; }))
        out.style.clear();
    return w.block;
}

// The blocks the line stands in, and the break waiting for it.
void TNotationLineBuilder::TState::TakeCarriedBlock(TLineWork& w)
{
    TBlocks& b = blocks;
    TLineBlock& block = w.block;
    if (b.indent) {
        block.indentFirst = static_cast<std::uint8_t>(b.indentFirst);
        block.indentRest = static_cast<std::uint8_t>(b.indentRest);
    }
    if (b.endAlign != TLineBlock::kNoEndAlign)
        block.endAlign = static_cast<std::int16_t>(b.endAlign);
    block.lineLimit = static_cast<std::uint8_t>(b.lineLimit);
    block.boxed = b.box;
    block.centred = b.centre;
    block.pageCentre = b.pageCentre;
    block.sidewaysRows = (b.style & unit_style::kSideways) != 0;
    block.breakBefore = b.pendingBreak;
    b.pendingBreak = TPageBreak::None;
}

// Sets the way the line takes. A line of text and ruby alone, outside a
// heading block, is plain: its units are its characters outside ruby, each
// shown as written, and its ruby texts are as written too; in no style at
// all it is written straight out. Plain text alone in no style is written
// here, as one atom of the whole line: true then.
bool TNotationLineBuilder::TState::WritePlainLine(TLineWork& w)
{
    const TLineForm form = shortcut && !(w.part == TLinePart::Body && blocks.heading)
                               ? FormOf(w.line)
                               : TLineForm::More;
    w.plain = form != TLineForm::More;
    w.direct = w.plain && blocks.style == 0;
    if (!w.direct || form != TLineForm::Text)
        return false;
    if (!w.line.empty()) {
        AppendAsWritten(w.line, *classes, w.out);
        w.out.Str.push_back({0, static_cast<std::uint32_t>(w.line.size()), TRubyInfo{-1, 1}});
    }
    if (w.part == TLinePart::Body)
        TakeCarriedBlock(w);
    return true;
}

void TNotationLineBuilder::TState::Resolve(TLineWork& w)
{
    ScanLine(w.line, tokens);
    if (!w.plain)
        w.resolved = ResolveLine(w.line, tokens, ResolvedOrEmpty);
}

// A line of block and break annotations alone shows nothing; they open and
// close blocks for the lines that follow. True for such a line.
bool TNotationLineBuilder::TState::TakeBlockLine(TLineWork& w)
{
    if (w.part != TLinePart::Body || w.resolved.annotations.empty())
        return false;
    bool only = true;
    for (const TToken& t : tokens)
        if (t.kind != TTokenKind::Annotation &&
            !(t.kind == TTokenKind::Text && IsBlank(w.line.substr(t.begin, t.end - t.begin))))
            only = false;
    const TBlocks saved = blocks;
    blocks.noteLeft = false;
    for (const TResolvedAnnotation& a : w.resolved.annotations)
        if (only && !blocks.Apply(a.body))
            only = false;
    if (only && !blocks.noteLeft) {
        w.block.annotationsOnly = true;
        return true;
    }
    // A line of directives, one with a note: the blocks open, and the line
    // shows the note. Anything else opens nothing.
    if (!only)
        blocks = saved;
    blocks.noteLeft = false;
    return false;
}

// The units of a plain line: its characters outside ruby texts.
void TNotationLineBuilder::TState::MakePlainUnits(TLineWork& w)
{
    const std::u16string_view line = w.line;
    bool inRuby = false;
    for (const TToken& t : tokens) {
        if (t.kind == TTokenKind::RubyOpen)
            inRuby = true;
        else if (t.kind == TTokenKind::RubyClose)
            inRuby = false;
        if (t.kind != TTokenKind::Text || inRuby)
            continue;
        // A pair is one unit, never split at the token's end.
        const std::u16string_view text = line.substr(0, t.end);
        for (std::uint32_t i = t.begin; i < t.end;) {
            const std::uint32_t end = i + static_cast<std::uint32_t>(CodePointLength(text, i));
            const char32_t c = CodePointAt(text, i);
            TUnit& u = units.emplace_back();
            u.begin = i;
            u.end = end;
            u.textStart = static_cast<std::uint32_t>(shown.size());
            u.textLength = end - i;
            if (!w.direct) // written straight out from the line
                shown.append(line.data() + i, end - i);
            u.script = ScriptOf(c);
            u.style = blocks.style;
            i = end;
        }
    }
}

// The units the resolver found and what each shows: external characters
// resolved, or as written with their description small.
void TNotationLineBuilder::TState::MakeResolvedUnits(TLineWork& w)
{
    const std::u16string_view line = w.line;
    // Only a line with ／ can hold a doubled repetition mark.
    w.repetition = !w.plain && line.find(u'／') != std::u16string_view::npos;
    if (w.repetition)
        unitAt.assign(line.size(), kNone);
    shown.reserve(line.size());
    for (const TVisibleUnit& v : w.resolved.units) {
        TUnit& u = units.emplace_back();
        u.begin = v.begin;
        u.end = v.end;
        u.textStart = static_cast<std::uint32_t>(shown.size());
        const std::u16string_view written(line.data() + v.begin, v.end - v.begin);
        bool kanji = false;
        if (written.size() > 3 && written[0] == kReferenceMark && written[1] == kOpenBracket) {
            const std::size_t opener = kExternalCharOpener.size();
            const ExternalCharacter ec =
                ResolveExternalCharacter(written.substr(opener, written.size() - opener - 1));
            if (ec.kind == ExternalCharacterKind::kResolved) {
                shown += ec.text;
                kanji = ec.isKanji;
            } else {
                shown += written;
                u.smallTail = ec.kind == ExternalCharacterKind::kDescriptionOnly;
                kanji = ec.isKanji;
            }
        } else {
            // A character of the text, its code point the unit's value.
            if (written.size() == 1)
                shown.push_back(written[0]);
            else
                shown.append(written);
            u.textLength = static_cast<std::uint32_t>(written.size());
            u.script = ScriptOf(v.value);
            u.style = blocks.style;
            if (w.repetition)
                unitAt[v.begin] = static_cast<std::uint32_t>(units.size() - 1);
            continue;
        }
        u.textLength = static_cast<std::uint32_t>(shown.size()) - u.textStart;
        const std::u16string_view text = UnitText(u);
        u.script = kanji ? TScript::Kanji : ScriptOf(text.empty() ? 0 : CodePointAt(text, 0));
        u.style = blocks.style;
        if (w.repetition)
            unitAt[v.begin] = static_cast<std::uint32_t>(units.size() - 1);
    }
}

// The doubled repetition mark: two halves kept on one line.
void TNotationLineBuilder::TState::JoinRepetitionMarks(TLineWork& w)
{
    if (!w.repetition)
        return;
    for (const DoubledRepetitionMark& m : FindDoubledRepetitionMarks(w.line)) {
        const std::uint32_t first = unitAt[m.begin];
        if (first == kNone || first + m.length > units.size())
            continue;
        bool contiguous = true;
        for (std::size_t k = 0; k < m.length; ++k)
            if (units[first + k].begin != m.begin + k || units[first + k].textLength != 1)
                contiguous = false;
        if (!contiguous)
            continue;
        SetText(units[first], m.vertical.substr(0, 1));
        units[first].extraAttr |= kMayNotEnd;
        for (std::size_t k = 1; k + 1 < m.length; ++k)
            SetText(units[first + k], u"");
        TUnit& last = units[first + m.length - 1];
        SetText(last, m.vertical.substr(1, 1));
        last.extraAttr |= kMayNotBegin;
        units[first].script = last.script = TScript::Kanji; // an iteration mark
    }
}

// Accent groups, found on what the line shows (a note inside a group may
// quote brackets of its own): the brackets go, and each letter with its
// mark becomes one. Brackets around nothing to compose stay.
void TNotationLineBuilder::TState::ComposeAccents(TLineWork& w)
{
    if (w.plain || shown.find(u'〔') == std::u16string::npos)
        return;
    std::uint32_t open = kNone;
    std::u16string letters;
    std::vector<std::uint32_t> owner;
    for (std::uint32_t k = 0; k < units.size(); ++k) {
        const std::u16string_view text = UnitText(units[k]);
        const char16_t only = text.size() == 1 ? text[0] : char16_t(0);
        if (only == u'〔') {
            open = k;
            letters.clear();
            owner.clear();
        } else if (only == u'〕' && open != kNone) {
            struct TComposed {
                std::size_t at;
                std::size_t used;
                char16_t letter;
            };
            std::vector<TComposed> composed;
            for (std::size_t j = 0; j < letters.size();) {
                char16_t c = 0;
                const std::size_t used = ComposeAccentAt(letters, j, c);
                if (used == 0) {
                    ++j;
                    continue;
                }
                composed.push_back({j, used, c});
                j += used;
            }
            if (!composed.empty()) {
                SetText(units[open], u"");
                SetText(units[k], u"");
                for (const TComposed& c : composed) {
                    SetText(units[owner[c.at]], std::u16string_view(&c.letter, 1));
                    for (std::size_t j = 1; j < c.used; ++j)
                        SetText(units[owner[c.at + j]], u"");
                }
            }
            open = kNone;
        } else if (open != kNone && text.size() == 1) {
            letters.push_back(text[0]);
            owner.push_back(k);
        }
    }
}

// Pictures: found first, as ruby may stand on one.
void TNotationLineBuilder::TState::FindPictures(TLineWork& w)
{
    pictures.clear();
    pictureOfToken.clear();
    for (const TResolvedAnnotation& a : w.resolved.annotations) {
        const TAnnotationForm& note = a.body.form;
        if (note.kind != TFormKind::Picture)
            continue;
        TPictureShown p;
        p.file = Utf16ToUtf8(note.file);
        p.width = note.width;
        p.height = note.height;
        // A captioned figure names its caption, which the text then gives
        // as a caption of its own: the figure shows it once, there. Missing,
        // it is described by what it is (図).
        std::u16string_view what = note.text;
        constexpr std::u16string_view kCaptioned = u"のキャプション付きの";
        if (const std::size_t k = what.rfind(kCaptioned); !note.caption.empty() &&
                                                          k != std::u16string_view::npos &&
                                                          k + kCaptioned.size() < what.size())
            what.remove_prefix(k + kCaptioned.size());
        p.description = InlineNotationText(what);
        p.figure = units.empty();
        std::optional<TPictureSize> size = probe ? probe(p.file) : std::nullopt;
        if (size && (size->width <= 0 || size->height <= 0) && p.width > 0)
            size = TPictureSize{p.width, p.height};
        if (size && size->width > 0 && size->height > 0) {
            if (p.width <= 0) {
                p.width = size->width;
                p.height = size->height;
            }
        } else {
            p.width = p.height = 0; // not there: its description shows
        }
        if (pictureOfToken.empty())
            pictureOfToken.assign(tokens.size(), -1);
        pictureOfToken[a.token] = static_cast<std::int32_t>(pictures.size());
        pictures.push_back(std::move(p));
    }
}

// The first unit of the base of a ruby whose 《 follows unit before - 1:
// the units after the ｜ (at barEnd), or the run of one script ending at the
// 《, units showing nothing joining it; units before floor belong to earlier
// groups. before when there is none.
std::uint32_t TNotationLineBuilder::TState::RubyBaseStart(std::uint32_t floor, std::uint32_t before,
                                                          std::optional<std::uint32_t> barEnd) const
{
    std::uint32_t first = before;
    if (barEnd) {
        while (first > floor && units[first - 1].begin >= *barEnd)
            --first;
        return first;
    }
    std::uint32_t k = before;
    while (k > floor && units[k - 1].script == TScript::None)
        --k;
    if (k > floor) {
        const TScript script = units[k - 1].script;
        first = k - 1;
        if (script != TScript::Other)
            while (first > floor &&
                   (units[first - 1].script == script || units[first - 1].script == TScript::None))
                --first;
        while (first < before && units[first].script == TScript::None)
            ++first;
    }
    return first;
}

// Ruby groups, in the order of their 《.
void TNotationLineBuilder::TState::CutRuby(TLineWork& w)
{
    groups.clear();
    tokenInRuby.assign(tokens.size(), false);
    literalRuby.clear();
    std::uint32_t floor = 0;  // units before it belong to earlier groups
    std::uint32_t passed = 0; // units before the last 《 met
    std::size_t bar = kNone;
    // An implicit base never reaches back across the start or end of a
    // range or block (the end of a 割り注 note, of emphasis …): units before
    // the last one met belong to what it opens or closes.
    std::uint32_t wall = 0;
    std::size_t annotation = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const TToken& t = tokens[i];
        if (t.kind == TTokenKind::RubyBar) {
            bar = i;
            continue;
        }
        if (t.kind == TTokenKind::Annotation && annotation < w.resolved.annotations.size()) {
            const TAnnotationShape shape = w.resolved.annotations[annotation++].body.shape;
            if (shape == TAnnotationShape::RangeStart || shape == TAnnotationShape::RangeEnd ||
                shape == TAnnotationShape::BlockStart || shape == TAnnotationShape::BlockEnd) {
                while (wall < units.size() && units[wall].begin < t.begin)
                    ++wall;
            }
            continue;
        }
        if (t.kind != TTokenKind::RubyOpen)
            continue;
        std::size_t j = i + 1;
        while (j < tokens.size() && tokens[j].kind != TTokenKind::RubyClose)
            ++j;
        if (j == tokens.size())
            break; // the scanner pairs them; defensive
        for (std::size_t k = i + 1; k < j; ++k)
            tokenInRuby[k] = true;
        const std::u16string_view text = w.line.substr(t.end, tokens[j].begin - t.end);
        // Ruby on a picture: the picture is its base.
        if (i > 0 && tokens[i - 1].kind == TTokenKind::Annotation && PictureAt(i - 1) >= 0) {
            pictures[static_cast<std::size_t>(PictureAt(i - 1))].ruby = w.InlineText(text);
            bar = kNone;
            i = j;
            continue;
        }
        // Units before the 《: those with begin < t.begin (the units are in
        // line order, and so are the 《).
        while (passed < units.size() && units[passed].begin < t.begin)
            ++passed;
        const std::uint32_t before = passed;
        const std::uint32_t first =
            bar != kNone ? RubyBaseStart(floor, before, tokens[bar].end)
                         : RubyBaseStart(std::max(floor, wall), before, std::nullopt);
        bar = kNone;
        if (first == before) {
            literalRuby.push_back({t.begin, tokens[j].end});
        } else {
            TGroup g;
            g.first = first;
            g.last = before;
            g.spanEnd = tokens[j].end;
            g.right = w.InlineText(text);
            for (std::uint32_t k = first; k < before; ++k)
                units[k].group = static_cast<std::int32_t>(groups.size());
            groups.push_back(std::move(g));
        }
        floor = before;
        i = j;
    }
}

void TNotationLineBuilder::TState::StyleUnits(std::uint32_t from, std::uint32_t to, TNotationOp op,
                                              bool left)
{
    for (std::uint32_t k = from; k < to && k < units.size(); ++k) {
        TUnit& u = units[k];
        const std::u16string_view text = UnitText(u);
        u.style = ApplyStyle(u.style, op, left, text.empty() ? 0 : CodePointAt(text, 0));
    }
}

void TNotationLineBuilder::TState::StyleRun(std::uint32_t from, std::uint32_t to,
                                            const TInlineStyle& on)
{
    for (std::uint32_t k = from; k < to && k < units.size(); ++k)
        units[k].style =
            WithInlineStyle(units[k].style, on) | (on.run && k == from ? unit_style::kRunStart : 0);
}

// Sets text beside units [from, to): on a base of its own, or joined to the
// one ruby group it meets when that side is free.
bool TNotationLineBuilder::TState::AttachSide(std::uint32_t from, std::uint32_t to,
                                              std::u16string text, bool left)
{
    if (from >= to || to > units.size() || text.empty())
        return false;
    std::int32_t met = -1;
    for (std::uint32_t k = from; k < to; ++k) {
        const std::int32_t g = units[k].group;
        if (g < 0)
            continue;
        if (met >= 0 && g != met)
            return false;
        met = g;
    }
    if (met < 0) {
        TGroup g;
        g.first = from;
        g.last = to;
        g.spanEnd = units[to - 1].end;
        (left ? g.left : g.right) = std::move(text);
        // Groups stay in line order: insert before the first group after it.
        auto at = std::find_if(groups.begin(), groups.end(),
                               [&](const TGroup& o) { return o.first >= to; });
        const auto index = static_cast<std::int32_t>(at - groups.begin());
        groups.insert(at, std::move(g));
        for (TUnit& u : units)
            if (u.group >= index)
                ++u.group;
        for (std::uint32_t k = from; k < to; ++k)
            units[k].group = index;
        return true;
    }
    TGroup& g = groups[static_cast<std::size_t>(met)];
    std::optional<std::u16string>& side = left ? g.left : g.right;
    if (side)
        return false;
    const std::uint32_t first = std::min(from, g.first);
    const std::uint32_t last = std::max(to, g.last);
    for (std::uint32_t k = first; k < last; ++k)
        if (units[k].group >= 0 && units[k].group != met)
            return false;
    for (std::uint32_t k = first; k < last; ++k)
        units[k].group = met;
    g.first = first;
    g.last = last;
    g.spanEnd = std::max(g.spanEnd, units[last - 1].end);
    side = std::move(text);
    return true;
}

// Inline styles, kanbun and pictures; true when annotation i is taken.
bool TNotationLineBuilder::TState::ApplyInline(TLineWork& w, std::size_t i, bool found)
{
    const TResolvedAnnotation& a = w.resolved.annotations[i];
    const TAnnotationBody& body = a.body;
    const TToken& t = tokens[a.token];
    const bool inlineStyle = body.form.kind == TFormKind::InlineStyle;
    if (inlineStyle && body.form.style == TInlineForm::Caption)
        w.block.caption = true;
    if (body.shape == TAnnotationShape::Reference && found) {
        if (!inlineStyle || !InlineStyleOf(body.form).bits)
            return false;
        StyleRun(a.targetBegin, a.targetEnd, InlineStyleOf(body.form));
        hidden[i] = true;
        return true;
    }
    if (body.shape == TAnnotationShape::RangeStart && a.partner != TResolvedAnnotation::kUnpaired &&
        a.partner > i) {
        if (!inlineStyle || !InlineStyleOf(body.form).bits)
            return false;
        StyleRun(a.position, w.resolved.annotations[a.partner].position, InlineStyleOf(body.form));
        hidden[i] = hidden[a.partner] = true;
        return true;
    }
    if (body.shape != TAnnotationShape::Point)
        return false;
    TRaw r{t.begin, t.end};
    r.replaced = true;
    if (body.form.kind == TFormKind::KanbunMark) {
        r.text = body.form.text;
        r.style = (unit_style::kKanbunMark << unit_style::kInsetShift) | unit_style::kRunStart;
    } else if (body.form.kind == TFormKind::Okurigana) {
        r.text = InlineNotationText(body.form.text);
        r.style = (unit_style::kOkurigana << unit_style::kInsetShift) | unit_style::kRunStart;
    } else if (const std::int32_t p = PictureAt(a.token); p >= 0) {
        r.picture = p;
    } else {
        return false;
    }
    hidden[i] = true;
    replacements.push_back(std::move(r));
    return true;
}

// Headings, indents and alignment of a line of the body (the footer keeps
// them as written); true when annotation i is dealt with.
bool TNotationLineBuilder::TState::ApplyLineForm(TLineWork& w, std::size_t i, bool found)
{
    const TResolvedAnnotation& a = w.resolved.annotations[i];
    const TAnnotationForm& form = a.body.form;
    const int level = form.kind == TFormKind::Heading ? form.first : 0;
    std::uint32_t from = 0, to = 0;
    if (level && a.body.shape == TAnnotationShape::Reference && found) {
        from = a.targetBegin;
        to = a.targetEnd;
    } else if (level && a.body.shape == TAnnotationShape::RangeStart &&
               a.partner != TResolvedAnnotation::kUnpaired && a.partner > i) {
        from = a.position;
        to = w.resolved.annotations[a.partner].position;
        hidden[a.partner] = true;
    }
    if (from < to) {
        headingRuns.push_back({level, from, to});
        if (!form.runIn)
            w.heading = w.heading ? std::min(w.heading, level) : level;
        hidden[i] = true;
        return true;
    }
    if (a.body.shape != TAnnotationShape::Point)
        return false;
    // Each part of a combined point (１１字下げて、地より３字上げて) too.
    const auto take = [&](const TAnnotationForm& f) {
        if (f.kind == TFormKind::Indent) {
            w.indent = {f.first, f.rest};
            hidden[i] = true;
        } else if (f.kind == TFormKind::EndAlign) {
            w.endAlign = f.first;
            w.endAlignAt = a.position;
            hidden[i] = true;
        }
    };
    take(form);
    for (std::size_t k = 0; k < a.body.moreCount; ++k)
        take(a.body.more[k]);
    return true;
}

// Emphasis, side lines, bold, italic, glosses and left ruby over a target
// or a range.
void TNotationLineBuilder::TState::ApplyStyleOrSide(TLineWork& w, std::size_t i, bool found)
{
    const TResolvedAnnotation& a = w.resolved.annotations[i];
    const TAnnotationBody& body = a.body;
    if (body.shape == TAnnotationShape::Reference && found) {
        if (IsStyleOp(body.op)) {
            StyleUnits(a.targetBegin, a.targetEnd, body.op, body.left);
            hidden[i] = true;
        } else if (IsSideText(body.op)) {
            hidden[i] = AttachSide(a.targetBegin, a.targetEnd, InlineNotationText(body.argument),
                                   body.left);
        }
        return;
    }
    if (body.shape == TAnnotationShape::RangeStart && a.partner != TResolvedAnnotation::kUnpaired &&
        a.partner > i) {
        const TResolvedAnnotation& end = w.resolved.annotations[a.partner];
        if (IsStyleOp(body.op)) {
            StyleUnits(a.position, end.position, body.op, body.left);
            hidden[i] = hidden[a.partner] = true;
        } else if (IsSideText(body.op) &&
                   AttachSide(a.position, end.position, InlineNotationText(end.body.argument),
                              body.left)) {
            hidden[i] = hidden[a.partner] = true;
        }
    }
}

// The annotations: applied and hidden, or left as written.
void TNotationLineBuilder::TState::ApplyAnnotations(TLineWork& w)
{
    const std::size_t na = w.resolved.annotations.size();
    hidden.assign(na, false);
    headingRuns.clear();
    replacements.clear();
    endsInLine.clear();
    for (std::size_t i = 0; i < na; ++i) {
        const TResolvedAnnotation& a = w.resolved.annotations[i];
        const TAnnotationBody& body = a.body;
        if (IsEditorialNote(body.op)) {
            hidden[i] = true;
            continue;
        }
        if (w.part == TLinePart::Body && TakeBlockEnd(i, a))
            continue;
        const bool found = a.rule != TResolveRule::NotReference &&
                           a.rule != TResolveRule::NoTarget && a.targetEnd > a.targetBegin;
        // Marks typed as text, which a note names (「レ一二」は返り点, 「」内の
        // 「一二」は返り点, 返り点の「レ」あり …): they stay as they are.
        if (body.namesKanbunMarks) {
            hidden[i] = true;
            continue;
        }
        if (body.op == TNotationOp::Other && ApplyInline(w, i, found))
            continue;
        if (w.part == TLinePart::Body && body.op == TNotationOp::Other &&
            ApplyLineForm(w, i, found))
            continue;
        ApplyStyleOrSide(w, i, found);
    }
}

// A block end inside a line of text (…［＃ここで横組み終わり］): the text after
// it leaves the block's type at once; the block's lines end with this one.
// False for an end the reader does not know, which stays as written.
bool TNotationLineBuilder::TState::TakeBlockEnd(std::size_t i, const TResolvedAnnotation& a)
{
    // The end of a block, or of a caption or sideways range opened on a line
    // of its own (no start on this line, and its type open).
    const TAnnotationShape shape = a.body.shape;
    const bool rangeEnd =
        shape == TAnnotationShape::RangeEnd && a.partner == TResolvedAnnotation::kUnpaired;
    if (shape != TAnnotationShape::BlockEnd && !rangeEnd)
        return false;
    TBlocks after = blocks;
    if (!after.Apply(a.body) || (rangeEnd && after.style == blocks.style))
        return false;
    const TUnitStyle left = blocks.style & ~after.style;
    for (std::size_t k = a.position; k < units.size(); ++k)
        units[k].style &= ~left;
    endsInLine.push_back(a.body);
    hidden[i] = true;
    return true;
}

// The headings of the line: those of a heading block it stands in first.
void TNotationLineBuilder::TState::MarkHeadings(TLineWork& w)
{
    if (blocks.heading && w.part == TLinePart::Body && !units.empty()) {
        headingRuns.insert(headingRuns.begin(),
                           {blocks.heading, 0, static_cast<std::uint32_t>(units.size())});
        w.heading = blocks.heading;
        headingGoesOn = blocks.headingGoesOn;
        blocks.headingGoesOn = true;
    }
    for (const THeadingRun& h : headingRuns)
        for (std::uint32_t k = h.from; k < h.to; ++k)
            units[k].style = (units[k].style & ~unit_style::kHeadingMask) |
                             (static_cast<TUnitStyle>(h.level) << unit_style::kHeadingShift);
}

// What stays as written, in line order: annotations not applied (outside
// ruby texts, which keep theirs) and ruby with no base.
void TNotationLineBuilder::TState::CollectRaws(TLineWork& w)
{
    raws.clear();
    for (std::size_t i = 0; i < w.resolved.annotations.size(); ++i) {
        const TToken& t = tokens[w.resolved.annotations[i].token];
        if (!hidden[i] && !tokenInRuby[w.resolved.annotations[i].token])
            raws.push_back({t.begin, t.end});
    }
    if (!literalRuby.empty() || !replacements.empty()) {
        raws.insert(raws.end(), literalRuby.begin(), literalRuby.end());
        for (TRaw& r : replacements)
            raws.push_back(std::move(r));
        std::sort(raws.begin(), raws.end(),
                  [](const TRaw& x, const TRaw& y) { return x.begin < y.begin; });
    }
}

// A line of text and ruby alone, in no style: every unit and every ruby
// text as written, no style word.
void TNotationLineBuilder::TState::WriteDirect(TLineWork& w)
{
    TLineText& out = w.out;
    const std::u16string_view line = w.line;
    auto put = [&](std::u16string_view text) { AppendAsWritten(text, *classes, out); };
    std::size_t runFrom = SIZE_MAX; // where the plain run open starts in out.text
    std::int32_t runStridx = -1;
    auto putInRun = [&](std::u16string_view text, std::uint32_t linePos) {
        if (runFrom == SIZE_MAX) {
            runFrom = out.text.size();
            runStridx = static_cast<std::int32_t>(linePos) + 1;
        }
        put(text);
    };
    auto endRun = [&] {
        if (runFrom == SIZE_MAX)
            return;
        TTextEntry e;
        e.start = static_cast<std::uint32_t>(runFrom);
        e.length = static_cast<std::uint32_t>(out.text.size() - runFrom);
        e.info = TRubyInfo{-1, runStridx};
        out.Str.push_back(e);
        runFrom = SIZE_MAX;
    };
    auto written = [&](std::uint32_t from, std::uint32_t to) {
        return std::u16string_view(line.data() + from, to - from);
    };
    // Units [from, to), each run of them next to each other in the line at
    // once.
    auto putUnits = [&](std::uint32_t from, std::uint32_t to) {
        while (from < to) {
            std::uint32_t next = from + 1;
            while (next < to && units[next].begin == units[next - 1].end)
                ++next;
            putInRun(written(units[from].begin, units[next - 1].end), units[from].begin);
            from = next;
        }
    };
    std::size_t raw = 0;
    for (std::uint32_t k = 0; k < units.size();) {
        const TUnit& u = units[k];
        for (; raw < raws.size() && raws[raw].begin < u.begin; ++raw)
            putInRun(written(raws[raw].begin, raws[raw].end), raws[raw].begin);
        if (u.group < 0) {
            // Up to the next group or the next piece written as it is.
            std::uint32_t last = k + 1;
            while (last < units.size() && units[last].group < 0 &&
                   units[last].begin == units[last - 1].end)
                ++last;
            putUnits(k, last);
            k = last;
            continue;
        }
        const TGroup& g = groups[static_cast<std::size_t>(u.group)];
        endRun();
        putUnits(g.first, g.last);
        const auto baseIndex = static_cast<std::int32_t>(out.Str.size());
        endRun();
        if (g.right && !g.right->empty()) {
            out.Str.back().info.index = static_cast<std::int32_t>(out.Ruby.size());
            TTextEntry e;
            e.start = static_cast<std::uint32_t>(out.text.size());
            e.length = static_cast<std::uint32_t>(g.right->size());
            e.info = TRubyInfo{baseIndex, -1};
            put(*g.right);
            out.Ruby.push_back(e);
        }
        k = g.last;
        for (; raw < raws.size() && raws[raw].begin < g.spanEnd; ++raw)
            putInRun(written(raws[raw].begin, raws[raw].end), raws[raw].begin);
    }
    for (; raw < raws.size(); ++raw)
        putInRun(written(raws[raw].begin, raws[raw].end), raws[raw].begin);
    endRun();
}

// A picture: one unit, a ruby group's base when it has ruby, its caption
// after it in small type. One that is not there shows its description in
// small type instead.
void TNotationLineBuilder::TState::WritePicture(TLineWork& w, TRunWriter& run, const TRaw& r)
{
    TLineText& out = w.out;
    const TPictureShown& p = pictures[static_cast<std::size_t>(r.picture)];
    w.block.figure = w.block.figure || p.figure;
    if (!p.ruby.empty())
        run.FlushPlain();
    if (p.width > 0) {
        TPictureCell cell;
        cell.unit = static_cast<std::int32_t>(run.Here());
        cell.width = p.width;
        cell.height = p.height;
        cell.figure = p.figure;
        out.pictures.push_back(cell);
        pictureNames.push_back({p.file, p.description});
        run.Add(u"\uFFFC", blocks.style | unit_style::kPicture, 0, false, r.begin);
    } else {
        run.Add(u"〔" + p.description + u"〕", WithInlineStyle(blocks.style, kSmallType), 0, false,
                r.begin);
    }
    if (!p.ruby.empty()) {
        const auto baseIndex = static_cast<std::int32_t>(out.Str.size());
        run.Flush(out.Str, TRubyInfo{-1, run.Start()});
        const std::vector<TUnitStyle> styles(p.ruby.size(), 0);
        out.Str[static_cast<std::size_t>(baseIndex)].info.index =
            static_cast<std::int32_t>(out.Ruby.size());
        AppendEntry(out, *classes, out.Ruby, p.ruby, styles.data(), nullptr,
                    TRubyInfo{baseIndex, -1});
    }
}

// A piece shown as something else, or as written: annotations left in the
// text show their external characters resolved.
void TNotationLineBuilder::TState::WriteRaw(TLineWork& w, TRunWriter& run, const TRaw& r)
{
    if (r.picture >= 0)
        WritePicture(w, run, r);
    else if (r.replaced)
        run.Add(r.text, WithInlineStyle(blocks.style, {r.style, r.style, false}), 0, false,
                r.begin);
    else
        run.Add(w.InlineText(w.line.substr(r.begin, r.end - r.begin)), 0, 0, false, r.begin);
}

void TNotationLineBuilder::TState::WriteRawsBefore(TLineWork& w, TRunWriter& run, std::size_t& raw,
                                                   std::uint32_t pos)
{
    while (raw < raws.size() && raws[raw].begin < pos)
        WriteRaw(w, run, raws[raw++]);
}

// Unit k, in no group, with the units after it in the same style, with
// nothing of their own and next to it in what the line shows; raws[raw] is
// the next piece written as it is. Returns the unit after them.
std::uint32_t TNotationLineBuilder::TState::WriteUnitRun(TRunWriter& run, std::uint32_t k,
                                                         std::size_t raw, bool needOffsets)
{
    const TUnit& u = units[k];
    std::uint32_t last = k + 1;
    if (u.textLength && !(u.style & unit_style::kRunStart) && !u.smallTail && !u.extraAttr) {
        while (last < units.size()) {
            const TUnit& v = units[last];
            const TUnit& before = units[last - 1];
            if (v.group >= 0 || v.style != u.style || v.smallTail || v.extraAttr ||
                v.textStart != before.textStart + before.textLength ||
                (raw < raws.size() && raws[raw].begin < v.begin))
                break;
            ++last;
        }
    }
    if (needOffsets) {
        const std::uint32_t at = run.Here();
        for (std::uint32_t j = k; j < last; ++j)
            unitOffset[j] = at + (units[j].textStart - u.textStart);
    }
    const TUnit& end = units[last - 1];
    run.Add(std::u16string_view(shown.data() + u.textStart,
                                end.textStart + end.textLength - u.textStart),
            u.style, u.extraAttr, u.smallTail, u.begin);
    return last;
}

// A ruby group: its base atom with its strings. False for a base of units
// that show nothing, which goes with its strings.
bool TNotationLineBuilder::TState::WriteGroup(TLineWork& w, TRunWriter& run, const TGroup& g,
                                              bool needOffsets)
{
    TLineText& out = w.out;
    // The description of a character without a code follows the group, so
    // the reading stays on the base and the description may break.
    bool described = false;
    auto writeBase = [&](bool inNote) {
        for (std::uint32_t j = g.first; j < g.last; ++j) {
            const TUnit& b = units[j];
            if (needOffsets)
                unitOffset[j] = run.Here();
            std::u16string_view text = UnitText(b);
            if (b.smallTail && !inNote && text.size() > 1) {
                described = true;
                text = text.substr(0, 1);
            }
            run.Add(text, b.style, b.extraAttr, b.smallTail, b.begin);
        }
    };
    auto writeDescriptions = [&] {
        for (std::uint32_t j = g.first; described && j < g.last; ++j) {
            const TUnit& b = units[j];
            const std::u16string_view text = UnitText(b);
            if (b.smallTail && text.size() > 1)
                run.Add(text.substr(1), DescriptionStyle(b.style), 0, false, b.begin + 1);
        }
    };
    const bool inNote =
        std::any_of(units.begin() + g.first, units.begin() + g.last, [](const TUnit& b) {
            return unit_style::Inset(b.style) == unit_style::kWarichu;
        });
    if (inNote) {
        // Ruby inside a 割り注 note, whose type is ruby-sized already: the
        // reading follows its base in brackets.
        writeBase(true);
        const TUnitStyle noteStyle = units[g.last - 1].style & ~unit_style::kRunStart;
        for (const std::optional<std::u16string>* side : {&g.right, &g.left})
            if (*side && !(*side)->empty())
                run.Add(u"（" + **side + u"）", noteStyle, 0, false, g.spanEnd);
        return true;
    }
    run.FlushPlain();
    writeBase(false);
    if (run.Empty())
        return false;
    const auto baseIndex = static_cast<std::int32_t>(out.Str.size());
    std::int32_t firstRuby = -1;
    run.Flush(out.Str, TRubyInfo{-1, run.Start()});
    for (const std::optional<std::u16string>* side : {&g.right, &g.left}) {
        if (!*side || (*side)->empty())
            continue;
        const TUnitStyle style = side == &g.left ? unit_style::kLeftSide : 0;
        sideStyles.assign((*side)->size(), style);
        if (firstRuby < 0)
            firstRuby = static_cast<std::int32_t>(out.Ruby.size());
        AppendEntry(out, *classes, out.Ruby, **side, sideStyles.data(), nullptr,
                    TRubyInfo{baseIndex, -1});
    }
    out.Str[static_cast<std::size_t>(baseIndex)].info.index = firstRuby;
    writeDescriptions();
    return true;
}

// Plain runs (units and raw pieces), and each group as its base atom with
// its strings; raw pieces inside a group's notation follow it.
void TNotationLineBuilder::TState::Write(TLineWork& w)
{
    TRunWriter run(w.out, *classes);
    std::size_t raw = 0;
    // Where each unit lands among the line's character offsets: needed only
    // for an end alignment or a heading the line starts.
    const bool needOffsets = w.part == TLinePart::Body &&
                             (w.endAlign != TLineBlock::kNoEndAlign || !headingRuns.empty());
    unitOffset.assign(needOffsets ? units.size() : 0, 0);
    for (std::uint32_t k = 0; k < units.size();) {
        WriteRawsBefore(w, run, raw, units[k].begin);
        const TUnit& u = units[k];
        if (u.group < 0) {
            k = WriteUnitRun(run, k, raw, needOffsets);
            continue;
        }
        const TGroup& g = groups[static_cast<std::size_t>(u.group)];
        k = g.last;
        // Pieces written inside the group's notation come after it.
        if (WriteGroup(w, run, g, needOffsets))
            WriteRawsBefore(w, run, raw, g.spanEnd);
    }
    WriteRawsBefore(w, run, raw, static_cast<std::uint32_t>(w.line.size()) + 1);
    run.FlushPlain();
}

// What the line is as a whole: its own directives first, then the blocks it
// stands in, then the break waiting for it.
void TNotationLineBuilder::TState::SetLineBlock(TLineWork& w)
{
    TLineBlock& block = w.block;
    auto offsetOf = [&](std::uint32_t unit) {
        return unit < unitOffset.size() ? unitOffset[unit]
                                        : static_cast<std::uint32_t>(w.out.text.size());
    };
    TakeCarriedBlock(w);
    if (w.indent) {
        block.indentFirst = static_cast<std::uint8_t>(w.indent->first);
        block.indentRest = static_cast<std::uint8_t>(w.indent->second);
    }
    if (w.endAlign != TLineBlock::kNoEndAlign) {
        block.endAlign = static_cast<std::int16_t>(w.endAlign);
        block.endAlignFrom = static_cast<std::int32_t>(offsetOf(w.endAlignAt));
    }
    block.heading = static_cast<std::uint8_t>(w.heading);
    for (const THeadingRun& h : headingRuns) {
        THeading heading;
        heading.level = static_cast<std::uint8_t>(h.level);
        heading.offset = static_cast<std::int32_t>(offsetOf(h.from));
        for (std::uint32_t k = h.from; k < h.to; ++k)
            heading.text += UnitText(units[k]);
        // Spaces that set the heading off are not part of its title.
        const auto blank = [](char16_t c) { return c == u' ' || c == u'　' || c == u'\t'; };
        while (!heading.text.empty() && blank(heading.text.back()))
            heading.text.pop_back();
        const auto lead = std::find_if_not(heading.text.begin(), heading.text.end(), blank);
        heading.text.erase(heading.text.begin(), lead);
        headings.push_back(std::move(heading));
    }
}
