#include "notation/reference_resolver.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "platform/utf.h"

namespace {

constexpr std::uint32_t kFirstId = 0x110000; // above every code point
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::size_t kNoPattern = static_cast<std::size_t>(-1);

// Gives equal external characters equal unit values: one resolving to a
// single code point takes that code point, so it equals the same character
// written plainly; others get ids by their resolved text, or by their written
// body when unresolved.
class TUnitValues {
public:
    explicit TUnitValues(const TExternalCharResolver& resolve) : resolve_(resolve) {}

    std::uint32_t External(std::u16string_view body)
    {
        std::u16string text;
        if (resolve_)
            text = resolve_(body);
        std::u16string key;
        if (text.empty()) {
            key.reserve(body.size() + 1);
            key.push_back(u'\x01');
            key.append(body);
        } else {
            if (text.size() == 1 && !IsSurrogate(text[0]))
                return text[0];
            if (text.size() == 2 && CodePointLength(text, 0) == 2)
                return CombineSurrogates(text[0], text[1]);
            key.push_back(u'\x02');
            key.append(text);
        }
        auto [it, added] = ids_.try_emplace(std::move(key), kFirstId + std::uint32_t(ids_.size()));
        return it->second;
    }

private:
    const TExternalCharResolver& resolve_;
    std::unordered_map<std::u16string, std::uint32_t> ids_;
};

// The visible units of s (tokens from scanning s). When annotationsBefore is
// given, it gets for every unit the number of Annotation tokens before it.
void BuildVisible(std::u16string_view s, const std::vector<TToken>& tokens, TUnitValues& values,
                  std::vector<TVisibleUnit>& units,
                  std::vector<std::uint32_t>* annotationsBefore = nullptr)
{
    bool inRuby = false;
    std::uint32_t annotations = 0;
    for (const TToken& t : tokens) {
        switch (t.kind) {
        case TTokenKind::RubyOpen:
            inRuby = true;
            break;
        case TTokenKind::RubyClose:
            inRuby = false;
            break;
        case TTokenKind::RubyBar:
            break;
        case TTokenKind::Annotation:
            ++annotations;
            break;
        case TTokenKind::ExternalChar:
            if (!inRuby) {
                units.push_back({t.begin, t.end, values.External(AnnotationBody(s, t))});
                if (annotationsBefore)
                    annotationsBefore->push_back(annotations);
            }
            break;
        case TTokenKind::Text:
            if (inRuby)
                break;
            for (std::uint32_t i = t.begin; i < t.end; ++i) {
                std::uint32_t value = s[i];
                std::uint32_t end = i + 1;
                if (IsHighSurrogate(s[i]) && end < t.end && IsLowSurrogate(s[end])) {
                    value = CombineSurrogates(s[i], s[end]);
                    ++end;
                }
                units.push_back({i, end, value});
                if (annotationsBefore)
                    annotationsBefore->push_back(annotations);
                i = end - 1;
            }
            break;
        }
    }
}

bool SameValues(const std::vector<TVisibleUnit>& a, std::size_t from,
                const std::vector<TVisibleUnit>& b)
{
    for (std::size_t i = 0; i < b.size(); ++i)
        if (a[from + i].value != b[i].value)
            return false;
    return true;
}

// The last occurrence of each pattern ending at or before its limit in the
// text, for many patterns at once: an Aho-Corasick automaton over the
// patterns reads the text once; a pattern ends at position e exactly when the
// state reached there lies in the pattern's subtree of the failure-link
// tree, so the answer is the largest e ≤ limit recorded in that subtree,
// which a max segment tree over the tree's Euler order gives when the limits
// are taken in increasing order. O((text + patterns) log) in all.
class TLastOccurrences {
public:
    // Returns the pattern's number.
    std::size_t Add(const std::vector<TVisibleUnit>& pattern, std::uint32_t limit)
    {
        std::uint32_t node = 0;
        for (const TVisibleUnit& u : pattern) {
            const std::uint64_t key = (std::uint64_t(node) << 32) | u.value;
            auto it = edges_.find(key);
            if (it == edges_.end()) {
                const std::uint32_t child = std::uint32_t(parent_.size());
                parent_.push_back(node);
                label_.push_back(u.value);
                depth_.push_back(depth_[node] + 1);
                it = edges_.emplace(key, child).first;
            }
            node = it->second;
        }
        queries_.push_back({node, limit, static_cast<std::uint32_t>(pattern.size())});
        return queries_.size() - 1;
    }

