// Forward references and inline ranges of one line: finds the text each
// 「X」… annotation applies to, as a run of visible units of the line, and
// pairs every inline range start with its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "notation/annotation_body.h"
#include "notation/annotation_scanner.h"

// The text an external character stands for (one character, maybe with a
// combining mark), given its body between ［＃ and ］; empty when it names no
// known character, and it is then compared by the way it is written.
using TExternalCharResolver = std::function<std::u16string(std::u16string_view body)>;

// One unit of what the reader sees of the line: a character of the text
// (a surrogate pair is one), or a whole external character. Ruby texts, ｜
// markers and annotations have no units.
struct TVisibleUnit {
    std::uint32_t begin; // [begin, end) in the line
    std::uint32_t end;
    std::uint32_t value; // the code point, or an id above the code points shared by equal units
};

enum class TResolveRule : std::uint8_t {
    NotReference,        // the annotation quotes no target
    Raw,                 // X is written just before the annotation as it stands
    Stripped,            // X matches the visible text: ruby texts and ｜ dropped, external
                         // characters compared by what they stand for
    SkippingAnnotations, // X matches once other annotations in between are skipped too
    PrecedingRuby,       // a ruby note: the ruby text just before carries X
    Fallback,            // the last occurrence of X earlier in the line
    NoTarget,
};

struct TResolvedAnnotation {
    static constexpr std::size_t kUnpaired = static_cast<std::size_t>(-1);

    std::size_t token = 0;      // index of the Annotation token
    TAnnotationBody body;       // views into the line
    std::uint32_t position = 0; // visible units before the annotation
    TResolveRule rule = TResolveRule::NotReference;
    // The target as visible units [targetBegin, targetEnd) and as the line's
    // units [sourceBegin, sourceEnd). A ruby note's target is the ruby text
    // (between 《 and 》) with no visible units.
    std::uint32_t targetBegin = 0;
    std::uint32_t targetEnd = 0;
    std::uint32_t sourceBegin = 0;
    std::uint32_t sourceEnd = 0;
    // An inline range start or end: index of the other end among the line's
    // annotations; kUnpaired when it has none on the line.
    std::size_t partner = kUnpaired;
};

struct TLineAnnotations {
    std::vector<TVisibleUnit> units;
    std::vector<TResolvedAnnotation> annotations; // every Annotation token, in line order
};

// Classifies every annotation of the line (tokens from ScanLine of the same
// line), resolves its reference and pairs inline ranges: a range end closes
// the nearest open start of the same operation and side before it. X must end
// right before the annotation, compared first as written, then with ruby and
// other annotations dropped; failing that, the last earlier occurrence of X in
// the line is taken. Runs in O(n log n) for a line of n units whatever the
// annotations say.
TLineAnnotations ResolveLine(std::u16string_view line, const std::vector<TToken>& tokens,
                             const TExternalCharResolver& resolve = {});
