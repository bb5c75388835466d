// UTF-8 <-> UTF-16 conversion for file names, the command line and JSON.
#pragma once

#include <string>
#include <string_view>

// Invalid UTF-8 bytes become U+FFFD each.
std::u16string Utf8ToUtf16(std::string_view s);
// Unpaired surrogates become U+FFFD; pairs become one 4-byte sequence.
std::string Utf16ToUtf8(std::u16string_view s);
