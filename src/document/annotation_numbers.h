// Numbers as annotations write them, in ASCII or full-width digits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

// The value of 0-9 or ０-９; -1 for any other unit.
constexpr int DigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'０' && c <= u'９')
        return c - u'０';
    return -1;
}

constexpr bool IsDigit(char16_t c)
{
    return DigitValue(c) >= 0;
}

// The number written at the start of s, consumed; -1 when s starts with no
// digit. Values above most (at most 65536) are held at most, so a long run of
// digits neither overflows nor passes for a small number.
constexpr int TakeNumber(std::u16string_view& s, int most)
{
    int n = -1;
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        const int d = DigitValue(s[i]);
        if (d < 0)
            break;
        n = std::min((n < 0 ? 0 : n) * 10 + d, most);
    }
    s.remove_prefix(i);
    return n;
}
