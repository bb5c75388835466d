// The recent-files list: the documents opened last, the latest first.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class TRecentFiles {
public:
    static constexpr std::size_t kMax = 5;

    const std::vector<std::u16string>& Entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    // How many entries at the top were opened since the list was assigned:
    // when the list is saved beside another copy's, these go before its.
    std::size_t Opened() const { return opened_; }

    // Puts path at the top. An entry naming the same path (letters compared
    // without case) moves up instead of being repeated; a new path pushes the
    // oldest entry out of a full list.
    void Add(const std::u16string& path);
    // The list as stored: the latest first, at most kMax kept, a repeated path
    // kept only where it first appears.
    void Assign(const std::vector<std::u16string>& paths);

    // Whether a and b name the same path for the list: equal but for the case
    // of letters (as the window's own lists compare them).
    static bool SamePath(std::u16string_view a, std::u16string_view b);

private:
    std::vector<std::u16string> entries_;
    std::size_t opened_ = 0;
};
