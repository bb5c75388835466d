#include "document/emphasis.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <optional>
#include <vector>

#include "document/notation_marks.h"

// The annotation is removed only when its quoted text stands in the line between the previous
// removed annotation and this one. Done naively, every ［＃ scans ahead for its ］ and every
// candidate searches the text before it, which is quadratic on long lines full of openings.
// Here the brackets are found with forward-only cursors and the text before an annotation is
// looked up in a suffix-array index, so a line costs O(n log n) whatever it holds, with exactly
// the results of the straightforward reading.

namespace {

constexpr char16_t kOpenQuote = u'「';
constexpr std::u16string_view kEmphasisEnd = u"」に傍点";

// Longer lines are left as they are: positions are kept in 32 bits.
constexpr std::size_t kMaxLineUnits = std::size_t{1} << 30;

// KMP failure table: fail[k] is the length of the longest proper border of pat[0..k].
std::vector<std::int32_t> PrefixFunction(std::u16string_view pat)
{
    std::vector<std::int32_t> fail(pat.size(), 0);
    std::int32_t k = 0;
    for (std::size_t i = 1; i < pat.size(); ++i) {
        while (k > 0 && pat[i] != pat[std::size_t(k)])
            k = fail[std::size_t(k) - 1];
        if (pat[i] == pat[std::size_t(k)])
            ++k;
        fail[i] = k;
    }
    return fail;
}

// Suffix array of s (values in [0, upper]) by induced sorting, linear time.
std::vector<std::int32_t> SuffixArray(const std::vector<std::int32_t>& s, std::int32_t upper)
{
    const std::int32_t n = std::int32_t(s.size());
    if (n == 0)
        return {};
    if (n == 1)
        return {0};
    if (n == 2)
        return s[0] < s[1] ? std::vector<std::int32_t>{0, 1} : std::vector<std::int32_t>{1, 0};

    std::vector<std::int32_t> sa(static_cast<std::size_t>(n));
    // isS[i]: suffix i is smaller than suffix i+1 (S-type); the last one is L-type.
    std::vector<bool> isS(std::size_t(n), false);
    for (std::int32_t i = n - 2; i >= 0; --i)
        isS[i] = s[i] == s[i + 1] ? bool(isS[i + 1]) : s[i] < s[i + 1];

    // Bucket starts: sumL[c] for the L-type part of bucket c, sumS[c] for its S-type part.
    std::vector<std::int32_t> sumL(std::size_t(upper) + 1, 0), sumS(std::size_t(upper) + 1, 0);
    for (std::int32_t i = 0; i < n; ++i) {
        if (!isS[i])
            ++sumS[s[i]];
        else
            ++sumL[s[i] + 1];
    }
    for (std::int32_t c = 0; c <= upper; ++c) {
        sumS[c] += sumL[c];
        if (c < upper)
            sumL[c + 1] += sumS[c];
    }

    auto induce = [&](const std::vector<std::int32_t>& lms) {
        std::fill(sa.begin(), sa.end(), -1);
        std::vector<std::int32_t> buf(sumS);
        for (std::int32_t d : lms)
            if (d != n)
                sa[buf[s[d]]++] = d;
        buf = sumL;
        sa[buf[s[n - 1]]++] = n - 1;
        for (std::int32_t i = 0; i < n; ++i) {
            std::int32_t v = sa[i];
            if (v >= 1 && !isS[v - 1])
                sa[buf[s[v - 1]]++] = v - 1;
        }
        buf = sumL;
        for (std::int32_t i = n - 1; i >= 0; --i) {
            std::int32_t v = sa[i];
            if (v >= 1 && isS[v - 1])
                sa[--buf[s[v - 1] + 1]] = v - 1;
        }
    };

    std::vector<std::int32_t> lmsIndex(std::size_t(n) + 1, -1);
    std::vector<std::int32_t> lms;
    for (std::int32_t i = 1; i < n; ++i) {
        if (!isS[i - 1] && isS[i]) {
            lmsIndex[i] = std::int32_t(lms.size());
            lms.push_back(i);
        }
    }
    const std::int32_t m = std::int32_t(lms.size());
    induce(lms);
    if (m == 0)
        return sa;

    // Name the sorted LMS substrings and sort their sequence recursively.
    std::vector<std::int32_t> sortedLms;
    sortedLms.reserve(std::size_t(m));
    for (std::int32_t v : sa)
        if (lmsIndex[v] != -1)
            sortedLms.push_back(v);
    std::vector<std::int32_t> reduced(static_cast<std::size_t>(m));
    std::int32_t names = 0;
    reduced[lmsIndex[sortedLms[0]]] = 0;
    for (std::int32_t i = 1; i < m; ++i) {
        std::int32_t l = sortedLms[i - 1], r = sortedLms[i];
        std::int32_t endL = lmsIndex[l] + 1 < m ? lms[lmsIndex[l] + 1] : n;
        std::int32_t endR = lmsIndex[r] + 1 < m ? lms[lmsIndex[r] + 1] : n;
        bool same = true;
        if (endL - l != endR - r) {
            same = false;
        } else {
            while (l < endL && s[l] == s[r]) {
                ++l;
                ++r;
            }
            if (l == n || s[l] != s[r])
                same = false;
        }
        if (!same)
            ++names;
        reduced[lmsIndex[sortedLms[i]]] = names;
    }
    std::vector<std::int32_t> reducedSa = SuffixArray(reduced, names);
    for (std::int32_t i = 0; i < m; ++i)
        sortedLms[i] = lms[reducedSa[i]];
    induce(sortedLms);
    return sa;
}

// Range minimum over a fixed number of slots, with searches for the nearest slot below a bound.
class MinTree {
public:
    explicit MinTree(std::int32_t count)
    {
        while (size_ < count)
            size_ *= 2;
        t_.assign(2 * std::size_t(size_), INT_MAX);
    }

