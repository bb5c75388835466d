#include "notation/notation_line.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "document/char_classes.h"
#include "notation/annotation_body.h"
#include "notation/external_character.h"
#include "notation/reference_resolver.h"

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Class bits that keep the two halves of the long repetition mark together,
// and the one of a word character, no break inside its word.
constexpr std::uint8_t kMayNotBegin = 0x01;
constexpr std::uint8_t kMayNotEnd = 0x02;
constexpr std::uint8_t kWordCharacter = 0x04;

bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

char32_t FirstCodePoint(std::u16string_view s)
{
    if (s.empty())
        return 0;
    if (s.size() >= 2 && IsHigh(s[0]) && IsLow(s[1]))
        return 0x10000 + ((char32_t(s[0]) - 0xD800) << 10) + (char32_t(s[1]) - 0xDC00);
    return s[0];
}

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
        if (c == u'［' || c == u'／' || c == u'〔')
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
            out += u"［＃";
            AppendResolved(AnnotationBody(s, t), depth - 1, out);
            out += u"］";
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

// What an inline style annotation names (縦中横, 横組み, 罫囲み, the raised and
// lowered small type, キャプション, 割り注, N段階大きな文字 / 小さな文字): the
// bits it sets in the mask it owns, and whether each run it covers is set
// as one piece (kRunStart on its first unit).
struct TInlineStyle {
    TUnitStyle bits = 0;
    TUnitStyle mask = 0;
    bool run = false;
};

// The small type of captions and of a missing picture's description: two
// steps below the body, so it takes less room along the line too.
constexpr TInlineStyle kSmallType{unit_style::WithSizeStep(0, -2), unit_style::kSizeMask, false};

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

// Text with its ruby readings left out (｜ and 《…》 go, the bases stay):
// what a caption quoted inside an annotation shows.
std::u16string WithoutRuby(std::u16string_view s)
{
    std::u16string out;
    int depth = 0;
    for (const char16_t c : s) {
        if (c == u'《')
            ++depth;
        else if (c == u'》' && depth > 0)
            --depth;
        else if (depth == 0 && c != u'｜')
            out.push_back(c);
    }
    return out;
}

// The blocks open across lines, and the break waiting for the next line.
struct TBlocks : TBlockState {
    // Takes a block start or end, a break or a line directive standing on a
    // line of its own; false when it is none the reader knows.
    bool Apply(const TAnnotationBody& b);

private:
    bool OpenBlock(const TAnnotationBody& b);
    bool CloseBlock(TFormKind kind);
};

