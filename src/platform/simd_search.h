// Vectorised searches over UTF-16 text and bytes for the loading hot path
// (SSE2 on x86-64, plain loops elsewhere).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Index of the first unit in [from, n) equal to a or b; n when there is none.
inline std::size_t FindUnit2(const char16_t* s, std::size_t from, std::size_t n, char16_t a,
                             char16_t b)
{
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const int m =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(x, va), _mm_cmpeq_epi16(x, vb)));
        if (m)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(m))) / 2;
    }
#endif
    for (; i < n; ++i)
        if (s[i] == a || s[i] == b)
            return i;
    return n;
}

inline std::size_t FindUnit(const char16_t* s, std::size_t from, std::size_t n, char16_t a)
{
    return FindUnit2(s, from, n, a, a);
}

// First byte in [p, end) below 0x20; end when there is none.
inline const std::uint8_t* FindControlByte(const std::uint8_t* p, const std::uint8_t* end)
{
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi8(0x1F);
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int m = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, limit), x));
        if (m)
            return p + __builtin_ctz(static_cast<unsigned>(m));
    }
#endif
    for (; p < end; ++p)
        if (*p < 0x20)
            return p;
    return end;
}
