// Fixed class tables: the factory kinsoku table and the class bytes of ASCII,
// half-width katakana punctuation and the small kana; the space separators.
#pragma once

#include <array>
#include <cstdint>

#include "document/char_classes.h"

extern const std::array<std::uint8_t, 0xB0 - 0x20> ASCII_ATTR_TBL;  // 0x20-0xAF
extern const std::array<std::uint8_t, 0x100 - 0x90> HIRA_ATTR_TBL;  // 0x8290-0x82FF
extern const std::array<std::uint8_t, 0xA0 - 0x40> KATA_ATTR_TBL;   // 0x8340-0x839F

// Code points above 0xFF whose general category is Zs, Zl or Zp, ascending.
extern const std::array<char16_t, 17> SPACE_SEPARATORS_ABOVE_FF;
