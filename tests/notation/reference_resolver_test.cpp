#include "notation/reference_resolver.h"

#include <gtest/gtest.h>

#include <random>

#include "notation_test_util.h"

namespace {

// A stand-in for the external character resolver: two known characters; any
// other stays unresolved.
std::u16string StubResolve(std::u16string_view body)
{
    if (body == u"「てへん＋丑」、第4水準2-12-93")
        return u"扭";
    if (body == u"「人がしら／二／心」、U+2B779、表紙")
        return u"\U0002B779";
    if (body == u"か゚、1-4-87" || body == u"「か＋半濁点」、1-4-87")
        return u"か\u309A";
    return {};
}

std::string TargetText(std::u16string_view line, const TLineAnnotations& r,
                       const TResolvedAnnotation& a)
{
    std::string s;
    for (std::uint32_t i = a.targetBegin; i < a.targetEnd; ++i)
        s += U8(line.substr(r.units[i].begin, r.units[i].end - r.units[i].begin));
    return s;
}

// One entry per annotation, separated by spaces. References: a rule letter
// (R raw, S stripped, K skipping annotations, F fallback, N no target, P the
// preceding ruby), the first target unit and the target; ruby notes give the
// ruby text. Range ends: [ or ] with the partner's index, ? when unpaired.
// Anything else: -.
std::string Describe(std::u16string_view line, const TLineAnnotations& r)
{
    std::string out;
    for (const TResolvedAnnotation& a : r.annotations) {
        if (!out.empty())
            out += ' ';
        const TAnnotationShape shape = a.body.shape;
        if (shape == TAnnotationShape::RangeStart || shape == TAnnotationShape::RangeEnd) {
            out += shape == TAnnotationShape::RangeStart ? '[' : ']';
            out += a.partner == TResolvedAnnotation::kUnpaired ? "?" : std::to_string(a.partner);
            continue;
        }
        switch (a.rule) {
        case TResolveRule::NotReference:
            out += '-';
            continue;
        case TResolveRule::NoTarget:
            out += 'N';
            continue;
        case TResolveRule::PrecedingRuby:
        case TResolveRule::Fallback:
            if (IsRubyNote(a.body.op)) {
                out += a.rule == TResolveRule::PrecedingRuby ? "P(" : "F(";
                out += U8(line.substr(a.sourceBegin, a.sourceEnd - a.sourceBegin)) + ")";
                continue;
            }
            out += 'F';
            break;
        case TResolveRule::Raw:
            out += 'R';
            break;
        case TResolveRule::Stripped:
            out += 'S';
            break;
        case TResolveRule::SkippingAnnotations:
            out += 'K';
            break;
        }
        out += std::to_string(a.targetBegin) + "(" + TargetText(line, r, a) + ")";
    }
    return out;
}

struct TResolveCase {
    const char* line;
    const char* expected;
};

const TResolveCase kResolveCases[] = {
    {"", ""},
    {"下人《げにん》", ""},
    // As written, just before the annotation; the occurrence that ends there,
    // not an earlier one.
    {"理論の一定理論［＃「理論」に傍点］", "R5(理論)"},
    {"奇怪極まる私［＃「奇怪極まる私」に傍点］", "R0(奇怪極まる私)"},
    // Ruby texts and ｜ are dropped; a target may start inside a ruby base and
    // span several ruby groups.
    {"燈火《あかり》の［＃「燈火の」は底本では「橙火の」］", "S0(燈火の)"},
    {"所々｜丹塗《にぬり》の門［＃「塗の門」に傍点］", "S3(塗の門)"},
    {"下人《げにん》が雨《あめ》［＃「下人が雨」に傍点］", "S0(下人が雨)"},
    {"豊饒《ぶねう》［＃「豊饒」の左に「ニギハヒ」の注記］", "S0(豊饒)"},
    // References overlap and nest; the later ones skip the earlier ones.
    {"日本［＃「日本」に傍点］文学［＃「日本文学」に傍線］", "R0(日本) K0(日本文学)"},
    {"＊10［＃「10」は縦中横］［＃「＊10」は行右小書き］", "R1(10) K0(＊10)"},
    {"はつきり［＃「はつきり」に傍点］と［＃「はつきり［＃「はつきり」に傍点］と」は底本では「はつ"
     "きりと」］",
     "R0(はつきり) R0(はつきりと)"},
    // External characters are one unit each, compared by what they stand for.
    {"※［＃「てへん＋丑」、第4水準2-12-93］人［＃「※［＃「てへん＋丑」、第4水準2-12-"
     "93］人」に傍点］",
     "R0(※［＃「てへん＋丑」、第4水準2-12-93］人)"},
    {"※［＃「てへん＋丑」、第4水準2-12-93］人［＃「扭人」に傍点］",
     "S0(※［＃「てへん＋丑」、第4水準2-12-93］人)"},
    {"失※［＃「人がしら／二／心」、U+2B779、表紙］［＃「\U0002B779」に傍点］",
     "S1(※［＃「人がしら／二／心」、U+2B779、表紙］)"},
    {"※［＃か゚、1-4-87］［＃「※［＃「か＋半濁点」、1-4-87］」に傍点］", "S0(※［＃か゚、1-4-87］)"},
    {"※［＃か゚、1-4-87］［＃「か\u309A」に傍点］", "N"},
    {"※［＃「木＋丑」、1-2-3］［＃「※［＃「木＋丑」、1-2-4］」に傍点］", "N"},
    {"※［＃「木＋丑」、1-2-3］人［＃「※［＃「木＋丑」、1-2-3］《き》人」に傍点］",
     "S0(※［＃「木＋丑」、1-2-3］人)"},
    // A surrogate pair is one unit.
    {"あ\U00020B9F［＃「\U00020B9F」に傍点］", "R1(\U00020B9F)"},
    // Otherwise the last earlier occurrence.
    {"菌毒《きんどく》［＃「菌」の左に「キノコ」の注記］", "F0(菌)"},
    {"あいあう［＃「あ」の左に「Y」の注記］", "F2(あ)"},
    {"abcab［＃「bc」に傍点］bc［＃「ab」に傍点］", "F1(bc) F3(ab)"},
    // Otherwise nothing; never an occurrence after the annotation.
    {"剌［＃「刺」の左に「テフダ」の注記］", "N"},
    {"前揃《とりそろ》へて［＃「取揃へて」は底本では「前揃へて」］", "N"},
    {"［＃「あ」に傍点］あ", "N"},
    {"漢［＃レ］［＃「［＃レ］」に傍点］", "- N"},
    // A match as written may not begin inside an annotation or a ruby text.
    {"※［＃二の字点、1-2-22］あ［＃「［＃二の字点、1-2-22］あ」に傍点］", "S1(あ)"},
    {"字《じ》［＃「じ》」に傍点］", "N"},
    // Ruby notes look at the ruby just before, then at an earlier one.
    {"就《つ》［＃ルビの「つ」は底本では「つい」］", "P(つ)"},
    {"飛竜《プラテノドン》［＃傍点］［＃ルビの「プラテノドン」はママ］", "[? P(プラテノドン)"},
    {"過《あや》め［＃ルビの「あや」は底本では「なや」］", "F(あや)"},
    {"過め［＃ルビの「あや」はママ］", "N"},
    // Inline ranges pair with the nearest open start of the same kind and side.
    {"［＃傍点］あ［＃傍点終わり］", "[1 ]0"},
    {"［＃傍点］a［＃白丸傍点］b［＃白丸傍点終わり］c［＃傍点終わり］", "[3 [2 ]1 ]0"},
    {"［＃傍点］a［＃傍点］b［＃傍点終わり］c［＃傍点終わり］", "[3 [2 ]1 ]0"},
    {"［＃傍点］a［＃傍線終わり］", "[? ]?"},
    {"［＃左に傍点］a［＃傍点終わり］［＃左に傍点終わり］", "[2 ]? ]0"},
    {"［＃傍点終わり］a［＃傍点］", "]? [?"},
    {"［＃２段階大きな文字］a［＃大きな文字終わり］", "[1 ]0"},
    {"［＃２段階大きな文字］a［＃小さな文字終わり］", "[? ]?"},
    {"［＃注記付き］X［＃「Y」の注記付き終わり］", "[1 ]0"},
    {"［＃左に注記付き］X［＃「Y」の注記付き終わり］", "[? ]?"},
    {"［＃傍線］エホバ神は半陰陽《ふたなり》なりき［＃傍線終わり］", "[1 ]0"},
    {"［＃傍点］…※［＃濁点付き片仮名ワ、1-7-82］から来た外国人［＃傍点終わり］", "[1 ]0"},
    // Points and blocks resolve nothing.
    {"［＃ここから２字下げ］", "-"},
    {"謂［＃二］繼［＃レ］父承［＃一レ］祭", "- - -"},
};

TEST(ReferenceResolver, ResolvesTargetsAndPairsRanges)
{
    for (const TResolveCase& c : kResolveCases) {
        const std::u16string line = U16(c.line);
        const std::vector<TToken> tokens = ScanLine(line);
        const TLineAnnotations r = ResolveLine(line, tokens, StubResolve);
        EXPECT_EQ(Describe(line, r), c.expected) << c.line;
        for (const TResolvedAnnotation& a : r.annotations) {
            EXPECT_EQ(tokens[a.token].kind, TTokenKind::Annotation);
            if (a.rule == TResolveRule::Raw || a.rule == TResolveRule::Stripped ||
                a.rule == TResolveRule::SkippingAnnotations ||
                (a.rule == TResolveRule::Fallback && !IsRubyNote(a.body.op))) {
                ASSERT_LT(a.targetBegin, a.targetEnd) << c.line;
                ASSERT_LE(a.targetEnd, a.position) << c.line;
                EXPECT_EQ(a.sourceBegin, r.units[a.targetBegin].begin) << c.line;
                EXPECT_EQ(a.sourceEnd, r.units[a.targetEnd - 1].end) << c.line;
            }
        }
    }
}

// Random lines of a few characters: a fallback target is the last earlier
// occurrence of the quoted text, and no target means there is none.
TEST(ReferenceResolver, FallbackFindsTheLastEarlierOccurrence)
{
    std::mt19937 rng(11);
    const char16_t letters[] = {u'a', u'b', u'c'};
    for (int round = 0; round < 3000; ++round) {
        std::u16string line;
        std::vector<std::u16string> quotes;
        const int pieces = 1 + int(rng() % 8);
        for (int p = 0; p < pieces; ++p) {
            std::u16string text(rng() % 5, u'a');
            for (char16_t& c : text)
                c = letters[rng() % 3];
            std::u16string quote(1 + rng() % 3, u'a');
            for (char16_t& c : quote)
                c = letters[rng() % 3];
            line += text + u"［＃「" + quote + u"」に傍点］";
            quotes.push_back(quote);
        }
        const TLineAnnotations r = ResolveLine(line, ScanLine(line));
        ASSERT_EQ(r.annotations.size(), quotes.size());
        std::u16string visible;
        for (const TVisibleUnit& u : r.units)
            visible.push_back(char16_t(u.value));
        for (std::size_t i = 0; i < quotes.size(); ++i) {
            const TResolvedAnnotation& a = r.annotations[i];
            const std::u16string before = visible.substr(0, a.position);
            const std::size_t last = before.rfind(quotes[i]);
            if (before.ends_with(quotes[i])) {
                EXPECT_NE(a.rule, TResolveRule::Fallback) << U8(line);
                EXPECT_NE(a.rule, TResolveRule::NoTarget) << U8(line);
            } else if (last == std::u16string::npos) {
                EXPECT_EQ(a.rule, TResolveRule::NoTarget) << U8(line) << " " << i;
            } else {
                EXPECT_EQ(a.rule, TResolveRule::Fallback) << U8(line) << " " << i;
                EXPECT_EQ(a.targetBegin, last) << U8(line) << " " << i;
                EXPECT_EQ(a.targetEnd, last + quotes[i].size()) << U8(line) << " " << i;
            }
        }
    }
}

// A ruby note not just after its ruby takes the last earlier ruby text that
// is the quoted one.
TEST(ReferenceResolver, RubyNoteFallsBackToTheLastRubyOfItsText)
{
    const struct {
        std::u16string line;
        std::vector<std::uint32_t> sourceBegins; // of each ruby note
    } cases[] = {
        {u"甲《あ》乙《あ》丙［＃ルビの「あ」はママ］", {6}},
        {u"甲《あ》乙《い》丙［＃ルビの「あ」はママ］", {2}},
        {u"甲《い》乙《あ》丙［＃ルビの「あ」はママ］丁《あ》戊［＃ルビの「あ」はママ］", {6, 23}},
    };
    for (const auto& c : cases) {
        const TLineAnnotations r = ResolveLine(c.line, ScanLine(c.line));
        ASSERT_EQ(r.annotations.size(), c.sourceBegins.size()) << U8(c.line);
        for (std::size_t i = 0; i < c.sourceBegins.size(); ++i) {
            EXPECT_EQ(r.annotations[i].rule, TResolveRule::Fallback) << U8(c.line) << " " << i;
            EXPECT_EQ(r.annotations[i].sourceBegin, c.sourceBegins[i]) << U8(c.line) << " " << i;
            EXPECT_EQ(r.annotations[i].sourceEnd, c.sourceBegins[i] + 1) << U8(c.line) << " " << i;
        }
    }
}

// Hostile lines of some 100,000 annotations: a resolver that searches the
// line again for every reference needs billions of steps on these.
TEST(ReferenceResolver, HostileLinesResolveInNearLinearTime)
{
    const int n = 100000;
    auto build = [&](std::u16string_view piece) {
        std::u16string s;
        for (int i = 0; i < n; ++i)
            s += piece;
        return s;
    };
    auto resolve = [](const std::u16string& line) { return ResolveLine(line, ScanLine(line)); };
    {
        const TLineAnnotations r = resolve(build(u"あ［＃「あ」に傍点］"));
        ASSERT_EQ(r.annotations.size(), std::size_t(n));
        EXPECT_EQ(r.annotations.back().rule, TResolveRule::Raw);
        EXPECT_EQ(r.annotations.back().targetBegin, std::uint32_t(n - 1));
    }
    { // every reference but the first falls back to the text one piece earlier
        const TLineAnnotations r = resolve(build(u"ab［＃「ba」に傍点］"));
        EXPECT_EQ(r.annotations.front().rule, TResolveRule::NoTarget);
        EXPECT_EQ(r.annotations.back().rule, TResolveRule::Fallback);
        EXPECT_EQ(r.annotations.back().targetBegin, std::uint32_t(2 * n - 3));
    }
    { // nothing to find, every time
        const TLineAnnotations r = resolve(build(u"a［＃「ab」に傍点］"));
        EXPECT_EQ(r.annotations.back().rule, TResolveRule::NoTarget);
    }
    { // many different patterns that all fall back
        std::u16string line;
        for (int i = 0; i < n; ++i) {
            const char16_t c = char16_t(0x4E00 + i % 5000);
            line += c;
            line += u'x';
            line += u"［＃「";
            line += c;
            line += u"」に傍点］";
        }
        const TLineAnnotations r = resolve(line);
        EXPECT_EQ(r.annotations.back().rule, TResolveRule::Fallback);
        EXPECT_EQ(r.annotations.back().targetBegin, std::uint32_t(2 * n - 2));
    }
    { // one long quoted text, matched once
        const std::u16string text(300000, u'あ');
        const std::u16string line = text + u"［＃「" + text + u"」に傍点］";
        const TLineAnnotations r = resolve(line);
        EXPECT_EQ(r.annotations[0].rule, TResolveRule::Raw);
        EXPECT_EQ(r.annotations[0].targetBegin, 0u);
    }
    { // annotations of a megabyte, one with unbalanced quotes, one nested deep
        const std::u16string quotes = u"［＃" + std::u16string(1 << 19, u'「') + u"」に傍点］";
        EXPECT_EQ(resolve(quotes).annotations[0].body.shape, TAnnotationShape::Unknown);
        const std::u16string deep = std::u16string(1 << 18, u'［') + u"」に傍点］";
        EXPECT_TRUE(resolve(deep).annotations.empty());
        std::u16string nested;
        for (int i = 0; i < n; ++i)
            nested += u"［＃「";
        nested += u"あ";
        for (int i = 0; i < n; ++i)
            nested += u"」に傍点］";
        const TLineAnnotations r = resolve(u"あ" + nested);
        ASSERT_EQ(r.annotations.size(), 1u);
        EXPECT_EQ(r.annotations[0].rule, TResolveRule::NoTarget);
    }
    { // ruby notes far from their ruby, and unpaired range starts
        EXPECT_EQ(resolve(build(u"a《b》c［＃ルビの「b」はママ］")).annotations.back().rule,
                  TResolveRule::Fallback);
        EXPECT_EQ(resolve(build(u"［＃傍点］")).annotations.back().partner,
                  TResolvedAnnotation::kUnpaired);
    }
}

} // namespace
