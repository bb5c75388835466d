/*
 * Resolves the body of an external-character annotation, finds doubled repetition marks in a line,
 * and composes Latin letters written with a separate accent mark. An annotation body is cut into
 * fields, each field is tried as a code, and the best U+ attempt and the best plane-row-cell
 * attempt are held apart until the last field is read, when one is chosen. An attempt with a code
 * kind but empty text is a code that names nothing, which is not the same as no code. For accents,
 * one function decides at a single position, a second walks a group with it, and a third applies
 * that to a line.
 */
#include "notation/external_character.h"

#include <array>
#include <optional>

#include "document/annotation_numbers.h"
#include "document/external_chars.h"
#include "document/notation_marks.h"
#include "notation/annotation_body.h"
#include "platform/utf.h"

namespace {

// Numbers in codes are held at this, above every level, plane, row and cell a
// code can name.
constexpr int kNumberCap = 255;

// Gives 0 to 15, or -1 for a unit that is no hexadecimal digit; letters count in either case and
// either width.
int HexValue(char16_t c)
{
    const int d = DigitValue(c);
    if (d >= 0)
        return d;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'Ａ' && c <= u'Ｆ')
        return c - u'Ａ' + 10;
    if (c >= u'ａ' && c <= u'ｆ')
        return c - u'ａ' + 10;
    return -1;
}

// The hyphens people type between numbers, in either width.
bool IsHyphen(char16_t c)
{
    return c == u'-' || c == u'－' || c == u'‐' || c == u'‑' || c == u'−';
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'　';
}

