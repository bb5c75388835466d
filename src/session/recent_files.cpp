/*
 * Keeps a list of paths, newest first, without repeats under SamePath. Assign replaces the list
 * and zeroes the opened count; each later Add puts its path first, so the leading opened_ entries
 * are those that came through Add.
 */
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
    // One opened before in this run moves up among the opened ones; any
    // other joins them.
    if (same == entries_.end() || static_cast<std::size_t>(same - entries_.begin()) >= opened_)
        ++opened_;
    if (same != entries_.end())
        entries_.erase(same);
    else if (entries_.size() >= kMax)
        entries_.erase(entries_.begin() + (kMax - 1), entries_.end());
    entries_.insert(entries_.begin(), path);
    // With five opened entries, a sixth path raises opened_ to 6 while the list stays at 5, so the
    // count is cut back.
    opened_ = std::min(opened_, entries_.size());
}

void TRecentFiles::Assign(const std::vector<std::u16string>& paths)
{
    entries_.clear();
    opened_ = 0;
    for (const std::u16string& p : paths) {
        if (entries_.size() >= kMax)
            break;
        const bool seen = std::any_of(entries_.begin(), entries_.end(),
                                      [&](const std::u16string& e) { return SamePath(e, p); });
        if (!seen)
            entries_.push_back(p);
    }
}
