#include "document/text_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "document/document_text.h"
#include "platform/case_fold.h"
#include "platform/simd_search.h"
#include "platform/utf.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// What each UTF-16 unit folds to, for one choice of foldings.
using TFoldTable = std::array<char16_t, 0x10000>;

// Half-width katakana and punctuation, U+FF61..U+FF9F, as full-width forms.
constexpr char16_t kHalfWidthKana[] = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ',
    u'ョ', u'ッ', u'ー', u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ',
    u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ', u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ',
    u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ', u'ム', u'メ', u'モ', u'ヤ',
    u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'゛', u'゜'};
static_assert(std::size(kHalfWidthKana) == 0xFF9F - 0xFF61 + 1);

constexpr char16_t kVoicedMark = 0xFF9E;     // ﾞ
constexpr char16_t kSemiVoicedMark = 0xFF9F; // ﾟ

// The full-width katakana a half-width one makes with a following ﾞ (voiced)
// or ﾟ (semi-voiced); 0 when they make none.
char16_t ComposedKana(char16_t halfWidth, char16_t mark)
{
    if (halfWidth < 0xFF61 || halfWidth > 0xFF9D)
        return 0;
    const char16_t k = kHalfWidthKana[halfWidth - 0xFF61];
    const bool voiced = mark == kVoicedMark;
    // ハ バ パ, ヒ ビ ピ, … ホ ボ ポ
    if (k >= u'ハ' && k <= u'ホ' && (k - u'ハ') % 3 == 0)
        return static_cast<char16_t>(k + (voiced ? 1 : 2));
    if (!voiced)
        return 0;
    // カ ガ, キ ギ, … チ ヂ; ッ stands before ツ ヅ, テ デ, ト ド.
    if ((k >= u'カ' && k <= u'チ' && (k - u'カ') % 2 == 0) ||
        (k >= u'ツ' && k <= u'ト' && (k - u'ツ') % 2 == 0))
        return static_cast<char16_t>(k + 1);
    switch (k) {
    case u'ウ':
        return u'ヴ';
    case u'ワ':
        return u'ヷ';
    case u'ヲ':
        return u'ヺ';
    default:
        return 0;
    }
}

TFoldTable MakeFoldTable(bool width, bool kana, bool letterCase)
{
    TFoldTable t;
    for (std::size_t c = 0; c < t.size(); ++c)
        t[c] = static_cast<char16_t>(c);
    if (width) {
        for (char16_t c = 0xFF01; c <= 0xFF5E; ++c) // ！ … ～
            t[c] = static_cast<char16_t>(c - 0xFF01 + 0x21);
        t[0x3000] = u' ';
        t[0xFF5F] = 0x2985; // ｟
        t[0xFF60] = 0x2986; // ｠
        for (char16_t c = 0xFF61; c <= 0xFF9F; ++c)
            t[c] = kHalfWidthKana[c - 0xFF61];
        constexpr char16_t kSigns[] = {0x00A2, 0x00A3, 0x00AC, 0x00AF, 0x00A6, 0x00A5, 0x20A9};
        for (char16_t c = 0xFFE0; c <= 0xFFE6; ++c) // ￠￡￢￣￤￥￦
            t[c] = kSigns[c - 0xFFE0];
        constexpr char16_t kForms[] = {0x2502, 0x2190, 0x2191, 0x2192, 0x2193, 0x25A0, 0x25CB};
        for (char16_t c = 0xFFE8; c <= 0xFFEE; ++c) // half-width │←↑→↓■○
            t[c] = kForms[c - 0xFFE8];
    }
    if (letterCase) {
        // The simple case folding of what the width folding left (Ａ as A as
        // a); surrogates and foldings out of the plane stay as they are.
        for (std::size_t c = 0; c < t.size(); ++c) {
            const char16_t d = t[c];
            if (IsSurrogate(d))
                continue;
            const char32_t folded = FoldCase(d);
            if (folded < 0x10000)
                t[c] = static_cast<char16_t>(folded);
        }
    }
    if (kana) {
        // ァ … ヶ as ぁ … ゖ (ヴ as ゔ), ヽヾ as ゝゞ, also after the width
        // folding made them.
        for (std::size_t c = 0; c < t.size(); ++c) {
            const char16_t d = t[c];
            if (d >= 0x30A1 && d <= 0x30F6)
                t[c] = static_cast<char16_t>(d - 0x60);
            else if (d == 0x30FD || d == 0x30FE)
                t[c] = static_cast<char16_t>(d - 0x60);
        }
    }
    return t;
}