// The result is a view into the same text, empty when s holds blanks alone.
std::u16string_view Trim(std::u16string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Changes s only on a match, so a caller can try one prefix after another on the same view. When s
// is shorter than the prefix, substr yields what there is and the comparison fails.
bool ConsumePrefix(std::u16string_view& s, std::u16string_view prefix)
{
    if (s.substr(0, prefix.size()) != prefix)
        return false;
    s.remove_prefix(prefix.size());
    return true;
}

// The whole of s as number-hyphen-number-hyphen-number.
std::optional<std::array<std::int32_t, 3>> ParseTriple(std::u16string_view s)
{
    std::array<std::int32_t, 3> numbers{};
    for (std::size_t j = 0; j < 3; ++j) {
        if (j > 0) {
            // A location such as 36-10 ends here: after two numbers nothing is left where the
            // second hyphen should stand.
            if (s.empty() || !IsHyphen(s.front()))
                return std::nullopt;
            s.remove_prefix(1);
        }
        // TakeNumber moves s past the digits it reads, and a negative result means no number stood
        // there. A number held at the cap still parses, then fails the range test in ParseJisCode.
        numbers[j] = TakeNumber(s, kNumberCap);
        if (numbers[j] < 0)
            return std::nullopt;
    }
    if (!s.empty())
        return std::nullopt;
    return numbers;
}

bool IsValidScalar(std::uint32_t v)
{
    if (v > 0x10FFFF || IsSurrogate(v))
        return false;
    // The mask drops the plane and the lowest bit, so it catches the last two code points of every
    // plane: 0x1FFFF & 0xFFFE is 0xFFFE.
    if ((v >= 0xFDD0 && v <= 0xFDEF) || (v & 0xFFFE) == 0xFFFE)
        return false;                              // noncharacters
    return v >= 0x20 && !(v >= 0x7F && v <= 0x9F); // no control characters
}

// Ideographs and the marks that repeat or stand in for one, which join a run
// of kanji as a ruby base does.
bool IsKanjiLike(std::uint32_t v)
{
    // 0x30F6 is the small ヶ, katakana by its block but written within kanji words such as 三ヶ月.
    return (v >= 0x3005 && v <= 0x3007) || (v >= 0x3021 && v <= 0x3029) ||
           (v >= 0x3038 && v <= 0x303B) || v == 0x30F6 || (v >= 0x2E80 && v <= 0x2FDF) ||
           (v >= 0x3400 && v <= 0x4DBF) || (v >= 0x4E00 && v <= 0x9FFF) ||
           (v >= 0xF900 && v <= 0xFAFF) || (v >= 0x20000 && v <= 0x3FFFF);
}

// A description that is a composition: 「…」 as a whole, possibly with phrases
// such as 「X」の「Y」に代えて「Z」.
bool IsComposition(std::u16string_view description)
{
    // The size test has to come first, as front and back are undefined on an empty view.
    return description.size() >= 2 && description.front() == u'「' && description.back() == u'」';
}

// One code field, tried.
struct CodeAttempt {
    ExternalCharacterCode code = ExternalCharacterCode::kNone; // kNone: not a code field
    std::u16string text;                                       // empty when it names nothing
    bool kanjiLevel = false; // spelt with 第N水準, which only kanji have
};

// Takes what follows U+. The attempt is a Unicode code from the start, so a field with bad digits,
// or none, counts as a code that names nothing and never as a location.
CodeAttempt ParseUnicodeCode(std::u16string_view rest)
{
    CodeAttempt attempt{ExternalCharacterCode::kUnicode, {}, false};
    if (rest.empty())
        return attempt;
    std::uint32_t value = 0;
    for (char16_t c : rest) {
        const int d = HexValue(c);
        if (d < 0)
            return attempt;
        // Once past the last code point the value stops growing, so a long row of digits cannot
        // wrap round to a valid one; the largest value reached is 0x10FFFFFF. The remaining digits
        // are still checked, and IsValidScalar turns the value down. For 7CF8 the steps are 0x7,
        // 0x7C, 0x7CF, 0x7CF8, which is 糸.
        if (value <= 0x10FFFF)
            value = value * 16 + static_cast<std::uint32_t>(d);
    }
    if (IsValidScalar(value))
        AppendCodePoint(value, attempt.text);
    return attempt;
}

CodeAttempt ParseJisCode(ExternalCharacterCode code, std::u16string_view rest)
{
    CodeAttempt attempt{code, {}, code != ExternalCharacterCode::kPlaneRowCell};
    const auto triple = ParseTriple(rest);
    // Out of range leaves the text empty but keeps the code kind: 2-84-26 is looked up, while
    // 3-1-1 is a code that names nothing.
    if (triple && (*triple)[0] <= 2 && (*triple)[1] <= 94 && (*triple)[2] <= 94)
        PlaneRowCellToText((*triple)[0], (*triple)[1], (*triple)[2], attempt.text);
    return attempt;
}

// Recognises a code field in any of its spellings.
CodeAttempt ParseCodeField(std::u16string_view field)
{
    std::u16string_view rest = field;
    if (!rest.empty() &&
        (rest[0] == u'U' || rest[0] == u'u' || rest[0] == u'Ｕ' || rest[0] == u'ｕ') &&
        rest.size() >= 2 && (rest[1] == u'+' || rest[1] == u'＋')) {
        return ParseUnicodeCode(rest.substr(2));
    }
    if (ConsumePrefix(rest, u"第")) {
        const int level = TakeNumber(rest, kNumberCap);
        // Both the number and 水準 are required, so a field such as 第2章 is no code and can still
        // serve as description or location.
        if (level >= 0 && ConsumePrefix(rest, u"水準")) {
            rest = Trim(rest);
            if (level == 3)
                return ParseJisCode(ExternalCharacterCode::kLevel3, rest);
            if (level == 4)
                return ParseJisCode(ExternalCharacterCode::kLevel4, rest);
            // Another level still names a kanji by plane-row-cell.
            CodeAttempt attempt = ParseJisCode(ExternalCharacterCode::kPlaneRowCell, rest);
            // Set afterwards, because ParseJisCode leaves the flag off for a plain plane-row-cell
            // code.
            attempt.kanjiLevel = true;
            return attempt;
        }
        return {};
    }
    rest = field;
    // The longer prefix is tried first: 面区点 alone would match too and leave 番号 in front of the
    // numbers, which ParseTriple then refuses.
    if (ConsumePrefix(rest, u"面区点番号") || ConsumePrefix(rest, u"面区点"))
        return ParseJisCode(ExternalCharacterCode::kPlaneRowCell, Trim(rest));
    // The shape alone decides here. 120-5-3 is therefore a code that names nothing, not a
    // location.
    if (ParseTriple(field))
        return ParseJisCode(ExternalCharacterCode::kPlaneRowCell, field);
    return {};
}

// Openers of 「」 and ［］ that no closer after them matches. Texts do drop a
// closing 」 now and then; such an opener must not swallow the codes after it.
std::vector<bool> UnmatchedOpeners(std::u16string_view body)
{
    // Works from the end backwards, counting closers not yet taken; an opener takes one if there
    // is any, else it is marked. In 「A「B」 the inner 「 takes the only 」 and the outer one is
    // marked. The two kinds of bracket are counted independently.
    std::vector<bool> unmatched(body.size(), false);
    std::size_t quoteClosers = 0;
    std::size_t bracketClosers = 0;
    // The test comes before the decrement, so the unsigned index runs from the last unit to 0 and
    // an empty body gives no turn.
    for (std::size_t k = body.size(); k-- > 0;) {
        switch (body[k]) {
        case u'」':
            ++quoteClosers;
            break;
        case kCloseBracket:
            ++bracketClosers;
            break;
        case u'「':
            if (quoteClosers > 0)
                --quoteClosers;
            else
                unmatched[k] = true;
            break;
        case kOpenBracket:
            if (bracketClosers > 0)
                --bracketClosers;
            else
                unmatched[k] = true;
            break;
        default:
            break;
        }
    }
    return unmatched;
}

// Calls visit(field) for each field of the body, split on 、 outside 「」 and
// outside nested ［］. Brackets that match nothing are ignored.
template <typename Visit> void ForEachField(std::u16string_view body, Visit visit)
{
    const std::vector<bool> unmatched = UnmatchedOpeners(body);
    std::size_t quotes = 0;
    std::size_t brackets = 0;
    std::size_t start = 0;
    for (std::size_t k = 0; k < body.size(); ++k) {
        switch (body[k]) {
        case u'「':
            // A marked opener adds no depth. In 「糸、U+7CF8 the 、 therefore still splits, and the
            // code is found.
            quotes += unmatched[k] ? 0 : 1;
            break;
        case u'」':
            // A closer with nothing open is passed over; decrementing the unsigned count at zero
            // would wrap it and stop all later splits.
            if (quotes > 0)
                --quotes;
            break;
        case kOpenBracket:
            brackets += unmatched[k] ? 0 : 1;
            break;
        case kCloseBracket:
            if (brackets > 0)
                --brackets;
            break;
        case u'、':
            if (quotes == 0 && brackets == 0) {
                visit(body.substr(start, k - start));
                start = k + 1;
            }
            break;
        default:
            break;
        }
    }
    // The last field has no 、 after it. An empty body thus gives one visit with an empty field.
    visit(body.substr(start));
}

} // namespace

