// Code page 932 (Windows Shift_JIS): table-driven decoding of whole lines and
// conversion of single UTF-16 units back to their Shift_JIS code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Decodes `n` bytes of code page 932 and appends the UTF-16 result to `out`.
// Every byte sequence decodes: a byte or pair without a mapping gives U+FFFD
// per byte and never swallows the valid character after it.
void DecodeCp932Append(const std::uint8_t* bytes, std::size_t n, std::u16string& out);

// Convenience form of DecodeCp932Append.
std::u16string DecodeCp932(std::string_view bytes);

// The Shift_JIS code (one byte, or lead * 256 + trail) that decodes to `unit`;
// 0x3F ('?') when no code does. Where several codes decode to the same unit,
// the one the system converter prefers is returned.
std::uint16_t UnicodeToCp932(char16_t unit);

// Converts UTF-16 to code page 932 bytes, unit by unit; units without a code
// become '?'.
std::string EncodeCp932(std::u16string_view text);
