#include "notation/annotation_scanner.h"

#include <utility>

#include "document/notation_marks.h"

namespace {

constexpr char16_t kBar = u'｜';
constexpr char16_t kRubyOpen = u'《';
constexpr char16_t kRubyClose = u'》';
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

bool OpensAnnotation(std::u16string_view s, std::size_t i)
{
    return s[i] == kOpenBracket && i + 1 < s.size() && s[i + 1] == kAnnotationSign;
}

// Matches the brackets of the line into closeAt (by opener position; kNone
// when unmatched) and returns whether some ［＃ stayed open. Brackets nest:
// inside an open annotation every ［ opens a level and a ］ closes the
// innermost one; outside annotations only ［＃ opens. When quoteAware, a level
// also counts its 「」 quotes, and plain brackets inside a quote are text, so a
// note may quote a lone ［ or ］; a ［＃ inside a quote still opens a level.
bool MatchBrackets(std::u16string_view s, bool quoteAware, std::vector<std::uint32_t>& closeAt)
{
    struct TLevel {
        std::uint32_t open;
        std::uint32_t quotes; // 「 not yet closed inside this level
    };
    std::vector<TLevel> stack;
    bool unmatched = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (stack.empty()) {
            // Outside annotations only ［ can open one.
            while (i < s.size() && s[i] != kOpenBracket)
                ++i;
            if (i == s.size())
                break;
        }
        const char16_t c = s[i];
        if (OpensAnnotation(s, i)) {
            stack.push_back({static_cast<std::uint32_t>(i), 0});
            ++i; // the ＃ opens nothing
            continue;
        }
        if (stack.empty())
            continue;
        TLevel& top = stack.back();
        if (quoteAware && c == u'「') {
            ++top.quotes;
        } else if (quoteAware && c == u'」') {
            if (top.quotes > 0)
                --top.quotes;
        } else if (top.quotes > 0) {
            // brackets inside a quote are text
        } else if (c == kOpenBracket) {
            stack.push_back({static_cast<std::uint32_t>(i), 0});
        } else if (c == kCloseBracket) {
            closeAt[top.open] = static_cast<std::uint32_t>(i);
            stack.pop_back();
        }
    }
    for (const TLevel& level : stack)
        unmatched = unmatched || OpensAnnotation(s, level.open);
    return unmatched;
}

// Top-level annotations of the line as [begin, end) spans, external
// characters with their ※. Quotes are honoured first; where that leaves an
// annotation open (a note with an unbalanced 「), the brackets alone decide
// for the text outside the annotations already found. Openers left without a
// ］ are plain text, and an annotation held by one of them stands on its own.
void FindAnnotations(std::u16string_view s, std::vector<TToken>& spans)
{
    const std::size_t n = s.size();
    if (s.find(kAnnotationOpener) == std::u16string_view::npos)
        return;
    // Room kept from line to line on each thread.
    thread_local std::vector<std::uint32_t> quoted;
    thread_local std::vector<std::uint32_t> plain;
    quoted.assign(n, kNone);
    plain.clear();
    if (MatchBrackets(s, true, quoted)) {
        plain.assign(n, kNone);
        MatchBrackets(s, false, plain);
    }
    // Where the quote-aware matching found the next annotation.
    std::size_t next = 0;
    auto nextQuoted = [&](std::size_t from) {
        while (from < n && (quoted[from] == kNone || !OpensAnnotation(s, from)))
            ++from;
        return from;
    };
    next = nextQuoted(0);
    for (std::size_t i = 0; i < n; ++i) {
        if (plain.empty()) {
            // Only the quote-aware matching counts: on to its next annotation.
            if (next >= n)
                break;
            i = next;
        }
        std::uint32_t close = kNone;
        if (i == next) {
            close = quoted[i];
        } else if (!plain.empty() && plain[i] != kNone && OpensAnnotation(s, i) &&
                   plain[i] < next) {
            close = plain[i];
        } else {
            continue;
        }
        const bool external = i > 0 && s[i - 1] == kReferenceMark;
        const std::uint32_t begin = static_cast<std::uint32_t>(external ? i - 1 : i);
        spans.push_back(
            {external ? TTokenKind::ExternalChar : TTokenKind::Annotation, begin, close + 1});
        i = close;
        if (next <= i)
            next = nextQuoted(i + 1);
    }
}

} // namespace

void ScanLine(std::u16string_view s, std::vector<TToken>& out)
{
    out.clear();
    const std::uint32_t n = static_cast<std::uint32_t>(s.size());
    // Room kept from line to line on each thread.
    thread_local std::vector<TToken> spans;
    thread_local std::vector<TToken> markers;
    spans.clear();
    markers.clear();
    FindAnnotations(s, spans);

    // Ruby markers outside the annotations, in line order.
    std::size_t span = 0; // first span not yet passed
    std::uint32_t bar = kNone;
    std::uint32_t knownClose = kNone; // first 》 after the last search start
    std::size_t knownSpan = 0;        // first span after knownClose
    bool noClose = false;             // no 》 outside annotations is left on the line
    std::uint32_t i = 0;
    while (i < n) {
        if (span == spans.size()) {
            // No annotation ahead: only ｜ and 《 can start anything.
            while (i < n && s[i] != kBar && s[i] != kRubyOpen)
                ++i;
            if (i == n)
                break;
        } else {
            // Up to the next annotation, only ｜ and 《 can start anything.
            const std::uint32_t stop = spans[span].begin;
            while (i < stop && s[i] != kBar && s[i] != kRubyOpen)
                ++i;
        }
        if (span < spans.size() && spans[span].begin == i) {
            i = spans[span].end;
            ++span;
            continue;
        }
        const char16_t c = s[i];
        if (c == kBar && bar == kNone) {
            bar = i;
        } else if (c == kRubyOpen && !noClose) {
            if (knownClose == kNone || knownClose <= i) {
                std::size_t sp = span;
                std::uint32_t j = i + 1;
                knownClose = kNone;
                while (j < n) {
                    if (sp < spans.size() && spans[sp].begin == j) {
                        j = spans[sp].end;
                        ++sp;
                    } else if (s[j] == kRubyClose) {
                        knownClose = j;
                        knownSpan = sp;
                        break;
                    } else {
                        ++j;
                    }
                }
                if (knownClose == kNone) {
                    noClose = true;
                    ++i;
                    continue;
                }
            }
            if (knownClose > i + 1) { // an empty 《》 is plain text
                if (bar != kNone)
                    markers.push_back({TTokenKind::RubyBar, bar, bar + 1});
                markers.push_back({TTokenKind::RubyOpen, i, i + 1});
                markers.push_back({TTokenKind::RubyClose, knownClose, knownClose + 1});
                bar = kNone;
                i = knownClose + 1;
                span = knownSpan;
                continue;
            }
        }
        ++i;
    }

    // Merge annotations and markers; the gaps are text.
    std::uint32_t pos = 0;
    auto emit = [&](const TToken& t) {
        if (t.begin > pos)
            out.push_back({TTokenKind::Text, pos, t.begin});
        out.push_back(t);
        pos = t.end;
    };
    std::size_t a = 0, m = 0;
    while (a < spans.size() || m < markers.size()) {
        if (m == markers.size() || (a < spans.size() && spans[a].begin < markers[m].begin))
            emit(spans[a++]);
        else
            emit(markers[m++]);
    }
    if (pos < n)
        out.push_back({TTokenKind::Text, pos, n});
}
