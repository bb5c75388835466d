// Comparing names the way file systems that ignore letter case compare them:
// ASCII letters only, other bytes as they are.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

inline bool SameAsciiLetterNoCase(char a, char b)
{
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return lower(a) == lower(b);
}

inline bool EqualsAsciiNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameAsciiLetterNoCase);
}

inline bool EndsWithAsciiNoCase(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && EqualsAsciiNoCase(s.substr(s.size() - tail.size()), tail);
}
