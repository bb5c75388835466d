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
    TWdrp_tbl WDRPTBL2 = WDRPTBL_DEFAULT;

    // Class byte of the character with Shift_JIS code cc.
    std::uint8_t check_attr(std::uint16_t cc) const;
};

// Code of the first character of a byte string holding one converted character.
std::uint16_t CharToSjisCode(const std::string& s);
// Kanji and kanji-like characters (the implicit ruby base).
bool IsKanjiSjis(std::uint16_t code);
// White space: control spaces, Latin-1 spaces, and Zs/Zl/Zp above 0xFF.
bool IsSpaceChar(char16_t c);
// Sets the line-head (linetop) or line-end bit of tbl from the characters of s.
void SetProhibitTable(const std::u16string& s, bool linetop, TWdrp_tbl& tbl);
// The characters whose line-head (linetop) or line-end bit is set in tbl.
std::u16string GetProhibitString(bool linetop, const TWdrp_tbl& tbl);