    // Fills every slot at once; values.size() must not exceed the slot count.
    void Assign(const std::vector<std::int32_t>& values)
    {
        std::copy(values.begin(), values.end(), t_.begin() + size_);
        for (std::size_t p = std::size_t(size_) - 1; p >= 1; --p)
            t_[p] = std::min(t_[2 * p], t_[2 * p + 1]);
    }

    void Set(std::int32_t i, std::int32_t v)
    {
        std::size_t p = std::size_t(i) + std::size_t(size_);
        t_[p] = v;
        for (p /= 2; p >= 1; p /= 2) {
            std::int32_t m = std::min(t_[2 * p], t_[2 * p + 1]);
            if (t_[p] == m)
                break; // nothing above changes either
            t_[p] = m;
        }
    }

    // Minimum of the slots [l, r); INT_MAX for an empty range.
    std::int32_t Min(std::int32_t l, std::int32_t r) const
    {
        std::int32_t best = INT_MAX;
        for (std::size_t a = std::size_t(l) + std::size_t(size_),
                         b = std::size_t(r) + std::size_t(size_);
             a < b; a /= 2, b /= 2) {
            if (a & 1)
                best = std::min(best, t_[a++]);
            if (b & 1)
                best = std::min(best, t_[--b]);
        }
        return best;
    }

    // Smallest slot >= l whose value is below x, or -1.
    std::int32_t FirstBelow(std::int32_t l, std::int32_t x) const
    {
        return FirstBelow(1, 0, size_, l, x);
    }

    // Largest slot < r whose value is below x, or -1.
    std::int32_t LastBelow(std::int32_t r, std::int32_t x) const
    {
        return LastBelow(1, 0, size_, r, x);
    }

private:
    std::int32_t FirstBelow(std::size_t node, std::int32_t lo, std::int32_t hi, std::int32_t l,
                            std::int32_t x) const
    {
        if (hi <= l || t_[node] >= x)
            return -1;
        if (hi - lo == 1)
            return lo;
        std::int32_t mid = lo + (hi - lo) / 2;
        std::int32_t found = FirstBelow(2 * node, lo, mid, l, x);
        return found != -1 ? found : FirstBelow(2 * node + 1, mid, hi, l, x);
    }

    std::int32_t LastBelow(std::size_t node, std::int32_t lo, std::int32_t hi, std::int32_t r,
                           std::int32_t x) const
    {
        if (lo >= r || t_[node] >= x)
            return -1;
        if (hi - lo == 1)
            return lo;
        std::int32_t mid = lo + (hi - lo) / 2;
        std::int32_t found = LastBelow(2 * node + 1, mid, hi, r, x);
        return found != -1 ? found : LastBelow(2 * node, lo, mid, r, x);
    }

