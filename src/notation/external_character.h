// Characters the file's own character set cannot hold: external-character
// annotations resolved to the character they name, the doubled repetition mark
// spelt with two slashes, and Latin letters written with a separate accent mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ExternalCharacterKind : std::uint8_t {
    kResolved,        // text holds the character
    kDescriptionOnly, // no code at all: the description stands for the character
    kUnresolvable,    // a code that names no character, or a body with nothing usable
};

// How the code that decided the result was spelt (kNone without any code).
enum class ExternalCharacterCode : std::uint8_t {
    kNone,
    kLevel3,       // 第3水準1-r-c
    kLevel4,       // 第4水準2-r-c
    kPlaneRowCell, // bare p-r-c, or 面区点番号p-r-c
    kUnicode,      // U+XXXX or U+XXXXX
};

struct ExternalCharacter {
    ExternalCharacterKind kind = ExternalCharacterKind::kUnresolvable;
    ExternalCharacterCode code = ExternalCharacterCode::kNone;
    // One character as one unit string: a single unit, a surrogate pair, or a
    // base letter followed by its combining mark. Empty unless resolved.
    std::u16string text;
    // The first field as written: a composition in 「」 or a name. Empty when
    // the body starts with its code.
    std::u16string description;
    // The place in the printed source (36-10, 3-下-27, 表紙 …); empty if none.
    std::u16string location;
    // A composition, a kanji-level code, or a resolved character that is a
    // kanji or a kanji-like iteration mark.
    bool isKanji = false;
};

// Resolves the body of one external-character annotation: the text between
// ※［＃ and its matching ］. Fields are split on 、 outside 「」 and nested ［］;
// the first is the description, later ones are codes or the location. A U+
// code wins over a plane-row-cell code in the same body; the location is the
// last field that is neither empty nor a code. Time is linear in the body.
ExternalCharacter ResolveExternalCharacter(std::u16string_view body);

// A doubled repetition mark ／＼ or its voiced form ／″＼ in a line.
struct DoubledRepetitionMark {
    std::size_t begin = 0;  // the ／
    std::size_t length = 0; // 2, or 3 for the voiced form
    bool voiced = false;
    // The two vertical halves that replace it: 〳〵, or 〴〵 when voiced.
    std::u16string_view vertical;
};

// Every doubled repetition mark of the line, left to right, none overlapping.
std::vector<DoubledRepetitionMark> FindDoubledRepetitionMarks(std::u16string_view line);

// Composes the Latin text of one accent group (between 〔 and 〕, brackets
// excluded) into precomposed letters. Only pairs that cannot be ordinary
// punctuation are taken: a vowel with ' ` ^ ~ : _, n~, c, before a letter, the
// & forms (with ae& oe& AE& OE& as ligatures, longest first) and o/. Returns
// the number of letters composed; out receives the text either way.
std::size_t ComposeAccentGroup(std::u16string_view group, std::u16string& out);
// The letter the units of group starting at k compose, by the same rule:
// returns how many units it takes (0 when they compose nothing).
std::size_t ComposeAccentAt(std::u16string_view group, std::size_t k, char16_t& composed);

// One 〔…〕 group of a line that composes at least one letter.
struct AccentGroup {
    std::size_t begin = 0; // the 〔
    std::size_t end = 0;   // one past the 〕
    std::u16string text;   // the composed content, without the brackets
};

// The accent groups of a line, left to right. A group opens and closes on the
// line and holds no other 〔; brackets whose content composes nothing are
// ordinary text and are not reported.
std::vector<AccentGroup> FindAccentGroups(std::u16string_view line);