ExternalCharacter ResolveExternalCharacter(std::u16string_view body)
{
    ExternalCharacter result;
    std::optional<CodeAttempt> unicode; // the first U+ field that resolves, else the first
    std::optional<CodeAttempt> jis;     // likewise for plane-row-cell codes
    bool kanjiLevelCode = false;
    bool first = true;
    std::u16string_view location;

    // With 「糸＋至」、第4水準2-84-26、36-10 the first field becomes the description, the second the
    // plane-row-cell attempt and the third the location.
    ForEachField(body, [&](std::u16string_view raw) {
        std::u16string_view field = Trim(raw);
        CodeAttempt attempt = ParseCodeField(field);
        // Only the first field can be the description. When it is a code itself, the description
        // stays empty and the switch below records the code.
        if (first) {
            first = false;
            if (attempt.code == ExternalCharacterCode::kNone) {
                // A code written right after the quoted description, its 、
                // left out: 「糸＋至」第4水準2-84-26.
                const std::size_t close = field.empty() || field[0] != u'「'
                                              ? std::u16string_view::npos
                                              : MatchQuote(field, 0);
                // Something must follow the closing quote. In the example above the 」 is at index
                // 4, so the description keeps 5 units and the rest is tried as a code.
                if (close != std::u16string_view::npos && close + 1 < field.size()) {
                    CodeAttempt tail = ParseCodeField(Trim(field.substr(close + 1)));
                    // When the tail is no code, as in 「X」の「Y」に代えて「Z」, the field stays whole as the
                    // description.
                    if (tail.code != ExternalCharacterCode::kNone) {
                        field = field.substr(0, close + 1);
                        attempt = std::move(tail);
                    }
                }
                result.description.assign(field.begin(), field.end());
                // Without a code the first field is finished here, so that it is not taken for the
                // location as well.
                if (attempt.code == ExternalCharacterCode::kNone)
                    return;
            }
        }
        switch (attempt.code) {
        case ExternalCharacterCode::kNone:
            // Each later field that is no code replaces the one before; an empty one leaves the
            // location alone.
            if (!field.empty())
                location = field;
            return;
        case ExternalCharacterCode::kUnicode:
            // A later code replaces an earlier one only when the earlier names nothing and the
            // later does; among failures the first stays.
            if (!unicode || (unicode->text.empty() && !attempt.text.empty()))
                unicode = std::move(attempt);
            return;
        case ExternalCharacterCode::kLevel3:
        case ExternalCharacterCode::kLevel4:
        case ExternalCharacterCode::kPlaneRowCell:
            // Gathered from every such code, even one that is not chosen: a character taken from
            // its U+ code is still a kanji if another field spells a level.
            kanjiLevelCode = kanjiLevelCode || attempt.kanjiLevel;
            if (!jis || (jis->text.empty() && !attempt.text.empty()))
                jis = std::move(attempt);
            return;
        }
    });

    result.location.assign(location.begin(), location.end());
    const bool composition = IsComposition(result.description);
    if (unicode || jis) {
        // The U+ code is taken when it resolves, or when no plane-row-cell code does. So jis is
        // dereferenced only when it holds text, and a U+ code that names nothing gives way to a
        // plane-row-cell code that resolves.
        const CodeAttempt& chosen =
            unicode && (!unicode->text.empty() || !jis || jis->text.empty()) ? *unicode : *jis;
        result.code = chosen.code;
        result.text = chosen.text;
        result.kind = result.text.empty() ? ExternalCharacterKind::kUnresolvable
                                          : ExternalCharacterKind::kResolved;
        // A composition or a level marks a kanji even if the code names nothing; only the last
        // test needs a character, hence the check for empty text before CodePointAt.
        result.isKanji = composition || kanjiLevelCode ||
                         (!result.text.empty() && IsKanjiLike(CodePointAt(result.text, 0)));
    } else if (!result.description.empty()) {
        // With neither code nor description, as for an empty body, the result keeps its initial
        // kind, kUnresolvable.
        result.kind = ExternalCharacterKind::kDescriptionOnly;
        result.isKanji = composition;
    }
    return result;
}