    std::size_t Patterns() const { return queries_.size(); }
    std::uint32_t Length(std::size_t pattern) const { return queries_[pattern].length; }

    // End (in units) of the last occurrence of every pattern, kNone for none.
    std::vector<std::uint32_t> Run(const std::vector<TVisibleUnit>& text)
    {
        const std::size_t nodes = parent_.size();
        // Failure links, parents before children (by depth).
        std::vector<std::uint32_t> order(nodes);
        for (std::uint32_t i = 0; i < nodes; ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return depth_[a] < depth_[b]; });
        fail_.assign(nodes, 0);
        for (std::uint32_t u : order) {
            if (depth_[u] <= 1)
                continue;
            fail_[u] = Step(fail_[parent_[u]], label_[u]);
        }
        // Euler order of the failure-link tree.
        std::vector<std::uint32_t> firstChild(nodes, kNone), nextSibling(nodes, kNone);
        for (std::uint32_t u = 1; u < nodes; ++u) {
            nextSibling[u] = firstChild[fail_[u]];
            firstChild[fail_[u]] = u;
        }
        std::vector<std::uint32_t> enter(nodes), leave(nodes);
        std::vector<std::uint32_t> stack{0};
        std::uint32_t clock = 0;
        std::vector<std::uint32_t> cursor(firstChild);
        enter[0] = clock++;
        while (!stack.empty()) {
            const std::uint32_t u = stack.back();
            if (cursor[u] != kNone) {
                const std::uint32_t c = cursor[u];
                cursor[u] = nextSibling[c];
                enter[c] = clock++;
                stack.push_back(c);
            } else {
                leave[u] = clock - 1;
                stack.pop_back();
            }
        }
        // Queries by limit; ends recorded up to each limit.
        std::vector<std::size_t> byLimit(queries_.size());
        for (std::size_t i = 0; i < byLimit.size(); ++i)
            byLimit[i] = i;
        std::stable_sort(byLimit.begin(), byLimit.end(), [&](std::size_t a, std::size_t b) {
            return queries_[a].limit < queries_[b].limit;
        });
        std::size_t size = 1;
        while (size < nodes)
            size *= 2;
        std::vector<std::uint32_t> tree(2 * size, 0); // 0: no end recorded
        std::vector<std::uint32_t> result(queries_.size(), kNone);
        std::uint32_t state = 0;
        std::uint32_t end = 0;
        for (std::size_t q : byLimit) {
            const std::uint32_t limit = std::min<std::uint32_t>(queries_[q].limit, text.size());
            while (end < limit) {
                state = Step(state, text[end].value);
                ++end;
                for (std::size_t i = enter[state] + size; i >= 1; i /= 2)
                    tree[i] = std::max(tree[i], end);
            }
            std::uint32_t best = 0;
            for (std::size_t lo = enter[queries_[q].node] + size,
                             hi = leave[queries_[q].node] + size + 1;
                 lo < hi; lo /= 2, hi /= 2) {
                if (lo & 1)
                    best = std::max(best, tree[lo++]);
                if (hi & 1)
                    best = std::max(best, tree[--hi]);
            }
            if (best >= queries_[q].length && queries_[q].length > 0)
                result[q] = best;
        }
        return result;
    }

private:
    struct TQuery {
        std::uint32_t node;
        std::uint32_t limit;
        std::uint32_t length;
    };

    // The state after reading value in state u.
    std::uint32_t Step(std::uint32_t u, std::uint32_t value) const
    {
        for (;;) {
            auto it = edges_.find((std::uint64_t(u) << 32) | value);
            if (it != edges_.end())
                return it->second;
            if (u == 0)
                return 0;
            u = fail_[u];
        }
    }

