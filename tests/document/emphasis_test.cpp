#include "document/emphasis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "test_util.h"

namespace {

// The rules read word for word, 1-based and without any care for speed; the fast code must
// agree with it on every line.
std::int32_t LiteralFindLastBefore(std::u16string_view S, std::u16string_view Sub,
                                   std::int32_t From, std::int32_t Limit)
{
    if (Sub.empty())
        return -1;
    std::int64_t result = -1;
    std::int64_t p = std::max<std::int32_t>(From, 1);
    while (p <= std::int64_t(S.size())) {
        std::size_t pos = S.find(Sub, std::size_t(p - 1));
        if (pos == std::u16string_view::npos)
            break;
        std::int64_t start = std::int64_t(pos) + 1;
        if (start + std::int64_t(Sub.size()) - 1 > Limit)
            break;
        result = start;
        p = start + std::int64_t(Sub.size());
    }
    return std::int32_t(result);
}

std::u16string LiteralExtract(std::u16string_view s, std::string& ptstr)
{
    const std::int64_t n = std::int64_t(s.size());
    auto at = [&](std::int64_t i) { return s[std::size_t(i - 1)]; };
    std::u16string out;
    std::vector<bool> flags(s.size(), false);
    std::int64_t j = 1, searchfrom = 1, outfrom = 1;
    while (j <= n) {
        if (at(j) == u'［' && j + 1 <= n && at(j + 1) == u'＃') {
            std::u16string body;
            std::int64_t qpos = 0; // 1-based in the body, 0 = no 「
            std::int64_t k = j + 2;
            while (k <= n && at(k) != u'］') {
                body.push_back(at(k));
                if (at(k) == u'「')
                    qpos = std::int64_t(body.size()) + 1;
                ++k;
            }
            std::size_t mark = body.find(u"」に傍点");
            if (k <= n && mark != std::u16string::npos && qpos != 0) {
                std::int64_t t = std::int64_t(mark); // 1-based position before the 」
                if (t >= qpos) {
                    std::u16string q =
                        body.substr(std::size_t(qpos - 1), std::size_t(t - qpos + 1));
                    std::size_t f = s.find(q, std::size_t(searchfrom - 1));
                    if (f != std::u16string_view::npos &&
                        std::int64_t(f) + std::int64_t(q.size()) <= j - 1) {
                        std::int32_t idx = LiteralFindLastBefore(out, q, std::int32_t(outfrom),
                                                                 std::int32_t(out.size()));
                        for (std::int64_t i = idx; idx >= 1 && i < idx + std::int64_t(q.size());
                             ++i)
                            flags[std::size_t(i - 1)] = true;
                        j = k + 1;
                        searchfrom = j;
                        outfrom = std::int64_t(out.size());
                        continue;
                    }
                }
            }
        }
        out.push_back(at(j));
        ++j;
    }
    ptstr.clear();
    for (bool f : flags)
        ptstr.push_back(f ? '1' : '0');
    return out;
}

std::string FlagsAt(std::size_t length, std::initializer_list<std::size_t> oneBased)
{
    std::string flags(length, '0');
    for (std::size_t p : oneBased)
        flags[p - 1] = '1';
    return flags;
}

std::u16string Repeat(std::u16string_view unit, std::size_t times)
{
    std::u16string r;
    r.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        r += unit;
    return r;
}

void ExpectSameAsLiteral(const std::u16string& line)
{
    std::string flags, literalFlags;
    std::u16string out = ExtractPointCode(line, flags);
    std::u16string literalOut = LiteralExtract(line, literalFlags);
    ASSERT_EQ(U8(out), U8(literalOut)) << "line: " << U8(line);
    ASSERT_EQ(flags, literalFlags) << "line: " << U8(line);
}

struct ExtractCase {
    const char* line;
    const char* text;
    std::initializer_list<std::size_t> flagged; // 1-based output positions
};

TEST(EmphasisExtraction, RemovesRecognisedAnnotationsAndFlagsQuotedText)
{
    const ExtractCase cases[] = {
        {"傍点を打つ［＃「傍点」に傍点］", "傍点を打つ", {1, 2}},
        // The nearer of two occurrences is marked.
        {"あいあ［＃「あ」に傍点］", "あいあ", {3}},
        {"かきく［＃「き」に傍点］けき［＃「き」に傍点］", "かきくけき", {2, 5}},
        // The second annotation searches the input only after the first one's ］.
        {"かきく［＃「き」に傍点］け［＃「き」に傍点］", "かきくけ［＃「き」に傍点］", {2}},
        // The output search restarts at the last unit before the previous annotation, so the
        // chain finds ああ at 2, not at 3.
        {"ああ［＃「あ」に傍点］ああ［＃「ああ」に傍点］", "ああああ", {2, 3}},
        // The body runs to the first ］, so an inner opening is swallowed.
        {"あ［＃［＃「あ」に傍点］", "あ", {1}},
        // A rejected annotation becomes plain text that a later one may quote.
        {"［＃「あ」に傍点］［＃「あ」に傍点］", "［＃「あ」に傍点］", {4}},
        // The last 「 of the body starts the quoted text.
        {"いあ［＃「い「あ」に傍点］", "いあ", {2}},
        {"「あ」［＃「「あ」に傍点］", "「あ」", {2}},
        // Text that only looks like an emphasis annotation stays.
        {"［＃ここから２字下げ］", "［＃ここから２字下げ］", {}},
        {"題名［＃「題名」は大見出し］", "題名［＃「題名」は大見出し］", {}},
        {"［＃「あ」に傍点］", "［＃「あ」に傍点］", {}},
        {"あ［＃「」に傍点］", "あ［＃「」に傍点］", {}},
        {"あ［＃あ」に傍点「］", "あ［＃あ」に傍点「］", {}},
        {"あ［＃「あ」に傍点「］", "あ［＃「あ」に傍点「］", {}},
        {"あ［＃「あ」に傍点", "あ［＃「あ」に傍点", {}},
        {"あ［＃「あ」に傍点［＃「あ」に傍点", "あ［＃「あ」に傍点［＃「あ」に傍点", {}},
        {"あ［ ＃「あ」に傍点］", "あ［ ＃「あ」に傍点］", {}},
        {"漢字《かんじ》を［＃「漢字を」に傍点］", "漢字《かんじ》を［＃「漢字を」に傍点］", {}},
        {"いあ［＃「あ」に傍点］［＃「い」に傍点］", "いあ［＃「い」に傍点］", {2}},
        {"あ［", "あ［", {}},
        {"あ［＃", "あ［＃", {}},
        {"", "", {}},
    };
    for (const ExtractCase& c : cases) {
        std::u16string line = U16(c.line);
        std::string flags = "stale";
        std::u16string out = ExtractPointCode(line, flags);
        EXPECT_EQ(U8(out), c.text) << "line: " << c.line;
        // One flag per input unit, even where annotations were removed.
        EXPECT_EQ(flags, FlagsAt(line.size(), c.flagged)) << "line: " << c.line;
    }
}

TEST(FindLastBefore, ChainsNonOverlappingMatchesUpToLimit)
{
    struct Case {
        const char* s;
        const char* sub;
        std::int32_t from;
        std::int32_t limit;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"ああああ", "ああ", 1, 4, 3},
        {"あああ", "ああ", 1, 3, 1},
        {"あいう", "", 1, 3, -1},
        {"", "あ", 1, 0, -1},
        {"あいう", "え", 1, 3, -1},
        {"あ", "ああ", 1, 1, -1},
        {"ああああ", "ああ", 1, 3, 1},   // the second match would end past the limit
        {"ああああ", "ああ", 1, 1, -1},  // so would the first
        {"あああああ", "ああ", 2, 5, 4}, // the chain starts where asked
        {"あいあい", "あ", 2, 4, 3},
        {"あい", "あ", 3, 2, -1},  // starting past the end finds nothing
        {"あいあ", "あ", 0, 3, 3}, // a start before the first unit means the first
        {"あいあ", "あ", -5, 3, 3},
        {"あいあ", "あ", 1, -1, -1},
        {"ababab", "abab", 1, 6, 1}, // overlapping matches are skipped
        {"aabaabaab", "aab", 1, 9, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindLastBefore(U16(c.s), U16(c.sub), c.from, c.limit), c.expected)
            << c.s << " / " << c.sub << " from " << c.from << " limit " << c.limit;
}

TEST(FindLastBefore, AgreesWithLiteralChainOnRandomStrings)
{
    std::mt19937 rng(7);
    const std::u16string alphabet = u"あいa";
    for (int iter = 0; iter < 20000; ++iter) {
        std::u16string s, sub;
        for (int i = int(rng() % 16); i > 0; --i)
            s.push_back(alphabet[rng() % alphabet.size()]);
        for (int i = int(rng() % 4); i > 0; --i)
            sub.push_back(alphabet[rng() % alphabet.size()]);
        std::int32_t from = std::int32_t(rng() % 20) - 2;
        std::int32_t limit = std::int32_t(rng() % 20) - 2;
        ASSERT_EQ(FindLastBefore(s, sub, from, limit), LiteralFindLastBefore(s, sub, from, limit))
            << U8(s) << " / " << U8(sub) << " from " << from << " limit " << limit;
    }
}

TEST(EmphasisExtraction, AgreesWithLiteralReadingOnRandomLines)
{
    std::mt19937 rng(2024);
    const std::u16string units = u"［＃］「」に傍点あい";
    const std::u16string_view pieces[] = {u"［＃「",   u"」に傍点］", u"［＃", u"］",   u"「",
                                          u"」に傍点", u"あ",         u"い",   u"ああ", u"あい"};
    for (int iter = 0; iter < 30000; ++iter) {
        std::u16string line;
        switch (iter % 3) {
        case 0: // single units, mostly noise
            for (int i = int(rng() % 40); i > 0; --i)
                line.push_back(units[rng() % units.size()]);
            break;
        case 1: // pieces of the notation, so that annotations often parse
            for (int i = int(rng() % 24); i > 0; --i)
                line += pieces[rng() % std::size(pieces)];
            break;
        default: // a run of text, then many annotations quoting pieces of it or not
            for (int i = int(rng() % 30); i > 0; --i)
                line.push_back(rng() % 2 ? u'あ' : u'い');
            for (int k = int(rng() % 8); k > 0; --k) {
                line += rng() % 4 ? u"［＃「" : u"［＃［＃「";
                for (int i = 1 + int(rng() % 3); i > 0; --i)
                    line.push_back(rng() % 2 ? u'あ' : u'い');
                line += u"」に傍点］";
                for (int i = int(rng() % 3); i > 0; --i)
                    line.push_back(units[rng() % units.size()]);
            }
            break;
        }
        ExpectSameAsLiteral(line);
        if (HasFatalFailure())
            return;
    }
}

// Lines that make a naive reading quadratic: openings without a close, many openings sharing
// one close, long texts searched again and again, long chains of matches.
struct HeavyLine {
    const char* name;
    std::function<std::u16string(std::size_t)> make; // about n units
};

const HeavyLine kHeavyLines[] = {
    {"unclosed openings", [](std::size_t n) { return Repeat(u"［＃「", n / 3); }},
    {"openings sharing one close",
     [](std::size_t n) {
         return std::u16string(u"い") + Repeat(u"［＃", n / 2) + u"「あ」に傍点］";
     }},
    {"every other annotation accepted",
     [](std::size_t n) { return std::u16string(u"あ") + Repeat(u"［＃「あ」に傍点］", n / 9); }},
    {"quotes absent from a long text",
     [](std::size_t n) { return Repeat(u"あ", n / 2) + Repeat(u"［＃「い」に傍点］", n / 18); }},
    {"long quote repeated under one close",
     [](std::size_t n) {
         return Repeat(u"あ", n / 4) + Repeat(u"［＃", n / 8) + u"「" + Repeat(u"あ", n / 4) +
                u"い」に傍点］";
     }},
    {"accepted quotes chained over a long run",
     [](std::size_t n) {
         std::u16string line;
         while (line.size() < n)
             line += Repeat(u"あ", 200) + u"［＃「ああ」に傍点］";
         return line;
     }},
    {"distinct quotes after a long text",
     [](std::size_t n) {
         std::u16string line = Repeat(u"あい", n / 4);
         for (std::size_t i = 0; line.size() < n; ++i)
             line += std::u16string(u"［＃「") + char16_t(u'ア' + i % 80) +
                     char16_t(u'ア' + i / 80 % 80) + u"」に傍点］";
         return line;
     }},
};

TEST(EmphasisExtraction, AgreesWithLiteralReadingOnRepetitiveLines)
{
    for (const HeavyLine& h : kHeavyLines) {
        SCOPED_TRACE(h.name);
        for (std::size_t n : {10u, 37u, 500u, 3000u})
            ExpectSameAsLiteral(h.make(n));
    }
}

TEST(EmphasisExtraction, HandlesHugeRepetitiveLines)
{
    for (const HeavyLine& h : kHeavyLines) {
        SCOPED_TRACE(h.name);
        std::u16string line = h.make(200000);
        std::string flags;
        std::u16string out = ExtractPointCode(line, flags);
        ASSERT_EQ(flags.size(), line.size());
        ASSERT_LE(out.size(), line.size());
        EXPECT_EQ(flags.find_first_not_of("01"), std::string::npos);
        EXPECT_EQ(flags.find('1', out.size()), std::string::npos);
    }
}

TEST(EmphasisExtraction, LongQuotesAndChainsFlagTheRightUnits)
{
    const std::size_t n = 100001;
    std::string flags;

    // The whole long text quoted at once.
    std::u16string out =
        ExtractPointCode(Repeat(u"あ", n) + u"［＃「" + Repeat(u"あ", n) + u"」に傍点］", flags);
    EXPECT_EQ(out, Repeat(u"あ", n));
    EXPECT_EQ(flags, std::string(n, '1') + std::string(n + 8, '0'));

    // ああ chained over an odd run ends one unit short of the run's end.
    out = ExtractPointCode(Repeat(u"あ", n) + u"［＃「ああ」に傍点］", flags);
    EXPECT_EQ(out, Repeat(u"あ", n));
    EXPECT_EQ(flags, FlagsAt(n + 10, {n - 2, n - 1}));
}

} // namespace
