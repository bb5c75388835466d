#include "session/recent_files.h"

#include <algorithm>

namespace {

// Simple case folding of the letters paths hold in practice: ASCII, Latin-1,
// Latin Extended-A, Greek, Cyrillic and the full-width Latin letters.
char16_t FoldCase(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F) || (c >= 0xFF21 && c <= 0xFF3A))
        return char16_t(c + 0x20);
    if (c >= 0x400 && c <= 0x40F)
        return char16_t(c + 0x50);
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
        c != 0x17F) {
        // Pairs: even upper, odd lower, except the run 0x139-0x148 and 0x179-0x17E
        // where the upper case is odd.
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        const bool upper = oddUpper ? (c & 1) : !(c & 1);
        return upper ? char16_t(c + 1) : c;
    }
    return c;
}

} // namespace

bool TRecentFiles::SamePath(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

void TRecentFiles::Add(const std::u16string& path)
{
    auto same = std::find_if(entries_.begin(), entries_.end(),
                             [&](const std::u16string& e) { return SamePath(e, path); });
    if (same != entries_.end())
        entries_.erase(same);
    else if (entries_.size() >= kMax)
        entries_.erase(entries_.begin() + (kMax - 1), entries_.end());
    entries_.insert(entries_.begin(), path);
}

void TRecentFiles::Assign(const std::vector<std::u16string>& paths)
{
    entries_.clear();
    for (const std::u16string& p : paths) {
        if (entries_.size() >= kMax)
            break;
        const bool seen = std::any_of(entries_.begin(), entries_.end(),
                                      [&](const std::u16string& e) { return SamePath(e, p); });
        if (!seen)
            entries_.push_back(p);
    }
}
