// UTF-8 <-> UTF-16 conversion for file names, the command line and JSON, and
// the surrogate-pair arithmetic every layer reads UTF-16 text with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Invalid UTF-8 bytes become U+FFFD each.
std::u16string Utf8ToUtf16(std::string_view s);
// Unpaired surrogates become U+FFFD; pairs become one 4-byte sequence.
std::string Utf16ToUtf8(std::u16string_view s);
// Whether s is valid UTF-8 (it comes back from UTF-16 as it is).
inline bool IsValidUtf8(std::string_view s)
{
    return Utf16ToUtf8(Utf8ToUtf16(s)) == s;
}

constexpr bool IsHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}
constexpr bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// The code point of a high and a low surrogate.
constexpr char32_t CombineSurrogates(char32_t high, char32_t low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Units of the code point starting at s[i]: 2 for a whole surrogate pair.
constexpr std::size_t CodePointLength(std::u16string_view s, std::size_t i)
{
    return IsHighSurrogate(s[i]) && i + 1 < s.size() && IsLowSurrogate(s[i + 1]) ? 2 : 1;
}

// The code point starting at s[i]: a whole pair as one, any other unit (an
// unpaired surrogate too) as itself.
constexpr char32_t CodePointAt(std::u16string_view s, std::size_t i)
{
    return CodePointLength(s, i) == 2 ? CombineSurrogates(s[i], s[i + 1]) : s[i];
}

// Appends c (at most U+10FFFF) as one unit, or as a pair above U+FFFF.
inline void AppendCodePoint(char32_t c, std::u16string& out)
{
    if (c <= 0xFFFF) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}
