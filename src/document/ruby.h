// Ruby: splits a line into atoms and ruby strings with their source attribute
// bytes (class bits from the character classes, 0x20 for an emphasis dot).
#pragma once

#include <array>
#include <string_view>

#include "document/char_classes.h"
#include "document/document_model.h"

constexpr std::uint8_t WDRP_EMPHASIS = 0x20;

// What the cutting needs to know of every UTF-16 unit, looked up once per
// document instead of converting each unit to Shift_JIS: the class bits of
// the unit's code under the kinsoku table in force, and two flags.
class TUnitClasses {
public:
    static constexpr std::uint8_t kKanji = 0x80; // IsKanjiSjis of the unit's code
    static constexpr std::uint8_t kBar = 0x40;   // the unit's code is 0x8162 (｜)
    static constexpr std::uint8_t kClassBits = 0x0F;

    explicit TUnitClasses(const TCharClasses& classes);
    std::uint8_t operator[](char16_t u) const { return v_[u]; }

private:
    std::array<std::uint8_t, 0x10000> v_;
};

// Appends the atoms of s to out.Str and its ruby strings to out.Ruby. ptstr
// holds one '0'/'1' emphasis flag per unit of s (missing flags count as '0').
void ExtractRubyCode(std::u16string_view s, TLineText& out, std::string_view ptstr,
                     const TUnitClasses& units);
// The same, classifying through the live kinsoku table of classes.
void ExtractRubyCode(std::u16string_view s, TLineText& out, std::string_view ptstr,
                     const TCharClasses& classes);
