// Ruby: splits a line into atoms and ruby strings with their source attribute
// bytes (class bits from the character classes, 0x20 for an emphasis dot).
#pragma once

#include <string_view>

#include "document/char_classes.h"
#include "document/document_model.h"

constexpr std::uint8_t WDRP_EMPHASIS = 0x20;

// Appends the atoms of s to out.Str and its ruby strings to out.Ruby. ptstr
// holds one '0'/'1' emphasis flag per unit of s (extra characters ignored).
void ExtractRubyCode(std::u16string_view s, TLineText& out, std::string_view ptstr,
                     const TCharClasses& classes);
