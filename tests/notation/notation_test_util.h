// Helpers shared by the notation tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "notation/annotation_scanner.h"
#include "platform/utf.h"

inline std::u16string U16(std::string_view utf8)
{
    return Utf8ToUtf16(utf8);
}

inline std::string U8(std::u16string_view s)
{
    return Utf16ToUtf8(s);
}

// The tokens of a line as kind letters with their text, separated by spaces:
// T text, A annotation, X external character, | ｜, < 《, > 》.
inline std::string DescribeTokens(std::u16string_view line, const std::vector<TToken>& tokens)
{
    std::string out;
    for (const TToken& t : tokens) {
        if (!out.empty())
            out += ' ';
        switch (t.kind) {
        case TTokenKind::Text:
            out += 'T';
            break;
        case TTokenKind::Annotation:
            out += 'A';
            break;
        case TTokenKind::ExternalChar:
            out += 'X';
            break;
        case TTokenKind::RubyBar:
            out += '|';
            break;
        case TTokenKind::RubyOpen:
            out += '<';
            break;
        case TTokenKind::RubyClose:
            out += '>';
            break;
        }
        if (t.kind == TTokenKind::Text || t.kind == TTokenKind::Annotation ||
            t.kind == TTokenKind::ExternalChar)
            out += "(" + U8(line.substr(t.begin, t.end - t.begin)) + ")";
    }
    return out;
}

// Empty when the tokens cover the line exactly once, in order, with no empty
// token and no two adjacent text tokens; otherwise what is wrong.
inline std::string CoverageProblem(std::u16string_view line, const std::vector<TToken>& tokens)
{
    std::uint32_t pos = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const TToken& t = tokens[i];
        if (t.begin != pos)
            return "token " + std::to_string(i) + " starts at " + std::to_string(t.begin) +
                   ", expected " + std::to_string(pos);
        if (t.end <= t.begin)
            return "token " + std::to_string(i) + " is empty";
        if (i > 0 && t.kind == TTokenKind::Text && tokens[i - 1].kind == TTokenKind::Text)
            return "adjacent text tokens at " + std::to_string(i);
        pos = t.end;
    }
    if (pos != line.size())
        return "tokens end at " + std::to_string(pos) + " of " + std::to_string(line.size());
    return {};
}
