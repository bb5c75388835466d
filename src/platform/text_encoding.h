// The encodings a text may come in, telling them apart by the text's first
// bytes, and turning a whole text into UTF-8 for the line reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

enum class TTextEncoding : std::uint8_t {
    Auto,    // guessed from the text's first bytes (SniffEncoding)
    Cp932,   // Shift_JIS with the Windows code page 932 mapping
    Utf8,    // with or without a byte-order mark
    Utf16LE, // with or without a byte-order mark when chosen
    Utf16BE,
};

// The bytes the guess looks at.
inline constexpr std::size_t kSniffBytes = 64 * 1024;

// The encoding of a text starting with head (its first kSniffBytes bytes, or
// all of it when shorter; complete says it is all): a UTF-8 or UTF-16
// byte-order mark names its encoding; without one, a head that is valid UTF-8
// and holds multi-byte sequences is UTF-8 (a sequence cut off at the end of
// an incomplete head counts as valid); anything else is code page 932.
TTextEncoding SniffEncoding(std::span<const std::uint8_t> head, bool complete);

// Whether a file starting with head (as for SniffEncoding) reads as text: it
// has a UTF-16 byte-order mark, or holds no NUL byte and reads as UTF-8 or
// as code page 932 with at most one byte in a hundred that cannot be read.
bool LooksLikeText(std::span<const std::uint8_t> head, bool complete);

// The encoding a text starting with head is read in when choice was made for
// it: Auto is guessed (SniffEncoding); a UTF-16 choice takes the byte order
// its byte-order mark names, if it has one; any other choice stands.
TTextEncoding ResolveEncoding(TTextEncoding choice, std::span<const std::uint8_t> head,
                              bool complete);

// The text of bytes in encoding (not Auto, not Cp932) as UTF-8, without its
// byte-order mark: UTF-8 as it is (invalid bytes are left for the reader to
// show as U+FFFD), UTF-16 with unpaired surrogates and an odd last byte as
// U+FFFD.
std::string TextAsUtf8(std::span<const std::uint8_t> bytes, TTextEncoding encoding);

// A short name for the status bar: "Shift_JIS", "UTF-8", "UTF-16LE", "UTF-16BE".
const char* EncodingName(TTextEncoding encoding);
