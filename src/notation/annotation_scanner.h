// Annotation scanner: cuts one line into plain text, ［＃…］ annotations,
// external characters ※［＃…］ and the ruby markers ｜ 《 》 that lie outside
// annotations, each token with its range in the line.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

enum class TTokenKind : std::uint8_t {
    Text,         // a run of ordinary characters
    Annotation,   // ［＃…］, brackets included
    ExternalChar, // ※［＃…］, the ※ included
    RubyBar,      // ｜ that starts an explicit ruby base
    RubyOpen,     // 《 that opens a ruby text
    RubyClose,    // 》 that closes it
};

struct TToken {
    TTokenKind kind;
    std::uint32_t begin; // [begin, end) in the line, in UTF-16 units
    std::uint32_t end;

    bool operator==(const TToken&) const = default;
};

// Range of the annotation body (between ［＃ and ］) of an Annotation or
// ExternalChar token.
inline std::u16string_view AnnotationBody(std::u16string_view line, const TToken& t)
{
    const std::uint32_t open = t.begin + (t.kind == TTokenKind::ExternalChar ? 3 : 2);
    return line.substr(open, t.end - 1 - open);
}

// Tokenises line into out (cleared first). The tokens cover the line exactly
// once, in order, and no two Text tokens are adjacent. Annotations match their
// brackets with nesting, so an annotation may hold quoted external characters,
// 《》 and 「」; a lone bracket inside its quotes is text, and a ［＃ without its
// ］ on the line is plain text. Ruby text lies
// between a RubyOpen and the next RubyClose and may itself hold annotations
// and external characters; 《》 with nothing inside is plain text, and only the
// first ｜ after the previous ruby group counts as a marker, and only when a
// ruby group follows it. Linear in the length of the line.
void ScanLine(std::u16string_view line, std::vector<TToken>& out);

inline std::vector<TToken> ScanLine(std::u16string_view line)
{
    std::vector<TToken> tokens;
    ScanLine(line, tokens);
    return tokens;
}