    std::int32_t size_ = 1;
    std::vector<std::int32_t> t_;
};

// Finds the first occurrence of a piece of the line inside a window [from, to) of the same line.
// The window only moves forward, so each position enters and leaves it once.
class WindowOccurrences {
public:
    explicit WindowOccurrences(std::u16string_view s)
        : n_(std::int32_t(s.size())), lcp_(std::int32_t(s.size())), present_(std::int32_t(s.size()))
    {
        // Only equality of units matters, so renumber them densely to keep the buckets small.
        std::vector<char16_t> alphabet(s.begin(), s.end());
        std::sort(alphabet.begin(), alphabet.end());
        alphabet.erase(std::unique(alphabet.begin(), alphabet.end()), alphabet.end());
        std::vector<std::int32_t> text(s.size());
        for (std::size_t i = 0; i < s.size(); ++i)
            text[i] = std::int32_t(std::lower_bound(alphabet.begin(), alphabet.end(), s[i]) -
                                   alphabet.begin());
        std::vector<std::int32_t> sa = SuffixArray(text, std::int32_t(alphabet.size()) - 1);

        rank_.assign(s.size(), 0);
        for (std::int32_t k = 0; k < n_; ++k)
            rank_[sa[k]] = k;
        // Kasai: slot k holds the common prefix of the suffixes ranked k-1 and k; slot 0 is a
        // boundary for every length.
        std::vector<std::int32_t> lcp(s.size(), -1);
        std::int32_t h = 0;
        for (std::int32_t i = 0; i < n_; ++i) {
            std::int32_t k = rank_[i];
            if (k == 0) {
                h = 0;
                continue;
            }
            std::int32_t prev = sa[k - 1];
            while (i + h < n_ && prev + h < n_ && text[i + h] == text[prev + h])
                ++h;
            lcp[k] = h;
            if (h > 0)
                --h;
        }
        lcp_.Assign(lcp);
    }

    // Smallest i in [from, to) with s[i, i+len) == s[at, at+len), or -1. Calls must not move
    // `from` or `to` backwards.
    std::int32_t First(std::int32_t from, std::int32_t to, std::int32_t at, std::int32_t len)
    {
        MoveWindow(from, to);
        // The suffixes that start with the piece form one run of ranks around its own.
        std::int32_t r = rank_[at];
        std::int32_t lo = lcp_.LastBelow(r + 1, len);
        std::int32_t next = lcp_.FirstBelow(r + 1, len);
        std::int32_t hi = next == -1 ? n_ : next;
        std::int32_t first = present_.Min(lo, hi);
        return first == INT_MAX ? -1 : first;
    }

private:
    void MoveWindow(std::int32_t from, std::int32_t to)
    {
        if (from >= high_) {
            for (; low_ < high_; ++low_)
                present_.Set(rank_[low_], INT_MAX);
            low_ = high_ = from;
        }
        for (; low_ < from; ++low_)
            present_.Set(rank_[low_], INT_MAX);
        for (; high_ < to; ++high_)
            present_.Set(rank_[high_], high_);
    }

    std::int32_t n_;
    std::vector<std::int32_t> rank_;
    MinTree lcp_;
    MinTree present_; // by rank: the start of the suffix while it lies in the window
    std::int32_t low_ = 0, high_ = 0;
};

// First ］ at or after a position, with the last 「 met on the way. A run of openings that
// share one ］ reuses the answer, so the line is scanned once.
class CloseFinder {
public:
    explicit CloseFinder(std::u16string_view s) : s_(s) {}

    void Seek(std::size_t from)
    {
        if (valid_ && close_ >= from)
            return; // still the first ］ at or after `from`
        valid_ = true;
        lastQuote_ = -1;
        std::size_t k = from;
        for (; k < s_.size() && s_[k] != kCloseBracket; ++k)
            if (s_[k] == kOpenQuote)
                lastQuote_ = std::ptrdiff_t(k);
        close_ = k;
    }

    // s.size() when no ］ follows.
    std::size_t Close() const { return close_; }
    // Last 「 before Close(); it may lie before the position sought, or be -1.
    std::ptrdiff_t LastQuote() const { return lastQuote_; }

private:
    std::u16string_view s_;
    bool valid_ = false;
    std::size_t close_ = 0;
    std::ptrdiff_t lastQuote_ = -1;
};

// First "」に傍点" at or after a position, cached the same way.
class EndFinder {
public:
    explicit EndFinder(std::u16string_view s) : s_(s) {}

    std::size_t Seek(std::size_t from)
    {
        if (valid_ && at_ >= from)
            return at_;
        valid_ = true;
        std::size_t k = from;
        while (k < s_.size() && s_.substr(k, kEmphasisEnd.size()) != kEmphasisEnd)
            ++k;
        at_ = k;
        return at_;
    }

private:
    std::u16string_view s_;
    bool valid_ = false;
    std::size_t at_ = 0;
};

} // namespace

