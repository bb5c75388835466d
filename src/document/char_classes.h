// Character classes for line breaking and vertical forms, and the live
// kinsoku table the user edits.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "data/class_tables.h"

// Owner of the live kinsoku table; starts as a copy of the default table.
class TCharClasses {
public:
    TKinsokuTable kinsoku = kDefaultKinsokuTable;

    // Class byte of the character with Shift_JIS code cc.
    std::uint8_t check_attr(std::uint16_t cc) const;
};

// Code of the first character of a byte string holding one converted character.
std::uint16_t CharToSjisCode(const std::string& s);
// Kanji and kanji-like characters (the implicit ruby base).
bool IsKanjiSjis(std::uint16_t code);
// Zs/Zl/Zp above 0xFF.
bool IsSpaceCharAboveLatin1(char16_t c);
// White space: control spaces, Latin-1 spaces, and Zs/Zl/Zp above 0xFF.
// Inline: layout asks it of every cell.
inline bool IsSpaceChar(char16_t c)
{
    if (c <= 0xFF)
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0;
    return IsSpaceCharAboveLatin1(c);
}
// A Latin letter beyond ASCII, or a combining mark of one: Latin-1 and
// Latin Extended letters (ö, æ, ł; not × and ÷, which Japanese text sets as
// full-width signs), combining diacritics, Latin Extended Additional.
constexpr bool IsLatinLetterBeyondAscii(char16_t c)
{
    return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x300 && c <= 0x36F) ||
           (c >= 0x1E00 && c <= 0x1EFF);
}
// Sets the line-head (linetop) or line-end bit of tbl from the characters of s.
void SetProhibitTable(const std::u16string& s, bool linetop, TKinsokuTable& tbl);
// The characters whose line-head (linetop) or line-end bit is set in tbl.
std::u16string GetProhibitString(bool linetop, const TKinsokuTable& tbl);
