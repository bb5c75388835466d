#include "document/ruby.h"

#include <vector>

#include "platform/cp932.h"

namespace {

constexpr char16_t kRubyOpen = 0x300A;   // 《
constexpr char16_t kRubyClose = 0x300B;  // 》
constexpr std::uint16_t kBarCode = 0x8162; // ｜ in Shift_JIS

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

void ExtractRubyCode(std::u16string_view s, TLineText& out, std::string_view ptstr,
                     const TCharClasses& classes)
{
    const std::size_t n = s.size();
    // Source attribute byte of every unit outside ruby text; units inside ruby
    // text are overwritten with their ruby-text value when their group closes.
    std::vector<std::uint8_t> A(n, 0);
    std::vector<std::uint16_t> code(n, 0);
    auto flagged = [&](std::size_t i) { return i < ptstr.size() && ptstr[i] == '1'; };
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (IsSurrogate(c)) {
            A[i] = flagged(i) ? WDRP_EMPHASIS : 0;
        } else {
            code[i] = UnicodeToCp932(c);
            A[i] = classes.check_attr(code[i]) | (flagged(i) ? WDRP_EMPHASIS : 0);
        }
    }

    // nextClose[i]: first 》 at or after i (n when none). Once a 《 finds none,
    // no later one can, so every later 《 is left as an ordinary character.
    std::vector<std::uint32_t> nextClose(n + 1, static_cast<std::uint32_t>(n));
    for (std::size_t i = n; i-- > 0;)
        nextClose[i] = s[i] == kRubyClose ? static_cast<std::uint32_t>(i) : nextClose[i + 1];

    auto emit = [&](TTextList& list, std::size_t from, std::size_t to, TRubyInfo info) {
        out.Append(list, s.substr(from, to - from), A.data() + from, info);
    };

    std::size_t done = 0;
    std::ptrdiff_t bar = -1;
    std::size_t p = 0;
    while (p < n) {
        if (s[p] != kRubyOpen) {
            if (bar < 0 && !IsSurrogate(s[p]) && code[p] == kBarCode)
                bar = static_cast<std::ptrdiff_t>(p);
            ++p;
            continue;
        }
        const std::size_t q = nextClose[p + 1];
        if (q >= n) {
            A[p] = 0;  // an unclosed 《 stays as text without class bits
            ++p;
            continue;
        }
        // Ruby text units: surrogates carry no bits there, not even emphasis.
        for (std::size_t r = p + 1; r < q; ++r)
            if (IsSurrogate(s[r]))
                A[r] = 0;

        // Walk back from the 《 to find where the base starts.
        std::ptrdiff_t k = static_cast<std::ptrdiff_t>(p) - 1;
        const auto lo = static_cast<std::ptrdiff_t>(done);
        bool stopped = false;
        while (k >= lo) {
            if (IsLowSurrogate(s[k])) {
                k -= 2;
                continue;
            }
            if (IsKanjiSjis(code[k]) && !IsSurrogate(s[k])) {
                --k;
            } else if (bar >= 0 && k > bar) {
                --k;
            } else {
                stopped = true;
                break;
            }
        }
        std::size_t baseStart = done;
        if (stopped) {
            const auto ku = static_cast<std::size_t>(k);
            const bool dropBar = !IsSurrogate(s[ku]) && code[ku] == kBarCode;
            emit(out.Str, done, dropBar ? ku : ku + 1,
                 TRubyInfo{-1, static_cast<std::int32_t>(done + 1)});
            baseStart = ku + 1;
        }
        const auto baseIndex = static_cast<std::int32_t>(out.Str.size());
        const auto rubyIndex = static_cast<std::int32_t>(out.Ruby.size());
        emit(out.Str, baseStart, p, TRubyInfo{rubyIndex, static_cast<std::int32_t>(baseStart + 1)});
        emit(out.Ruby, p + 1, q, TRubyInfo{baseIndex, -1});
        done = q + 1;
        p = q + 1;
        bar = -1;
    }
    if (done < n)
        emit(out.Str, done, n, TRubyInfo{-1, -1});
}