// The table of a choice of foldings, made once on its first use.
const TFoldTable& FoldTable(bool width, bool kana, bool letterCase)
{
    static std::array<std::once_flag, 8> made;
    static std::array<std::unique_ptr<TFoldTable>, 8> tables;
    const std::size_t k = (width ? 1 : 0) | (kana ? 2 : 0) | (letterCase ? 4 : 0);
    std::call_once(made[k], [&] {
        tables[k] = std::make_unique<TFoldTable>(MakeFoldTable(width, kana, letterCase));
    });
    return *tables[k];
}

// The units [i, i + m) of s start or end inside a surrogate pair.
bool SplitsPair(std::u16string_view s, std::size_t i, std::size_t m)
{
    return (i > 0 && IsLowSurrogate(s[i]) && IsHighSurrogate(s[i - 1])) ||
           (i + m < s.size() && IsHighSurrogate(s[i + m - 1]) && IsLowSurrogate(s[i + m]));
}

// Index of the first unit in [0, n) that is one of the count units of set
// (at most 4); n when there is none.
std::size_t FindAnyOf(const char16_t* s, std::size_t n, const char16_t* set, std::size_t count)
{
    if (count <= 2)
        return FindUnit2(s, 0, n, set[0], set[count - 1]);
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i v0 = _mm_set1_epi16(static_cast<short>(set[0]));
    const __m128i v1 = _mm_set1_epi16(static_cast<short>(set[1]));
    const __m128i v2 = _mm_set1_epi16(static_cast<short>(set[2]));
    const __m128i v3 = _mm_set1_epi16(static_cast<short>(set[count - 1]));
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i eq =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(x, v0), _mm_cmpeq_epi16(x, v1)),
                         _mm_or_si128(_mm_cmpeq_epi16(x, v2), _mm_cmpeq_epi16(x, v3)));
        if (const int m = _mm_movemask_epi8(eq))
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(m))) / 2;
    }
#endif
    for (; i < n; ++i)
        if (std::find(set, set + count, s[i]) != set + count)
            return i;
    return n;
}

// The search of one query with one set of options; its buffers are reused
// from line to line.
class TSearcher {
public:
    TSearcher(std::u16string_view query, const TSearchOptions& options)
        : includeRuby_(options.includeRuby),
          folding_(options.foldWidth || options.foldKana || options.foldCase),
          composing_(options.foldWidth)
    {
        if (!folding_) {
            query_ = query;
            starts_[0] = query[0];
            startCount_ = 1;
            return;
        }
        table_ = &FoldTable(options.foldWidth, options.foldKana, options.foldCase);
        Fold(query);
        foldedQuery_.assign(folded_.data(), foldedLength_);
        query_ = foldedQuery_;
        // Every unit a match can start with: those that fold to the query's
        // first unit, and the half-width kana that make it with a mark.
        const char16_t first = query_[0];
        auto composesFirst = [&](char16_t c, char16_t mark) {
            const char16_t k = ComposedKana(c, mark);
            return k && (*table_)[k] == first;
        };
        for (std::size_t u = 0; u < table_->size() && startCount_ <= kMostStarts; ++u) {
            const auto c = static_cast<char16_t>(u);
            if ((*table_)[c] == first || (composing_ && (composesFirst(c, kVoicedMark) ||
                                                         composesFirst(c, kSemiVoicedMark)))) {
                if (startCount_ < kMostStarts)
                    starts_[startCount_] = c;
                ++startCount_;
            }
        }
        // A folded unit folds to itself, so this cannot happen; should it,
        // no line is passed over.
        if (startCount_ == 0)
            startCount_ = kMostStarts + 1;
    }

