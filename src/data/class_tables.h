// Character class bits and the fixed class tables: the factory kinsoku table and the class bytes of ASCII,
// half-width katakana punctuation and the small kana; the space separators.
#pragma once

#include <array>
#include <cstdint>

constexpr std::uint8_t CLS_LINETOP = 0x01;   // may not begin a display line
constexpr std::uint8_t CLS_LINEEND = 0x02;   // may not end a display line
constexpr std::uint8_t CLS_ALPHA = 0x04;     // Latin word character
constexpr std::uint8_t CLS_VERTFORM = 0x08;  // vertical-form glyph in vertical writing

// Class bytes of the 80 characters 0x8140-0x818F.
using TKinsokuTable = std::array<std::uint8_t, 80>;

extern const TKinsokuTable kDefaultKinsokuTable;

extern const std::array<std::uint8_t, 0xB0 - 0x20> ASCII_ATTR_TBL;  // 0x20-0xAF
extern const std::array<std::uint8_t, 0x100 - 0x90> HIRA_ATTR_TBL;  // 0x8290-0x82FF
extern const std::array<std::uint8_t, 0xA0 - 0x40> KATA_ATTR_TBL;   // 0x8340-0x839F

// Code points above 0xFF whose general category is Zs, Zl or Zp, ascending.
extern const std::array<char16_t, 17> SPACE_SEPARATORS_ABOVE_FF;