std::vector<DoubledRepetitionMark> FindDoubledRepetitionMarks(std::u16string_view line)
{
    // The marks returned hold views of these literals, which stay valid after the call.
    static constexpr std::u16string_view kPlain = u"〳〵";
    static constexpr std::u16string_view kVoiced = u"〴〵";
    std::vector<DoubledRepetitionMark> marks;
    const std::size_t n = line.size();
    // Written as k + 1 < n, since n - 1 would wrap for an empty line.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (line[k] != u'／')
            continue;
        if (line[k + 1] == u'＼') {
            marks.push_back({k, 2, false, kPlain});
            ++k;
        } else if (line[k + 1] == u'″' && k + 2 < n && line[k + 2] == u'＼') {
            marks.push_back({k, 3, true, kVoiced});
            // Together with the loop's own step this passes all three units, so marks never
            // overlap: one at 5 is followed by a look at 8.
            k += 2;
        }
    }
    return marks;
}

namespace {

// One letter and the mark typed after it, with the letter they form. No letter and mark pair
// occurs twice in the table, so the order of its entries does not affect the result.
struct AccentPair {
    char16_t letter;
    char16_t mark;
    char16_t composed;
};

// Vowels with ' ` ^ ~ : _, n with ~, and o with /; entries exist only where a
// precomposed letter does.
constexpr AccentPair kAccentPairs[] = {
    {u'a', u'\'', u'á'}, {u'a', u'`', u'à'}, {u'a', u'^', u'â'},  {u'a', u'~', u'ã'},
    {u'a', u':', u'ä'},  {u'a', u'_', u'ā'}, {u'e', u'\'', u'é'}, {u'e', u'`', u'è'},
    {u'e', u'^', u'ê'},  {u'e', u'~', u'ẽ'}, {u'e', u':', u'ë'},  {u'e', u'_', u'ē'},
    {u'i', u'\'', u'í'}, {u'i', u'`', u'ì'}, {u'i', u'^', u'î'},  {u'i', u'~', u'ĩ'},
    {u'i', u':', u'ï'},  {u'i', u'_', u'ī'}, {u'o', u'\'', u'ó'}, {u'o', u'`', u'ò'},
    {u'o', u'^', u'ô'},  {u'o', u'~', u'õ'}, {u'o', u':', u'ö'},  {u'o', u'_', u'ō'},
    {u'u', u'\'', u'ú'}, {u'u', u'`', u'ù'}, {u'u', u'^', u'û'},  {u'u', u'~', u'ũ'},
    {u'u', u':', u'ü'},  {u'u', u'_', u'ū'}, {u'y', u'\'', u'ý'}, {u'y', u'`', u'ỳ'},
    {u'y', u'^', u'ŷ'},  {u'y', u'~', u'ỹ'}, {u'y', u':', u'ÿ'},  {u'y', u'_', u'ȳ'},
    {u'A', u'\'', u'Á'}, {u'A', u'`', u'À'}, {u'A', u'^', u'Â'},  {u'A', u'~', u'Ã'},
    {u'A', u':', u'Ä'},  {u'A', u'_', u'Ā'}, {u'E', u'\'', u'É'}, {u'E', u'`', u'È'},
    {u'E', u'^', u'Ê'},  {u'E', u'~', u'Ẽ'}, {u'E', u':', u'Ë'},  {u'E', u'_', u'Ē'},
    {u'I', u'\'', u'Í'}, {u'I', u'`', u'Ì'}, {u'I', u'^', u'Î'},  {u'I', u'~', u'Ĩ'},
    {u'I', u':', u'Ï'},  {u'I', u'_', u'Ī'}, {u'O', u'\'', u'Ó'}, {u'O', u'`', u'Ò'},
    {u'O', u'^', u'Ô'},  {u'O', u'~', u'Õ'}, {u'O', u':', u'Ö'},  {u'O', u'_', u'Ō'},
    {u'U', u'\'', u'Ú'}, {u'U', u'`', u'Ù'}, {u'U', u'^', u'Û'},  {u'U', u'~', u'Ũ'},
    {u'U', u':', u'Ü'},  {u'U', u'_', u'Ū'}, {u'Y', u'\'', u'Ý'}, {u'Y', u'`', u'Ỳ'},
    {u'Y', u'^', u'Ŷ'},  {u'Y', u'~', u'Ỹ'}, {u'Y', u':', u'Ÿ'},  {u'Y', u'_', u'Ȳ'},
    {u'n', u'~', u'ñ'},  {u'N', u'~', u'Ñ'}, {u'o', u'/', u'ø'},  {u'O', u'/', u'Ø'},
    {u'a', u'&', u'å'},  {u'A', u'&', u'Å'}, {u'u', u'&', u'ů'},  {u'U', u'&', u'Ů'},
    {u's', u'&', u'ß'},
};

struct Ligature {
    std::u16string_view spelling;
    char16_t composed;
};

constexpr Ligature kLigatures[] = {{u"ae&", u'æ'}, {u"AE&", u'Æ'}, {u"oe&", u'œ'}, {u"OE&", u'Œ'}};

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

// Looks only from k onwards and leaves composed untouched when it returns 0. k must lie inside
// group, as its unit is read at once.
std::size_t ComposeAccentAt(std::u16string_view group, std::size_t k, char16_t& composed)
{
    const std::size_t n = group.size();
    const char16_t c = group[k];
    for (const Ligature& ligature : kLigatures) {
        // Near the end of the group substr gives fewer units than the spelling, so the comparison
        // fails without a bounds check.
        if (group.substr(k, ligature.spelling.size()) == ligature.spelling) {
            composed = ligature.composed;
            return ligature.spelling.size();
        }
    }
    if (k + 1 >= n)
        return 0;
    const char16_t mark = group[k + 1];
    if ((c == u'c' || c == u'C') && mark == u',') {
        // A cedilla only inside a word; elsewhere the comma is punctuation.
        if (k + 2 < n && IsAsciiLetter(group[k + 2])) {
            // The letter after the comma is looked at but not taken, so it can still compose with
            // a mark of its own: c,a' gives ç and then á.
            composed = c == u'c' ? u'ç' : u'Ç';
            return 2;
        }
        return 0;
    }
    for (const AccentPair& pair : kAccentPairs) {
        if (pair.letter == c && pair.mark == mark) {
            composed = pair.composed;
            return 2;
        }
    }
    return 0;
}

std::size_t ComposeAccentGroup(std::u16string_view group, std::u16string& out)
{
    // Built aside and moved into out at the end, so group may be a view of out's own text.
    std::u16string result;
    result.reserve(group.size());
    std::size_t count = 0;
    for (std::size_t k = 0; k < group.size();) {
        char16_t composed = 0;
        // Moves on by the units taken: in cafe' the first three letters are copied one at a time,
        // then e' becomes é and the count is 1.
        if (const std::size_t used = ComposeAccentAt(group, k, composed)) {
            result.push_back(composed);
            k += used;
            ++count;
        } else {
            result.push_back(group[k++]);
        }
    }
    out = std::move(result);
    return count;
}

std::vector<AccentGroup> FindAccentGroups(std::u16string_view line)
{
    constexpr std::size_t kNone = std::u16string_view::npos;
    std::vector<AccentGroup> groups;
    std::size_t open = kNone;
    std::u16string text;
    for (std::size_t k = 0; k < line.size(); ++k) {
        if (line[k] == u'〔') {
            open = k; // an earlier unclosed 〔 is ordinary text
        } else if (line[k] == u'〕' && open != kNone) {
            // The content lies strictly between the brackets, while the range reported includes
            // them: 〔e'〕 at the start of a line composes 2 units and gives begin 0, end 4 and é.
            if (ComposeAccentGroup(line.substr(open + 1, k - open - 1), text) > 0)
                groups.push_back({open, k + 1, text});
            // The group ends here whether or not it composed anything, so another 〕 before the
            // next 〔 is ordinary text.
            open = kNone;
        }
    }
    return groups;
}