    std::unordered_map<std::uint64_t, std::uint32_t> edges_;
    std::vector<std::uint32_t> parent_{0};
    std::vector<std::uint32_t> label_{0};
    std::vector<std::uint32_t> depth_{0};
    std::vector<std::uint32_t> fail_;
    std::vector<TQuery> queries_;
};

// Where a raw match may start: at a token boundary or inside plain text that
// is not ruby text.
bool CleanStart(const std::vector<TToken>& tokens, const std::vector<bool>& tokenInRuby,
                std::uint32_t pos)
{
    auto it = std::upper_bound(tokens.begin(), tokens.end(), pos,
                               [](std::uint32_t p, const TToken& t) { return p < t.begin; });
    if (it == tokens.begin())
        return false;
    --it;
    if (it->begin == pos)
        return !tokenInRuby[std::size_t(it - tokens.begin())];
    return it->kind == TTokenKind::Text && !tokenInRuby[std::size_t(it - tokens.begin())];
}

using TRangeKey = std::tuple<TNotationOp, bool, std::u16string_view>;

TRangeKey RangeKey(const TAnnotationBody& b)
{
    return {b.op, b.left, b.op == TNotationOp::Other ? b.name : std::u16string_view()};
}

} // namespace

TLineAnnotations ResolveLine(std::u16string_view line, const std::vector<TToken>& tokens,
                             const TExternalCharResolver& resolve)
{
    TLineAnnotations out;
    TUnitValues values(resolve);
    std::vector<std::uint32_t> annotationsBefore;
    // At most one unit a character: room taken once.
    out.units.reserve(line.size());
    annotationsBefore.reserve(line.size());
    BuildVisible(line, tokens, values, out.units, &annotationsBefore);
    const std::vector<TVisibleUnit>& units = out.units;

    // Tokens inside ruby text (the 《 and 》 included).
    std::vector<bool> tokenInRuby(tokens.size(), false);
    {
        bool inRuby = false;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i].kind == TTokenKind::RubyOpen)
                inRuby = true;
            tokenInRuby[i] = inRuby;
            if (tokens[i].kind == TTokenKind::RubyClose)
                inRuby = false;
        }
    }

    std::optional<TLastOccurrences> earlier; // made for the first fallback search
    std::vector<std::size_t> fallbackOf;     // annotation → pattern number, or none
    std::map<TRangeKey, std::vector<std::size_t>> open;
    // Where each ruby text so far lies in the line, in order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rubyTexts;
    std::uint32_t rubyOpenEnd = 0;       // just after the last 《
    std::uint32_t lastRubyUnits = kNone; // visible units before the last 》
    std::pair<std::uint32_t, std::uint32_t> lastRuby{0, 0};
    std::size_t unit = 0; // visible units before the current token
    std::vector<TToken> quoteTokens;
    std::vector<TVisibleUnit> quoteUnits;
    // The ruby texts are looked up by ruby notes alone: kept only on a line
    // with an annotation.
    const bool annotated = std::any_of(tokens.begin(), tokens.end(), [](const TToken& t) {
        return t.kind == TTokenKind::Annotation;
    });

    for (std::size_t ti = 0; ti < tokens.size(); ++ti) {
        const TToken& t = tokens[ti];
        while (unit < units.size() && units[unit].begin < t.begin)
            ++unit;
        if (t.kind == TTokenKind::RubyOpen) {
            rubyOpenEnd = t.end;
        } else if (t.kind == TTokenKind::RubyClose) {
            lastRuby = {rubyOpenEnd, t.begin};
            lastRubyUnits = std::uint32_t(unit);
            if (annotated)
                rubyTexts.push_back(lastRuby);
        }
        if (t.kind != TTokenKind::Annotation)
            continue;
        TResolvedAnnotation a;
        a.token = ti;
        a.body = ClassifyAnnotationBody(AnnotationBody(line, t));
        a.position = std::uint32_t(unit);
        a.targetBegin = a.targetEnd = a.position;
        a.sourceBegin = a.sourceEnd = t.begin;
        const std::size_t index = out.annotations.size();
        fallbackOf.push_back(kNoPattern);

        if (a.body.shape == TAnnotationShape::RangeStart) {
            open[RangeKey(a.body)].push_back(index);
        } else if (a.body.shape == TAnnotationShape::RangeEnd) {
            auto it = open.find(RangeKey(a.body));
            if (it != open.end() && !it->second.empty()) {
                a.partner = it->second.back();
                out.annotations[a.partner].partner = index;
                it->second.pop_back();
            }
        } else if (a.body.shape == TAnnotationShape::Reference && IsRubyNote(a.body.op)) {
            const std::u16string_view x = a.body.target;
            a.rule = TResolveRule::NoTarget;
            if (lastRubyUnits == a.position && lastRuby.second > lastRuby.first &&
                line.substr(lastRuby.first, lastRuby.second - lastRuby.first) == x) {
                a.rule = TResolveRule::PrecedingRuby;
                std::tie(a.sourceBegin, a.sourceEnd) = lastRuby;
            } else if (auto it =
                           std::find_if(rubyTexts.rbegin(), rubyTexts.rend(),
                                        [&](const std::pair<std::uint32_t, std::uint32_t>& r) {
                                            return line.substr(r.first, r.second - r.first) == x;
                                        });
                       it != rubyTexts.rend()) {
                // The last ruby text that is X.
                a.rule = TResolveRule::Fallback;
                std::tie(a.sourceBegin, a.sourceEnd) = *it;
            }
        } else if (a.body.shape == TAnnotationShape::Reference) {
            const std::u16string_view x = a.body.target;
            const std::uint32_t p = a.position;
            a.rule = TResolveRule::NoTarget;
            // As written, when the text just before is X itself.
            if (x.size() <= t.begin) {
                const std::uint32_t start = t.begin - std::uint32_t(x.size());
                if (line.substr(start, x.size()) == x && CleanStart(tokens, tokenInRuby, start)) {
                    auto first = std::lower_bound(
                        units.begin(), units.begin() + p, start,
                        [](const TVisibleUnit& u, std::uint32_t s) { return u.begin < s; });
                    if (first != units.begin() + p) {
                        a.rule = TResolveRule::Raw;
                        a.targetBegin = std::uint32_t(first - units.begin());
                    }
                }
            }
            if (a.rule == TResolveRule::NoTarget) {
                quoteUnits.clear();
                ScanLine(x, quoteTokens);
                BuildVisible(x, quoteTokens, values, quoteUnits);
                const std::size_t m = quoteUnits.size();
                if (m > 0 && m <= p && SameValues(units, p - m, quoteUnits)) {
                    a.targetBegin = std::uint32_t(p - m);
                    a.rule = annotationsBefore[p - m] < index ? TResolveRule::SkippingAnnotations
                                                              : TResolveRule::Stripped;
                } else if (m > 0 && m < p) {
                    if (!earlier)
                        earlier.emplace();
                    fallbackOf.back() = earlier->Add(quoteUnits, p);
                }
            }
            if (a.rule != TResolveRule::NoTarget) {
                a.sourceBegin = units[a.targetBegin].begin;
                a.sourceEnd = units[p - 1].end;
            }
        }
        out.annotations.push_back(a);
    }

    if (earlier && earlier->Patterns() > 0) {
        const std::vector<std::uint32_t> ends = earlier->Run(units);
        for (std::size_t i = 0; i < fallbackOf.size(); ++i) {
            if (fallbackOf[i] == kNoPattern || ends[fallbackOf[i]] == kNone)
                continue;
            TResolvedAnnotation& a = out.annotations[i];
            const std::uint32_t end = ends[fallbackOf[i]];
            a.rule = TResolveRule::Fallback;
            a.targetBegin = end - earlier->Length(fallbackOf[i]);
            a.targetEnd = end;
            a.sourceBegin = units[a.targetBegin].begin;
            a.sourceEnd = units[end - 1].end;
        }
    }
    return out;
}