    // Appends the hits of a line to hits, in offset order.
    void SearchLine(const TLogicalLineInfo& line, std::vector<TSearchHit>& hits)
    {
        if (!line.atoms)
            return;
        const std::u16string_view text = line.atoms->text;
        // Lines without any unit a match can start with are passed over
        // without looking at their atoms.
        if (startCount_ <= kMostStarts &&
            FindAnyOf(text.data(), text.size(), starts_.data(), startCount_) == text.size())
            return;
        units_.Read(line);
        const std::size_t first = hits.size();
        Search(units_.Base(), [&](std::size_t i, std::size_t end) {
            hits.push_back({units_.BaseOffset(i), units_.BaseOffset(end - 1) + 1, false});
        });
        if (!includeRuby_)
            return;
        const std::size_t middle = hits.size();
        for (const TLineUnits::TRubyRun& run : units_.Ruby())
            Search(run.text, [&](std::size_t i, std::size_t end) {
                hits.push_back({run.offset + static_cast<std::int32_t>(i),
                                run.offset + static_cast<std::int32_t>(end), true});
            });
        if (middle != first && middle != hits.size())
            std::inplace_merge(
                hits.begin() + std::ptrdiff_t(first), hits.begin() + std::ptrdiff_t(middle),
                hits.end(),
                [](const TSearchHit& a, const TSearchHit& b) { return a.offset < b.offset; });
    }

private:
    static constexpr std::size_t kMostStarts = 4;

    // Folds s into folded_ (foldedLength_ units), noting in composed_ the
    // folded units made of two of s.
    void Fold(std::u16string_view s)
    {
        if (folded_.size() < s.size())
            folded_.resize(std::max(s.size(), 2 * folded_.size()));
        composed_.clear();
        const TFoldTable& table = *table_;
        char16_t* out = folded_.data();
        std::size_t j = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char16_t c = s[i];
            if (composing_ && c >= 0xFF66 && c <= 0xFF9D && i + 1 < s.size() &&
                (s[i + 1] == kVoicedMark || s[i + 1] == kSemiVoicedMark)) {
                if (const char16_t k = ComposedKana(c, s[i + 1])) {
                    composed_.push_back(static_cast<std::uint32_t>(j));
                    out[j++] = table[k];
                    ++i;
                    continue;
                }
            }
            out[j++] = table[c];
        }
        foldedLength_ = j;
    }

    // The unit of the text that folded unit j comes from (j may be the
    // folded length: then the text's length).
    std::size_t Unfolded(std::size_t j) const
    {
        return j + static_cast<std::size_t>(
                       std::lower_bound(composed_.begin(), composed_.end(), j) - composed_.begin());
    }

    // Calls onHit(first, end) with the units [first, end) of s of every hit.
    template <class OnHit> void Search(std::u16string_view s, OnHit&& onHit)
    {
        if (!folding_) {
            Scan(s, [&](std::size_t i) { onHit(i, i + query_.size()); });
            return;
        }
        Fold(s);
        Scan(std::u16string_view(folded_.data(), foldedLength_), [&](std::size_t i) {
            if (composed_.empty())
                onHit(i, i + query_.size());
            else
                onHit(Unfolded(i), Unfolded(i + query_.size()));
        });
    }

    // Calls onHit(i) at every start of the query in s, from the left, without
    // overlaps.
    template <class OnHit> void Scan(std::u16string_view s, OnHit&& onHit) const
    {
        const std::size_t m = query_.size();
        if (s.size() < m)
            return;
        const std::size_t starts = s.size() - m + 1;
        const char16_t* data = s.data();
        const char16_t* rest = query_.data() + 1;
        const std::size_t restBytes = (m - 1) * sizeof(char16_t);
        for (std::size_t i = 0;;) {
            i = FindUnit(data, i, starts, query_[0]);
            if (i >= starts)
                return;
            if (std::memcmp(data + i + 1, rest, restBytes) == 0 && !SplitsPair(s, i, m)) {
                onHit(i);
                i += m;
            } else {
                ++i;
            }
        }
    }

    const bool includeRuby_;
    const bool folding_;
    const bool composing_;
    const TFoldTable* table_ = nullptr;
    std::u16string_view query_;
    std::u16string foldedQuery_;
    std::array<char16_t, kMostStarts> starts_{};
    std::size_t startCount_ = 0; // more than kMostStarts: lines are not passed over
    TLineUnits units_;
    std::vector<char16_t> folded_;
    std::size_t foldedLength_ = 0;
    std::vector<std::uint32_t> composed_;
};

} // namespace

std::vector<TSearchHit> FindAll(const TDocumentLines& doc, std::u16string_view query,
                                const TSearchOptions& options, const std::atomic<bool>* cancel)
{
    std::vector<TSearchHit> hits;
    if (query.empty())
        return hits;
    TSearcher searcher(query, options);
    for (const TLogicalLineInfo& line : doc) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            break;
        searcher.SearchLine(line, hits);
    }
    return hits;
}
