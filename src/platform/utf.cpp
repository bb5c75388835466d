/*
 * Converts between UTF-8 and UTF-16 one code point at a time, replacing what is malformed instead
 * of failing. IsValidUtf8 relies on this: each replaced byte comes back as the three bytes of
 * U+FFFD, so an invalid string never survives the round trip unchanged.
 */
#include "platform/utf.h"

#include <cstdint>

std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    // Enough for the worst case, one unit per byte; a 4-byte sequence yields only two units.
    out.reserve(s.size());
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int len = 0;
        std::uint32_t cp = 0;
        // The smallest value that needs this length; C0 80 decodes to 0, below 0x80, and is
        // refused as overlong.
        std::uint32_t min = 0;
        if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
            min = 0x10000;
        }
        bool ok = len != 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        // Only one byte is passed over, so the rest are tried again as leads: E3 81 41 gives
        // U+FFFD twice, then 'A'.
        if (!ok || cp < min || cp > 0x10FFFF || IsSurrogate(cp)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        AppendCodePoint(cp, out);
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    // A unit takes at most 3 bytes, and a pair takes 4 for its two units.
    out.reserve(s.size() * 3);
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t cp = s[i];
        // A length of 2 guarantees that s[i + 1] exists. D83D DE00 combines to U+1F600, and the
        // extra step skips the low half.
        if (CodePointLength(s, i) == 2) {
            cp = CombineSurrogates(s[i], s[i + 1]);
            ++i;
        } else if (IsSurrogate(cp)) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // U+3042 splits into 3, 1 and 2, giving E3 81 82.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}