std::u16string ExtractPointCode(std::u16string_view s, std::string& ptstr)
{
    const std::size_t n = s.size();
    ptstr.assign(n, '0');
    if (n > kMaxLineUnits)
        return std::u16string(s);

    std::u16string out;
    out.reserve(n);
    CloseFinder closes(s);
    EndFinder ends(s);
    std::optional<WindowOccurrences> occurrences; // built when plain searches grow costly
    std::int64_t plainBudget = 32 * std::int64_t(n) + 4096;

    std::size_t searchFrom = 0; // 0-based, in the input
    std::int32_t outFrom = 1;   // 1-based, in the output
    std::size_t j = 0;

    // Steps through the annotation opening at j; true when it was recognised and dropped.
    auto recognise = [&]() {
        const std::size_t body = j + 2;
        closes.Seek(body);
        const std::size_t close = closes.Close();
        if (close >= n)
            return false;
        // The last 「 of the body wins; the first "」に傍点" ends the quoted text.
        const std::ptrdiff_t quote = closes.LastQuote();
        if (quote < std::ptrdiff_t(body))
            return false;
        const std::size_t end = ends.Seek(body);
        const std::size_t qStart = std::size_t(quote) + 1;
        if (end >= close || end <= qStart)
            return false; // no end mark, a 「 after it, or nothing quoted
        const std::size_t qLen = end - qStart;

        // The first occurrence after the previous annotation must end before this ［.
        // Real lines hold a few annotations, and a plain search of the stretch before
        // this one is cheapest; once plain searches have cost more than a few passes
        // over the line, the index takes over so no line can turn quadratic.
        std::int32_t first = -1;
        const std::int64_t plainCost = std::int64_t(j - searchFrom) * std::int64_t(qLen);
        if (!occurrences && plainCost <= plainBudget) {
            plainBudget -= plainCost;
            const std::size_t at = s.substr(0, j).find(s.substr(qStart, qLen), searchFrom);
            first = at == std::u16string_view::npos ? -1 : std::int32_t(at);
        } else {
            if (!occurrences)
                occurrences.emplace(s);
            first = occurrences->First(std::int32_t(searchFrom), std::int32_t(j),
                                       std::int32_t(qStart), std::int32_t(qLen));
        }
        if (first < 0 || std::size_t(first) + qLen > j)
            return false;

        const std::u16string_view quoted = s.substr(qStart, qLen);
        const std::int32_t idx = FindLastBefore(out, quoted, outFrom, std::int32_t(out.size()));
        if (idx >= 1) {
            const std::size_t stop = std::min(std::size_t(idx) - 1 + qLen, n);
            for (std::size_t k = std::size_t(idx) - 1; k < stop; ++k)
                ptstr[k] = '1';
        }

        j = close + 1;
        searchFrom = j;
        // The last unit emitted, not the one after it: the next match may start there.
        outFrom = std::int32_t(out.size());
        return true;
    };

    while (j < n) {
        if (s[j] == kOpenBracket && j + 1 < n && s[j + 1] == kAnnotationSign && recognise())
            continue;
        // A rejected annotation is copied unit by unit; scanning resumes after its ［.
        out.push_back(s[j]);
        ++j;
    }
    return out;
}

std::int32_t FindLastBefore(std::u16string_view S, std::u16string_view Sub, std::int32_t From,
                            std::int32_t Limit)
{
    if (Sub.empty())
        return -1;
    // From < 1 counts as 1: a start before the first unit searches from the first unit.
    const std::size_t start = From < 1 ? 0 : std::size_t(From) - 1;
    if (start >= S.size())
        return -1;

    // One KMP pass: after each match the automaton restarts at the unit after it, which is
    // exactly the next search of the chain, so matches never overlap.
    const std::vector<std::int32_t> fail = PrefixFunction(Sub);
    const std::size_t m = Sub.size();
    std::int64_t result = -1;
    std::size_t k = 0;
    for (std::size_t i = start; i < S.size(); ++i) {
        while (k > 0 && S[i] != Sub[k])
            k = std::size_t(fail[k - 1]);
        if (S[i] == Sub[k])
            ++k;
        if (k == m) {
            // The earliest match from here ends at i (1-based i + 1); past the limit, stop.
            if (std::int64_t(i) + 1 > std::int64_t(Limit))
                break;
            result = std::int64_t(i) + 2 - std::int64_t(m);
            k = 0;
        }
    }
    return std::int32_t(result);
}
