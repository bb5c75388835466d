#include "session/recent_files.h"

#include <algorithm>

#include "platform/case_fold.h"

bool TRecentFiles::SamePath(std::u16string_view a, std::u16string_view b)
{
    return EqualsIgnoringCase(a, b);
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