bool TBlocks::Apply(const TAnnotationBody& b)
{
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
        style = b.shape == TAnnotationShape::RangeStart ? WithInlineStyle(style, on)
                                                        : style & ~on.mask;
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
        style = open ? WithInlineStyle(style, on) : style & ~on.mask;
        return true;
    }
    return open ? OpenBlock(b) : CloseBlock(f.kind);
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
        std::u16string caption;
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
    std::vector<TRaw> literalRuby;
    std::vector<bool> hidden;
    std::vector<THeadingRun> headingRuns;
    std::vector<TRaw> replacements;
    std::vector<std::uint32_t> unitOffset;
    std::vector<TUnitStyle> sideStyles; // of a string set beside a base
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
    const TUnitClasses& classes = *st.classes;
    out.Clear();
    TLineBlock block;
    block.part = part;
    st.headings.clear();
    st.headingGoesOn = false;
    st.pictureNames.clear();
    // A block still open at the end of the body closes there.
    if (part == TLinePart::Footer)
        st.blocks = TBlocks{};

    auto appendEntry = [&](TTextList& list, std::u16string_view text, const TUnitStyle* styles,
                           const std::uint8_t* extra, TRubyInfo info) {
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
            attr[i] =
                static_cast<std::uint8_t>((picture ? 0 : classes[c] & TUnitClasses::kClassBits) |
                                          (letter ? kWordCharacter : 0) | (extra ? extra[i] : 0));
        }
        if (styles)
            std::copy(styles, styles + text.size(),
                      out.style.begin() + static_cast<std::ptrdiff_t>(at));
        list.push_back(e);
    };
    auto finish = [&] {
        if (std::all_of(out.style.begin(), out.style.end(), [](TUnitStyle s) { return s == 0; }))
            out.style.clear();
        return block;
    };

    // The blocks the line stands in, and the break waiting for it.
    auto carriedBlock = [&] {
        TBlocks& b = st.blocks;
        if (b.indent) {
            block.indentFirst = static_cast<std::uint8_t>(b.indentFirst);
            block.indentRest = static_cast<std::uint8_t>(b.indentRest);
        }
        if (b.endAlign != TLineBlock::kNoEndAlign)
            block.endAlign = static_cast<std::int16_t>(b.endAlign);
        block.lineLimit = static_cast<std::uint8_t>(b.lineLimit);
        block.boxed = b.box;
        block.pageCentre = b.pageCentre;
        block.breakBefore = b.pendingBreak;
        b.pendingBreak = TPageBreak::None;
    };

    if (part == TLinePart::SymbolKey) {
        if (!line.empty())
            appendEntry(out.Str, line, nullptr, nullptr, TRubyInfo{-1, 1});
        return finish();
    }

    // A line of text and ruby alone, outside a heading block: its units are
    // its characters outside ruby, each shown as written, and its ruby texts
    // are as written too.
    const TLineForm form = st.shortcut && !(part == TLinePart::Body && st.blocks.heading)
                               ? FormOf(line)
                               : TLineForm::More;
    const bool plain = form != TLineForm::More;
    // Such a line in no style at all is written straight out.
    const bool direct = plain && st.blocks.style == 0;
    if (direct && form == TLineForm::Text) {
        // Plain text alone in no style: one atom of the whole line as written.
        if (!line.empty()) {
            AppendAsWritten(line, classes, out);
            out.Str.push_back({0, static_cast<std::uint32_t>(line.size()), TRubyInfo{-1, 1}});
        }
        if (part == TLinePart::Body)
            carriedBlock();
        return finish();
    }
    ScanLine(line, st.tokens);
    const std::vector<TToken>& tokens = st.tokens;
    const TLineAnnotations resolved =
        plain ? TLineAnnotations{} : ResolveLine(line, tokens, ResolvedOrEmpty);
    auto inlineText = [plain](std::u16string_view s) {
        return plain ? std::u16string(s) : InlineNotationText(s);
    };

    // A line of block and break annotations alone shows nothing; they open
    // and close blocks for the lines that follow.
    if (part == TLinePart::Body && !resolved.annotations.empty()) {
        bool only = true;
        for (const TToken& t : tokens)
            if (t.kind != TTokenKind::Annotation &&
                !(t.kind == TTokenKind::Text && IsBlank(line.substr(t.begin, t.end - t.begin))))
                only = false;
        const TBlocks saved = st.blocks;
        st.blocks.noteLeft = false;
        for (const TResolvedAnnotation& a : resolved.annotations)
            if (only && !st.blocks.Apply(a.body))
                only = false;
        if (only && !st.blocks.noteLeft) {
            block.annotationsOnly = true;
            return finish();
        }
        // A line of directives, one with a note: the blocks open, and the
        // line shows the note. Anything else opens nothing.
        if (!only)
            st.blocks = saved;
        st.blocks.noteLeft = false;
    }

    // The units and what each shows.
    st.units.clear();
    st.shown.clear();
    if (plain) {
        bool inRuby = false;
        for (const TToken& t : tokens) {
            if (t.kind == TTokenKind::RubyOpen)
                inRuby = true;
            else if (t.kind == TTokenKind::RubyClose)
                inRuby = false;
            if (t.kind != TTokenKind::Text || inRuby)
                continue;
            for (std::uint32_t i = t.begin; i < t.end;) {
                std::uint32_t end = i + 1;
                char32_t c = line[i];
                if (IsHigh(line[i]) && end < t.end && IsLow(line[end])) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(line[end]) - 0xDC00);
                    ++end;
                }
                TState::TUnit& u = st.units.emplace_back();
                u.begin = i;
                u.end = end;
                u.textStart = static_cast<std::uint32_t>(st.shown.size());
                u.textLength = end - i;
                if (!direct) // written straight out from the line
                    st.shown.append(line.data() + i, end - i);
                u.script = ScriptOf(c);
                u.style = st.blocks.style;
                i = end;
            }
        }
    }
    // Only a line with ／ can hold a doubled repetition mark.
    const bool repetition = !plain && line.find(u'／') != std::u16string_view::npos;
    if (repetition)
        st.unitAt.assign(line.size(), kNone);
    st.shown.reserve(line.size());
    for (const TVisibleUnit& v : resolved.units) {
        TState::TUnit& u = st.units.emplace_back();
        u.begin = v.begin;
        u.end = v.end;
        u.textStart = static_cast<std::uint32_t>(st.shown.size());
        const std::u16string_view written(line.data() + v.begin, v.end - v.begin);
        bool kanji = false;
        if (written.size() > 3 && written[0] == u'※' && written[1] == u'［') {
            const ExternalCharacter ec =
                ResolveExternalCharacter(written.substr(3, written.size() - 4));
            if (ec.kind == ExternalCharacterKind::kResolved) {
                st.shown += ec.text;
                kanji = ec.isKanji;
            } else {
                st.shown += written;
                u.smallTail = ec.kind == ExternalCharacterKind::kDescriptionOnly;
                kanji = ec.isKanji;
            }
        } else {
            // A character of the text, its code point the unit's value.
            if (written.size() == 1)
                st.shown.push_back(written[0]);
            else
                st.shown.append(written);
            u.textLength = static_cast<std::uint32_t>(written.size());
            u.script = ScriptOf(v.value);
            u.style = st.blocks.style;
            if (repetition)
                st.unitAt[v.begin] = static_cast<std::uint32_t>(st.units.size() - 1);
            continue;
        }
        u.textLength = static_cast<std::uint32_t>(st.shown.size()) - u.textStart;
        u.script = kanji ? TScript::Kanji
                         : ScriptOf(FirstCodePoint(std::u16string_view(
                               st.shown.data() + u.textStart, st.shown.size() - u.textStart)));
        u.style = st.blocks.style;
        if (repetition)
            st.unitAt[v.begin] = static_cast<std::uint32_t>(st.units.size() - 1);
    }
    auto unitText = [&](const TState::TUnit& u) {
        return std::u16string_view(st.shown.data() + u.textStart, u.textLength);
    };
    auto setText = [&](TState::TUnit& u, std::u16string_view text) {
        // Replacement text is never longer than the unit's: written in place.
        std::copy(text.begin(), text.end(), st.shown.begin() + u.textStart);
        u.textLength = static_cast<std::uint32_t>(text.size());
        u.script = text.empty() ? TScript::None : ScriptOf(FirstCodePoint(text));
    };

    // The doubled repetition mark: two halves kept on one line.
    for (const DoubledRepetitionMark& m :
         repetition ? FindDoubledRepetitionMarks(line) : std::vector<DoubledRepetitionMark>{}) {
        const std::uint32_t first = st.unitAt[m.begin];
        if (first == kNone || first + m.length > st.units.size())
            continue;
        bool contiguous = true;
        for (std::size_t k = 0; k < m.length; ++k)
            if (st.units[first + k].begin != m.begin + k || st.units[first + k].textLength != 1)
                contiguous = false;
        if (!contiguous)
            continue;
        setText(st.units[first], m.vertical.substr(0, 1));
        st.units[first].extraAttr |= kMayNotEnd;
        for (std::size_t k = 1; k + 1 < m.length; ++k)
            setText(st.units[first + k], u"");
        TState::TUnit& last = st.units[first + m.length - 1];
        setText(last, m.vertical.substr(1, 1));
        last.extraAttr |= kMayNotBegin;
        st.units[first].script = last.script = TScript::Kanji; // an iteration mark
    }

    // Accent groups, found on what the line shows (a note inside a group may
    // quote brackets of its own): the brackets go, and each letter with its
    // mark becomes one. Brackets around nothing to compose stay.
    if (!plain && st.shown.find(u'〔') != std::u16string::npos) {
        std::uint32_t open = kNone;
        std::u16string letters;
        std::vector<std::uint32_t> owner;
        for (std::uint32_t k = 0; k < st.units.size(); ++k) {
            const std::u16string_view text = unitText(st.units[k]);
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
                    setText(st.units[open], u"");
                    setText(st.units[k], u"");
                    for (const TComposed& c : composed) {
                        setText(st.units[owner[c.at]], std::u16string_view(&c.letter, 1));
                        for (std::size_t j = 1; j < c.used; ++j)
                            setText(st.units[owner[c.at + j]], u"");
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
    st.pictures.clear();
    std::vector<std::int32_t>& pictureOfToken = st.pictureOfToken;
    pictureOfToken.clear();
    for (const TResolvedAnnotation& a : resolved.annotations) {
        const TAnnotationForm& note = a.body.form;
        if (note.kind != TFormKind::Picture)
            continue;
        TState::TPictureShown p;
        p.file.assign(note.file.begin(), note.file.end()); // ASCII
        p.width = note.width;
        p.height = note.height;
        p.caption = WithoutRuby(InlineNotationText(note.caption));
        p.description = note.caption.empty() ? InlineNotationText(note.text) : p.caption;
        p.figure = st.units.empty();
        std::optional<TPictureSize> size = st.probe ? st.probe(p.file) : std::nullopt;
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
        pictureOfToken[a.token] = static_cast<std::int32_t>(st.pictures.size());
        st.pictures.push_back(std::move(p));
    }
    auto pictureAt = [&](std::size_t token) {
        return pictureOfToken.empty() ? -1 : pictureOfToken[token];
    };

    // Ruby groups, in the order of their 《.
    st.groups.clear();
    std::vector<bool>& tokenInRuby = st.tokenInRuby;
    tokenInRuby.assign(tokens.size(), false);
    std::vector<TState::TRaw>& literalRuby = st.literalRuby; // 《…》 with no base: shown as written
    literalRuby.clear();
    {
        std::uint32_t floor = 0;  // units before it belong to earlier groups
        std::uint32_t passed = 0; // units before the last 《 met
        std::size_t bar = kNone;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const TToken& t = tokens[i];
            if (t.kind == TTokenKind::RubyBar) {
                bar = i;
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
            // Ruby on a picture: the picture is its base.
            if (i > 0 && tokens[i - 1].kind == TTokenKind::Annotation && pictureAt(i - 1) >= 0) {
                st.pictures[static_cast<std::size_t>(pictureAt(i - 1))].ruby =
                    inlineText(line.substr(t.end, tokens[j].begin - t.end));
                bar = kNone;
                i = j;
                continue;
            }
            // Units before the 《: those with begin < t.begin (the units
            // are in line order, and so are the 《).
            while (passed < st.units.size() && st.units[passed].begin < t.begin)
                ++passed;
            const std::uint32_t before = passed;
            std::uint32_t first = before;
            if (bar != kNone) {
                const std::uint32_t barEnd = tokens[bar].end;
                while (first > floor && st.units[first - 1].begin >= barEnd)
                    --first;
            } else {
                // The run of one script ending at the 《; units showing nothing join it.
                std::uint32_t k = before;
                while (k > floor && st.units[k - 1].script == TScript::None)
                    --k;
                if (k > floor) {
                    const TScript script = st.units[k - 1].script;
                    first = k - 1;
                    if (script != TScript::Other)
                        while (first > floor && (st.units[first - 1].script == script ||
                                                 st.units[first - 1].script == TScript::None))
                            --first;
                    while (first < before && st.units[first].script == TScript::None)
                        ++first;
                }
            }
            bar = kNone;
            if (first == before) {
                literalRuby.push_back({t.begin, tokens[j].end});
            } else {
                TState::TGroup g;
                g.first = first;
                g.last = before;
                g.spanEnd = tokens[j].end;
                g.right = inlineText(line.substr(t.end, tokens[j].begin - t.end));
                for (std::uint32_t k = first; k < before; ++k)
                    st.units[k].group = static_cast<std::int32_t>(st.groups.size());
                st.groups.push_back(std::move(g));
            }
            floor = before;
            i = j;
        }
    }

    // The annotations: applied and hidden, or left as written.
    const std::size_t na = resolved.annotations.size();
    std::vector<bool>& hidden = st.hidden;
    hidden.assign(na, false);
    using THeadingRun = TState::THeadingRun;
    std::vector<THeadingRun>& headingRuns = st.headingRuns;
    headingRuns.clear();
    int lineHeading = 0;
    std::optional<std::pair<int, int>> lineIndent;
    int lineEndAlign = TLineBlock::kNoEndAlign;
    std::uint32_t endAlignAt = 0; // the unit the end-aligned text starts with
    auto styleUnits = [&](std::uint32_t from, std::uint32_t to, TNotationOp op, bool left) {
        for (std::uint32_t k = from; k < to && k < st.units.size(); ++k) {
            TState::TUnit& u = st.units[k];
            u.style = ApplyStyle(u.style, op, left, FirstCodePoint(unitText(u)));
        }
    };
    // Sets text beside units [from, to): on a base of its own, or joined to
    // the one ruby group it meets when that side is free.
    auto attachSide = [&](std::uint32_t from, std::uint32_t to, std::u16string text, bool left) {
        if (from >= to || to > st.units.size() || text.empty())
            return false;
        std::int32_t met = -1;
        for (std::uint32_t k = from; k < to; ++k) {
            const std::int32_t g = st.units[k].group;
            if (g < 0)
                continue;
            if (met >= 0 && g != met)
                return false;
            met = g;
        }
        if (met < 0) {
            TState::TGroup g;
            g.first = from;
            g.last = to;
            g.spanEnd = st.units[to - 1].end;
            (left ? g.left : g.right) = std::move(text);
            // Groups stay in line order: insert before the first group after it.
            auto at = std::find_if(st.groups.begin(), st.groups.end(),
                                   [&](const TState::TGroup& o) { return o.first >= to; });
            const auto index = static_cast<std::int32_t>(at - st.groups.begin());
            st.groups.insert(at, std::move(g));
            for (TState::TUnit& u : st.units)
                if (u.group >= index)
                    ++u.group;
            for (std::uint32_t k = from; k < to; ++k)
                st.units[k].group = index;
            return true;
        }
        TState::TGroup& g = st.groups[static_cast<std::size_t>(met)];
        std::optional<std::u16string>& side = left ? g.left : g.right;
        if (side)
            return false;
        const std::uint32_t first = std::min(from, g.first);
        const std::uint32_t last = std::max(to, g.last);
        for (std::uint32_t k = first; k < last; ++k)
            if (st.units[k].group >= 0 && st.units[k].group != met)
                return false;
        for (std::uint32_t k = first; k < last; ++k)
            st.units[k].group = met;
        g.first = first;
        g.last = last;
        g.spanEnd = std::max(g.spanEnd, st.units[last - 1].end);
        side = std::move(text);
        return true;
    };
    // Inline styles, kanbun and pictures; true when the annotation is taken.
    std::vector<TState::TRaw>& replacements = st.replacements;
    replacements.clear();
    auto styleRun = [&](std::uint32_t from, std::uint32_t to, const TInlineStyle& on) {
        for (std::uint32_t k = from; k < to && k < st.units.size(); ++k)
            st.units[k].style = WithInlineStyle(st.units[k].style, on) |
                                (on.run && k == from ? unit_style::kRunStart : 0);
    };
    auto applyInline = [&](std::size_t i, const TResolvedAnnotation& a, bool found) {
        const TAnnotationBody& body = a.body;
        const TToken& t = tokens[a.token];
        const bool inlineStyle = body.form.kind == TFormKind::InlineStyle;
        if (body.shape == TAnnotationShape::Reference && found) {
            if (!inlineStyle || !InlineStyleOf(body.form).bits)
                return false;
            styleRun(a.targetBegin, a.targetEnd, InlineStyleOf(body.form));
            hidden[i] = true;
            return true;
        }
        if (body.shape == TAnnotationShape::RangeStart &&
            a.partner != TResolvedAnnotation::kUnpaired && a.partner > i) {
            if (!inlineStyle || !InlineStyleOf(body.form).bits)
                return false;
            styleRun(a.position, resolved.annotations[a.partner].position,
                     InlineStyleOf(body.form));
            hidden[i] = hidden[a.partner] = true;
            return true;
        }
        if (body.shape != TAnnotationShape::Point)
            return false;
        TState::TRaw r{t.begin, t.end};
        r.replaced = true;
        if (body.form.kind == TFormKind::KanbunMark) {
            r.text = body.form.text;
            r.style = (unit_style::kKanbunMark << unit_style::kInsetShift) | unit_style::kRunStart;
        } else if (body.form.kind == TFormKind::Okurigana) {
            r.text = InlineNotationText(body.form.text);
            r.style = (unit_style::kOkurigana << unit_style::kInsetShift) | unit_style::kRunStart;
        } else if (const std::int32_t p = pictureAt(a.token); p >= 0) {
            r.picture = p;
        } else {
            return false;
        }
        hidden[i] = true;
        replacements.push_back(std::move(r));
        return true;
    };
    for (std::size_t i = 0; i < na; ++i) {
        const TResolvedAnnotation& a = resolved.annotations[i];
        const TAnnotationBody& body = a.body;
        if (IsEditorialNote(body.op)) {
            hidden[i] = true;
            continue;
        }
        const bool found = a.rule != TResolveRule::NotReference &&
                           a.rule != TResolveRule::NoTarget && a.targetEnd > a.targetBegin;
        // Marks typed as text, which a note names (「レ一二」は返り点, 「」内の
        // 「一二」は返り点, 返り点の「レ」あり …): they stay as they are.
        if (body.namesKanbunMarks) {
            hidden[i] = true;
            continue;
        }
        if (body.op == TNotationOp::Other && applyInline(i, a, found))
            continue;
        // Indents, alignment and headings belong to the body; the footer
        // keeps them as written.
        if (part == TLinePart::Body && body.op == TNotationOp::Other) {
            const bool runIn = body.form.runIn;
            const int level = body.form.kind == TFormKind::Heading ? body.form.first : 0;
            std::uint32_t from = 0, to = 0;
            if (level && body.shape == TAnnotationShape::Reference && found) {
                from = a.targetBegin;
                to = a.targetEnd;
            } else if (level && body.shape == TAnnotationShape::RangeStart &&
                       a.partner != TResolvedAnnotation::kUnpaired && a.partner > i) {
                from = a.position;
                to = resolved.annotations[a.partner].position;
                hidden[a.partner] = true;
            }
            if (from < to) {
                headingRuns.push_back({level, from, to});
                if (!runIn)
                    lineHeading = lineHeading ? std::min(lineHeading, level) : level;
                hidden[i] = true;
                continue;
            }
            if (body.shape == TAnnotationShape::Point) {
                const TAnnotationForm& d = body.form;
                if (d.kind == TFormKind::Indent) {
                    lineIndent = {d.first, d.rest};
                    hidden[i] = true;
                } else if (d.kind == TFormKind::EndAlign) {
                    lineEndAlign = d.first;
                    endAlignAt = a.position;
                    hidden[i] = true;
                }
                continue;
            }
        }
        if (body.shape == TAnnotationShape::Reference && found) {
            if (IsStyleOp(body.op)) {
                styleUnits(a.targetBegin, a.targetEnd, body.op, body.left);
                hidden[i] = true;
            } else if (IsSideText(body.op)) {
                hidden[i] = attachSide(a.targetBegin, a.targetEnd,
                                       InlineNotationText(body.argument), body.left);
            }
            continue;
        }
        if (body.shape == TAnnotationShape::RangeStart &&
            a.partner != TResolvedAnnotation::kUnpaired && a.partner > i) {
            const TResolvedAnnotation& end = resolved.annotations[a.partner];
            if (IsStyleOp(body.op)) {
                styleUnits(a.position, end.position, body.op, body.left);
                hidden[i] = hidden[a.partner] = true;
            } else if (IsSideText(body.op) &&
                       attachSide(a.position, end.position, InlineNotationText(end.body.argument),
                                  body.left)) {
                hidden[i] = hidden[a.partner] = true;
            }
        }
    }

    if (st.blocks.heading && part == TLinePart::Body && !st.units.empty()) {
        headingRuns.insert(headingRuns.begin(),
                           {st.blocks.heading, 0, static_cast<std::uint32_t>(st.units.size())});
        lineHeading = st.blocks.heading;
        st.headingGoesOn = st.blocks.headingGoesOn;
        st.blocks.headingGoesOn = true;
    }
    for (const THeadingRun& h : headingRuns)
        for (std::uint32_t k = h.from; k < h.to; ++k)
            st.units[k].style = (st.units[k].style & ~unit_style::kHeadingMask) |
                                (static_cast<TUnitStyle>(h.level) << unit_style::kHeadingShift);

    // What stays as written, in line order: annotations not applied (outside
    // ruby texts, which keep theirs) and ruby with no base.
    st.raws.clear();
    for (std::size_t i = 0; i < na; ++i) {
        const TToken& t = tokens[resolved.annotations[i].token];
        if (!hidden[i] && !tokenInRuby[resolved.annotations[i].token])
            st.raws.push_back({t.begin, t.end});
    }
    if (!literalRuby.empty() || !replacements.empty()) {
        st.raws.insert(st.raws.end(), literalRuby.begin(), literalRuby.end());
        for (TState::TRaw& r : replacements)
            st.raws.push_back(std::move(r));
        std::sort(st.raws.begin(), st.raws.end(),
                  [](const TState::TRaw& x, const TState::TRaw& y) { return x.begin < y.begin; });
    }

    if (direct) {
        // A line of text and ruby alone, in no style: every unit and every
        // ruby text as written, no style word.
        auto put = [&](std::u16string_view text) { AppendAsWritten(text, classes, out); };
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
        // Units [from, to), each run of them next to each other in the line
        // at once; the end of the last one put.
        auto putUnits = [&](std::uint32_t from, std::uint32_t to) {
            while (from < to) {
                std::uint32_t next = from + 1;
                while (next < to && st.units[next].begin == st.units[next - 1].end)
                    ++next;
                putInRun(written(st.units[from].begin, st.units[next - 1].end),
                         st.units[from].begin);
                from = next;
            }
        };
        std::size_t raw = 0;
        for (std::uint32_t k = 0; k < st.units.size();) {
            const TState::TUnit& u = st.units[k];
            for (; raw < st.raws.size() && st.raws[raw].begin < u.begin; ++raw)
                putInRun(written(st.raws[raw].begin, st.raws[raw].end), st.raws[raw].begin);
            if (u.group < 0) {
                // Up to the next group or the next piece written as it is.
                std::uint32_t last = k + 1;
                while (last < st.units.size() && st.units[last].group < 0 &&
                       st.units[last].begin == st.units[last - 1].end)
                    ++last;
                putUnits(k, last);
                k = last;
                continue;
            }
            const TState::TGroup& g = st.groups[static_cast<std::size_t>(u.group)];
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
            for (; raw < st.raws.size() && st.raws[raw].begin < g.spanEnd; ++raw)
                putInRun(written(st.raws[raw].begin, st.raws[raw].end), st.raws[raw].begin);
        }
        for (; raw < st.raws.size(); ++raw)
            putInRun(written(st.raws[raw].begin, st.raws[raw].end), st.raws[raw].begin);
        endRun();
        if (part == TLinePart::Body)
            carriedBlock();
        return finish();
    }

    // Emit: plain runs (units and raw pieces), and each group as its base
    // atom with its strings; raw pieces inside a group's notation follow it.
    // The run open is the end of out's text from runFrom on; it becomes an
    // entry when it closes.
    std::size_t runFrom = SIZE_MAX;
    std::int32_t runStart = -1;
    auto addToRun = [&](std::u16string_view text, TUnitStyle style, std::uint8_t extra,
                        bool smallTail, std::uint32_t linePos) {
        if (text.empty())
            return;
        const std::size_t at = out.text.size();
        if (runFrom == SIZE_MAX) {
            runFrom = at;
            runStart = static_cast<std::int32_t>(linePos) + 1;
        }
        out.text.append(text);
        out.attr.resize(at + text.size());
        out.style.resize(at + text.size());
        // A run set as one piece starts at its first unit only.
        const TUnitStyle rest =
            (style & ~unit_style::kRunStart) | (smallTail ? unit_style::kSmall : 0);
        for (std::size_t k = 0; k < text.size(); ++k) {
            const TUnitStyle own = k == 0 ? style : rest;
            // A picture breaks like a kanji, whatever class its unit has;
            // Latin letters beyond ASCII hold their word together.
            const char16_t c = text[k];
            out.attr[at + k] = static_cast<std::uint8_t>(
                ((own & unit_style::kPicture) ? 0 : classes[c] & TUnitClasses::kClassBits) |
                (IsLatinLetterBeyondAscii(c) ? kWordCharacter : 0) | (k == 0 ? extra : 0));
            out.style[at + k] = own;
        }
    };
    auto runEmpty = [&] { return runFrom == SIZE_MAX; };
    auto flushRun = [&](TTextList& list, TRubyInfo info) {
        TTextEntry e;
        e.start = static_cast<std::uint32_t>(runEmpty() ? out.text.size() : runFrom);
        e.length = static_cast<std::uint32_t>(out.text.size()) - e.start;
        e.info = info;
        list.push_back(e);
        runFrom = SIZE_MAX;
        runStart = -1;
    };
    auto flushPlain = [&] {
        if (!runEmpty())
            flushRun(out.Str, TRubyInfo{-1, runStart});
    };
    auto here = [&] { return static_cast<std::uint32_t>(out.text.size()); };
    // A picture: one unit, a ruby group's base when it has ruby, its caption
    // after it in small type. One that is not there shows its description
    // in small type instead.
    auto addPicture = [&](const TState::TRaw& r) {
        const TState::TPictureShown& p = st.pictures[static_cast<std::size_t>(r.picture)];
        if (!p.ruby.empty())
            flushPlain();
        if (p.width > 0) {
            TPictureCell cell;
            cell.unit = static_cast<std::int32_t>(here());
            cell.width = p.width;
            cell.height = p.height;
            cell.figure = p.figure;
            out.pictures.push_back(cell);
            st.pictureNames.push_back({p.file, p.description});
            addToRun(u"\uFFFC", st.blocks.style | unit_style::kPicture, 0, false, r.begin);
        } else {
            addToRun(u"〔" + p.description + u"〕", WithInlineStyle(st.blocks.style, kSmallType), 0,
                     false, r.begin);
        }
        if (!p.ruby.empty()) {
            const auto baseIndex = static_cast<std::int32_t>(out.Str.size());
            flushRun(out.Str, TRubyInfo{-1, runStart});
            const std::vector<TUnitStyle> styles(p.ruby.size(), 0);
            out.Str[static_cast<std::size_t>(baseIndex)].info.index =
                static_cast<std::int32_t>(out.Ruby.size());
            appendEntry(out.Ruby, p.ruby, styles.data(), nullptr, TRubyInfo{baseIndex, -1});
        }
        if (!p.caption.empty() && p.width > 0)
            addToRun(p.caption, WithInlineStyle(st.blocks.style, kSmallType), 0, false, r.begin);
    };
    // Annotations left in the text show their external characters resolved.
    auto addRaw = [&](const TState::TRaw& r) {
        if (r.picture >= 0)
            addPicture(r);
        else if (r.replaced)
            addToRun(r.text, WithInlineStyle(st.blocks.style, {r.style, r.style, false}), 0, false,
                     r.begin);
        else
            addToRun(inlineText(line.substr(r.begin, r.end - r.begin)), 0, 0, false, r.begin);
    };
    std::size_t raw = 0;
    auto rawsBefore = [&](std::uint32_t pos) {
        while (raw < st.raws.size() && st.raws[raw].begin < pos) {
            const TState::TRaw& r = st.raws[raw++];
            addRaw(r);
        }
    };
    // Where each unit lands among the line's character offsets.
    // Needed only for an end alignment or a heading the line starts.
    const bool needOffsets = part == TLinePart::Body &&
                             (lineEndAlign != TLineBlock::kNoEndAlign || !headingRuns.empty());
    std::vector<std::uint32_t>& unitOffset = st.unitOffset;
    unitOffset.assign(needOffsets ? st.units.size() : 0, 0);
    for (std::uint32_t k = 0; k < st.units.size();) {
        const TState::TUnit& u = st.units[k];
        rawsBefore(u.begin);
        if (u.group < 0) {
            // The units after it in the same style, with nothing of their
            // own and next to it in what the line shows, go in with it.
            std::uint32_t last = k + 1;
            if (u.textLength && !(u.style & unit_style::kRunStart) && !u.smallTail &&
                !u.extraAttr) {
                while (last < st.units.size()) {
                    const TState::TUnit& v = st.units[last];
                    const TState::TUnit& before = st.units[last - 1];
                    if (v.group >= 0 || v.style != u.style || v.smallTail || v.extraAttr ||
                        v.textStart != before.textStart + before.textLength ||
                        (raw < st.raws.size() && st.raws[raw].begin < v.begin))
                        break;
                    ++last;
                }
            }
            if (needOffsets) {
                const std::uint32_t at = here();
                for (std::uint32_t j = k; j < last; ++j)
                    unitOffset[j] = at + (st.units[j].textStart - u.textStart);
            }
            const TState::TUnit& end = st.units[last - 1];
            addToRun(std::u16string_view(st.shown.data() + u.textStart,
                                         end.textStart + end.textLength - u.textStart),
                     u.style, u.extraAttr, u.smallTail, u.begin);
            k = last;
            continue;
        }
        const TState::TGroup& g = st.groups[static_cast<std::size_t>(u.group)];
        const bool inNote = std::any_of(
            st.units.begin() + g.first, st.units.begin() + g.last, [](const TState::TUnit& b) {
                return unit_style::Inset(b.style) == unit_style::kWarichu;
            });
        if (inNote) {
            // Ruby inside a 割り注 note, whose type is ruby-sized already:
            // the reading follows its base in brackets.
            for (std::uint32_t j = g.first; j < g.last; ++j) {
                const TState::TUnit& b = st.units[j];
                if (needOffsets)
                    unitOffset[j] = here();
                addToRun(unitText(b), b.style, b.extraAttr, b.smallTail, b.begin);
            }
            const TUnitStyle noteStyle = st.units[g.last - 1].style & ~unit_style::kRunStart;
            for (const std::optional<std::u16string>* side : {&g.right, &g.left})
                if (*side && !(*side)->empty())
                    addToRun(u"（" + **side + u"）", noteStyle, 0, false, g.spanEnd);
            k = g.last;
            while (raw < st.raws.size() && st.raws[raw].begin < g.spanEnd)
                addRaw(st.raws[raw++]);
            continue;
        }
        flushPlain();
        for (std::uint32_t j = g.first; j < g.last; ++j) {
            const TState::TUnit& b = st.units[j];
            if (needOffsets)
                unitOffset[j] = here();
            addToRun(unitText(b), b.style, b.extraAttr, b.smallTail, b.begin);
        }
        if (runEmpty()) {
            k = g.last; // a base of units that show nothing: its strings go too
            continue;
        }
        const auto baseIndex = static_cast<std::int32_t>(out.Str.size());
        const std::int32_t start = runStart;
        std::int32_t firstRuby = -1;
        flushRun(out.Str, TRubyInfo{-1, start});
        for (const std::optional<std::u16string>* side : {&g.right, &g.left}) {
            if (!*side || (*side)->empty())
                continue;
            const TUnitStyle style = side == &g.left ? unit_style::kLeftSide : 0;
            st.sideStyles.assign((*side)->size(), style);
            if (firstRuby < 0)
                firstRuby = static_cast<std::int32_t>(out.Ruby.size());
            appendEntry(out.Ruby, **side, st.sideStyles.data(), nullptr, TRubyInfo{baseIndex, -1});
        }
        out.Str[static_cast<std::size_t>(baseIndex)].info.index = firstRuby;
        k = g.last;
        // Pieces written inside the group's notation come after it.
        while (raw < st.raws.size() && st.raws[raw].begin < g.spanEnd) {
            const TState::TRaw& r = st.raws[raw++];
            addRaw(r);
        }
    }
    rawsBefore(static_cast<std::uint32_t>(line.size()) + 1);
    flushPlain();

    // What the line is as a whole: its own directives first, then the
    // blocks it stands in, then the break waiting for it.
    auto offsetOf = [&](std::uint32_t unit) {
        return unit < unitOffset.size() ? unitOffset[unit]
                                        : static_cast<std::uint32_t>(out.text.size());
    };
    if (part == TLinePart::Body) {
        carriedBlock();
        if (lineIndent) {
            block.indentFirst = static_cast<std::uint8_t>(lineIndent->first);
            block.indentRest = static_cast<std::uint8_t>(lineIndent->second);
        }
        if (lineEndAlign != TLineBlock::kNoEndAlign) {
            block.endAlign = static_cast<std::int16_t>(lineEndAlign);
            block.endAlignFrom = static_cast<std::int32_t>(offsetOf(endAlignAt));
        }
        block.heading = static_cast<std::uint8_t>(lineHeading);
        for (const THeadingRun& h : headingRuns) {
            THeading heading;
            heading.level = static_cast<std::uint8_t>(h.level);
            heading.offset = static_cast<std::int32_t>(offsetOf(h.from));
            for (std::uint32_t k = h.from; k < h.to; ++k)
                heading.text += unitText(st.units[k]);
            // Spaces that set the heading off are not part of its title.
            const auto blank = [](char16_t c) { return c == u' ' || c == u'　' || c == u'\t'; };
            while (!heading.text.empty() && blank(heading.text.back()))
                heading.text.pop_back();
            const auto lead = std::find_if_not(heading.text.begin(), heading.text.end(), blank);
            heading.text.erase(heading.text.begin(), lead);
            st.headings.push_back(std::move(heading));
        }
    }
    return finish();
}
