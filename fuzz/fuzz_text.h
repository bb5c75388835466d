// Fuzz input bytes as UTF-16 text: each byte picks a character of the
// target's alphabet, so the fuzzer reaches the notation quickly; a byte with
// its high bit set takes the next byte with it as one raw unit (surrogates
// included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

inline std::u16string FuzzText(const std::uint8_t* data, std::size_t size,
                               std::span<const char16_t> alphabet)
{
    std::u16string text;
    for (std::size_t i = 0; i < size; ++i) {
        if ((data[i] & 0x80) && i + 1 < size) {
            text.push_back(static_cast<char16_t>(((data[i] & 0x7F) << 8) | data[i + 1]));
            ++i;
        } else {
            text.push_back(alphabet[data[i] % alphabet.size()]);
        }
    }
    return text;
}
