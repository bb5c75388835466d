// The loaded document: logical lines holding atoms and ruby strings, addressed
// by character offsets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Pairing record attached to every atom and every ruby string.
struct TRubyInfo {
    // Ruby string: position of its base atom in Str. Atom carrying ruby:
    // position of its ruby string in Ruby. Any other atom: -1.
    std::int32_t index = -1;
    // Atom: 1-based position of its first unit in the line it was cut from,
    // or -1. Ruby string: -1.
    std::int32_t stridx = -1;
};

// One atom or ruby string: a slice of the line's text pool with its record.
// The text and its source attribute bytes live in the pool of the line so a
// line costs a handful of allocations however many ruby groups it has.
struct TTextEntry {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    TRubyInfo info;
};

using TTextList = std::vector<TTextEntry>;

// The annotated text of a non-empty line.
struct TLineText {
    std::u16string text;            // every entry's units, each entry contiguous
    std::vector<std::uint8_t> attr; // one source attribute byte per unit of text
    TTextList Str;                  // atoms, in line order
    TTextList Ruby;                 // ruby strings, in line order

    std::u16string_view Text(const TTextEntry& e) const
    {
        return std::u16string_view(text).substr(e.start, e.length);
    }
    // The entry's source attribute bytes; null when its text is empty.
    const std::uint8_t* wdrpinfo(const TTextEntry& e) const
    {
        return e.length ? attr.data() + e.start : nullptr;
    }
    // Appends an entry whose text and attribute bytes are given.
    void Append(TTextList& list, std::u16string_view s, const std::uint8_t* a, TRubyInfo info);
};

// Sum of the lengths, in UTF-16 units, of the texts of a list.
std::int32_t TotalLength(const TTextList& list);

class TLogicalLineInfo {
public:
    // Null for an empty line (one that kept no byte >= 0x20); holds Str and Ruby otherwise.
    std::unique_ptr<TLineText> atoms;

    std::int32_t LineCount = 0;   // display lines; 1 for an empty line until laid out
    std::int32_t DrawWidth = -1;  // width the layout was made for; -1 = not laid out
    std::int32_t MaxVramCount = 0;
    std::int32_t Position = 0;    // character offset of the line's first unit
    std::int32_t linesize = 0;    // character-offset units the line covers

    bool IsEmptyLine() const { return !atoms; }
};

// The document: logical lines in file order.
using TOrvelList = std::vector<TLogicalLineInfo>;
