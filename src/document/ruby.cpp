#include "document/ruby.h"

#include <algorithm>
#include <cstring>

#include "platform/cp932.h"
#include "platform/simd_search.h"
#include "platform/utf.h"

namespace {

constexpr char16_t kRubyOpen = 0x300A;  // 《
constexpr char16_t kRubyClose = 0x300B; // 》
constexpr char16_t kBarUnit = 0xFF5C;   // ｜

std::size_t Find(std::u16string_view s, char16_t c, std::size_t from)
{
    return FindUnit(s.data(), from, s.size(), c);
}

} // namespace

TUnitClasses::TUnitClasses(const TCharClasses& classes)
{
    for (std::uint32_t u = 0; u < 0x10000; ++u) {
        // Surrogates have no code of their own and carry no class.
        if (IsSurrogate(static_cast<char16_t>(u))) {
            v_[u] = 0;
            continue;
        }
        // The code of a unit converted on its own; one without a Shift_JIS
        // form converts to '?' and classifies as that.
        const std::uint16_t code = UnicodeToCp932(static_cast<char16_t>(u));
        std::uint8_t v = classes.check_attr(code) & kClassBits;
        if (IsKanjiSjis(code))
            v |= kKanji;
        if (code == 0x8162)
            v |= kBar;
        v_[u] = v;
    }
}

void ExtractRubyCode(std::u16string_view s, TLineText& out, std::string_view ptstr,
                     const TCharClasses& classes)
{
    ExtractRubyCode(s, out, ptstr, TUnitClasses(classes));
}

void ExtractRubyCode(std::u16string_view s, TLineText& out, std::string_view ptstr,
                     const TUnitClasses& units)
{
    const std::size_t n = s.size();
    // The entries never hold more than the line's units: the pools grow once
    // to that bound, entries are written in place, and the rest is cut off
    // at the end.
    const std::size_t base = out.text.size();
    out.text.resize(base + n);
    out.attr.resize(base + n);
    char16_t* const textOut = out.text.data() + base;
    std::uint8_t* const attrOut = out.attr.data() + base;
    std::size_t written = 0;
    // Appends s[from, to) with its attribute bytes: the class bits of its code,
    // and the emphasis bit where flagged (never on a surrogate of ruby text).
    auto emit = [&](TTextList& list, std::size_t from, std::size_t to, TRubyInfo info,
                    bool rubyText) {
        const std::size_t len = to - from;
        TTextEntry e;
        e.start = static_cast<std::uint32_t>(base + written);
        e.length = static_cast<std::uint32_t>(len);
        e.info = info;
        if (len) {
            std::memcpy(textOut + written, s.data() + from, len * sizeof(char16_t));
            std::uint8_t* a = attrOut + written;
            for (std::size_t i = 0; i < len; ++i)
                a[i] = units[s[from + i]] & TUnitClasses::kClassBits;
            const std::size_t flagged = std::min(to, ptstr.size());
            for (std::size_t i = from; i < flagged; ++i)
                if (ptstr[i] == '1' && !(rubyText && IsSurrogate(s[i])))
                    a[i - from] |= WDRP_EMPHASIS;
            written += len;
        }
        list.push_back(e);
    };
    auto isBar = [&](std::size_t i) { return (units[s[i]] & TUnitClasses::kBar) != 0; };

    std::size_t done = 0;
    bool unclosed = false;
    for (;;) {
        const std::size_t p = Find(s, kRubyOpen, done);
        if (p >= n)
            break;
        const std::size_t q = Find(s, kRubyClose, p + 1);
        // A 《 without a 》 after it stays text, and so does every later one:
        // no group can close any more.
        if (q >= n) {
            unclosed = true;
            break;
        }

        // Walk back from the 《 to find where the base starts: over kanji and
        // surrogate pairs, or over anything after a ｜ marker (the first ｜
        // since the previous group, looked up only when needed).
        std::ptrdiff_t k = static_cast<std::ptrdiff_t>(p) - 1;
        const auto lo = static_cast<std::ptrdiff_t>(done);
        std::ptrdiff_t bar = -2; // -2: not looked up yet; -1: none
        bool stopped = false;
        while (k >= lo) {
            const char16_t u = s[k];
            if (IsLowSurrogate(u)) {
                k -= 2;
                continue;
            }
            if (units[u] & TUnitClasses::kKanji) {
                --k;
                continue;
            }
            if (bar == -2) {
                // Only ｜ itself converts to the marker's code.
                const std::size_t b = FindUnit(s.data(), done, p, kBarUnit);
                bar = b < p ? static_cast<std::ptrdiff_t>(b) : -1;
            }
            if (bar >= 0 && k > bar) {
                --k;
                continue;
            }
            stopped = true;
            break;
        }
        std::size_t baseStart = done;
        if (stopped) {
            const auto ku = static_cast<std::size_t>(k);
            // The ｜ that stopped the scan is dropped with its attribute byte.
            emit(out.Str, done, isBar(ku) ? ku : ku + 1,
                 TRubyInfo{-1, static_cast<std::int32_t>(done + 1)}, false);
            baseStart = ku + 1;
        }
        const auto baseIndex = static_cast<std::int32_t>(out.Str.size());
        const auto rubyIndex = static_cast<std::int32_t>(out.Ruby.size());
        emit(out.Str, baseStart, p, TRubyInfo{rubyIndex, static_cast<std::int32_t>(baseStart + 1)},
             false);
        emit(out.Ruby, p + 1, q, TRubyInfo{baseIndex, -1}, true);
        done = q + 1;
    }
    if (done < n) {
        const std::size_t first = written;
        emit(out.Str, done, n, TRubyInfo{-1, -1}, false);
        // Every 《 left in the final atom is unclosed and has no class bits.
        if (unclosed)
            for (std::size_t i = Find(s, kRubyOpen, done); i < n; i = Find(s, kRubyOpen, i + 1))
                attrOut[first + (i - done)] = 0;
    }
    out.text.resize(base + written);
    out.attr.resize(base + written);
}
