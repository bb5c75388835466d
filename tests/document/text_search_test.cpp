// Finding text in a loaded document: offsets across atoms and ruby, ruby
// readings, width and kana folding, surrogate pairs.
#include "document/text_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <vector>

#include "notation/notation_loader.h"
#include "test_util.h"

namespace {

// Line 0: 吾0 輩1 [わ2 が3 は4 い5] は6 猫7 [ね8 こ9] で10 あ11 る12 。13
// Line 1: Ａ14 Ｂ15 １16 ｶ17 ﾞ18 ｷ19 ﾞ20 　21 テ22 ス23 ト24
// Line 2: ヴ25 ァ26 イ27 オ28 リ29 ン30 と31 ゔ32 ぁ33 い34 お35 り36 ん37 、38 ヽ39 ヾ40 ゝ41 ゞ42
// Line 3: 𠮷43-44 野45 の46 𠮷47-48 [き49 ち50]
// Line 4: empty
// Line 5: 猫52 [ね53 こ54]
const TDocumentLines& Fixture()
{
    static const TDocumentLines doc = [] {
        std::vector<std::u16string> lines;
        for (std::string_view l :
             {"吾輩《わがはい》は猫《ねこ》である。", "ＡＢ１ｶﾞｷﾞ　テスト",
              "ヴァイオリンとゔぁいおりん、ヽヾゝゞ", "𠮷野の｜𠮷《きち》", "", "猫《ねこ》"})
            lines.push_back(U16(l));
        TCharClasses classes;
        TDocumentLines list;
        AppendNotatedLines(lines, classes, list);
        return list;
    }();
    return doc;
}

std::string Describe(const std::vector<TSearchHit>& hits)
{
    std::string out;
    for (const TSearchHit& h : hits) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(h.offset) + '-' + std::to_string(h.end) + (h.inRuby ? "r" : "");
    }
    return out;
}

struct SearchCase {
    std::string_view query;
    std::string_view options; // r: ruby, w: width, k: kana, c: letter case
    std::string_view expected;
};

// Every case searched in doc, its hits described.
void ExpectHits(const TDocumentLines& doc, std::span<const SearchCase> cases)
{
    for (const SearchCase& c : cases) {
        auto has = [&](char option) { return c.options.find(option) != std::string_view::npos; };
        TSearchOptions o;
        o.includeRuby = has('r');
        o.foldWidth = has('w');
        o.foldKana = has('k');
        o.foldCase = has('c');
        EXPECT_EQ(Describe(FindAll(doc, U16(c.query), o)), c.expected)
            << c.query << " [" << c.options << "]";
    }
}

TEST(TextSearch, FindsEveryHitAtItsOffsets)
{
    ASSERT_EQ(Fixture()[5].Position, 52);
    const SearchCase cases[] = {
        {"輩は猫", "", "1-8"}, // spans atoms, the ruby between inside
        {"猫で", "", "7-11"},
        {"わが", "", ""},
        {"わが", "r", "2-4r"},
        {"はい", "r", "4-6r"},
        {"は", "r", "4-5r 6-7"}, // ruby and base hits in offset order
        {"ねこ", "r", "8-10r 53-55r"},
        {"猫", "", "7-8 52-53"}, // past an empty line
        {"ワガ", "rk", "2-4r"},
        {"AB1", "", ""},
        {"AB1", "w", "14-17"},
        {"ａｂ", "w", ""}, // no case folding
        {"ｶﾞｷﾞ", "", "17-21"},
        {"ガギ", "", ""},
        {"ガギ", "w", "17-21"},
        {"ｶﾞｷﾞ", "w", "17-21"},
        {"ギ", "w", "19-21"},
        {"ｶ", "", "17-18"},
        {"ｶ", "w", ""}, // ｶﾞ is ガ, not カ
        {"がぎ", "k", ""},
        {"がぎ", "wk", "17-21"},
        {"テスト", "w", "22-25"}, // after the composed units
        {" テ", "w", "21-23"},
        {"ゔぁいおりん", "", "32-38"},
        {"ゔぁいおりん", "k", "25-31 32-38"},
        {"ヴァイ", "k", "25-28 32-35"},
        {"ゝゞ", "", "41-43"},
        {"ゝゞ", "k", "39-41 41-43"},
        {"𠮷野", "", "43-46"},
        {"𠮷", "", "43-45 47-49"},
        {"𠮷", "wk", "43-45 47-49"},
        {"", "rwk", ""},
        {"無い", "r", ""},
    };
    ExpectHits(Fixture(), cases);
}

TEST(TextSearch, UnpairedSurrogateQueriesNeverSplitAPair)
{
    const std::u16string pair = U16("𠮷");
    for (char16_t half : {pair[0], pair[1]})
        EXPECT_EQ(Describe(FindAll(Fixture(), std::u16string(1, half), {})), "");
    // A base that ends in a lone high half still matches where no pair is split.
    TCharClasses classes;
    TDocumentLines doc;
    AppendNotatedLines({std::u16string(u"a") + pair[0] + u"b"}, classes, doc);
    EXPECT_EQ(Describe(FindAll(doc, std::u16string(1, pair[0]), {})), "1-2");
}

TEST(TextSearch, NonOverlappingFromTheLeft)
{
    TCharClasses classes;
    TDocumentLines doc;
    AppendNotatedLines({u"ああああア"}, classes, doc);
    EXPECT_EQ(Describe(FindAll(doc, u"ああ", {})), "0-2 2-4");
    EXPECT_EQ(Describe(FindAll(doc, u"ああ", {.foldKana = true})), "0-2 2-4");
    EXPECT_EQ(Describe(FindAll(doc, u"あア", {.foldKana = true})), "0-2 2-4");
}

TEST(TextSearch, LetterCaseFoldsWhenAsked)
{
    // 0: Tokyo ΩMEGA ｔｏｋｙｏ Kelvin-sign K, ſ (folds to s) and an ideograph.
    TCharClasses classes;
    TDocumentLines doc;
    AppendNotatedLines({u"Tokyo ΩMEGA ｔｏｋｙｏ \u212As\u017F東京"}, classes, doc);
    const SearchCase cases[] = {
        {"tokyo", "", ""},
        {"tokyo", "c", "0-5"},
        {"TOKYO", "c", "0-5"},
        {"ＴＯＫＹＯ", "c", "12-17"}, // full-width capitals find full-width smalls
        {"tokyo", "cw", "0-5 12-17"}, // and, folded in width too, half-width ones
        {"ωmega", "c", "6-11"},
        {"ks", "c", "18-20"}, // K as k, ſ as s
        {"ss", "c", "19-21"},
        {"東京", "c", "21-23"},
        {"ｋ", "cwk", "2-3 14-15 18-19"},
    };
    ExpectHits(doc, cases);
}

TEST(TextSearch, CancelStopsEarly)
{
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(FindAll(Fixture(), u"猫", {}, &cancel).empty());
    cancel = false;
    EXPECT_EQ(FindAll(Fixture(), u"猫", {}, &cancel).size(), 2u);
}

// A naive count: every line's base text and ruby strings searched with
// std::u16string_view::find, without overlaps.
std::size_t NaiveCount(const TDocumentLines& doc, std::u16string_view word, bool ruby)
{
    auto count = [&](std::u16string_view s) {
        std::size_t n = 0;
        for (std::size_t at = s.find(word); at != s.npos; at = s.find(word, at + word.size()))
            ++n;
        return n;
    };
    std::size_t n = 0;
    std::u16string base;
    for (const TLogicalLineInfo& line : doc) {
        if (!line.atoms)
            continue;
        base.clear();
        for (const TTextEntry& e : line.atoms->Str)
            base += line.atoms->Text(e);
        n += count(base);
        if (ruby)
            for (const TTextEntry& e : line.atoms->Ruby)
                n += count(line.atoms->Text(e));
    }
    return n;
}

TEST(TextSearch, RealTextCountsAgreeWithANaiveSearch)
{
    const std::filesystem::path path = std::filesystem::path(ORVEL_CORPUS_DIR) / "wagahai_neko.txt";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "corpus not present";
    TCharClasses classes;
    TLoadedDocument doc;
    ASSERT_TRUE(LoadDocumentInMode(path.string(), classes, TNotationMode::Full, doc));
    for (std::u16string_view word : {u"吾輩", u"主人", u"細君", u"ない"}) {
        SCOPED_TRACE(U8(word));
        const std::vector<TSearchHit> hits = FindAll(doc.lines, word, {});
        EXPECT_GT(hits.size(), 0u);
        EXPECT_EQ(hits.size(), NaiveCount(doc.lines, word, false));
        EXPECT_EQ(FindAll(doc.lines, word, {.includeRuby = true}).size(),
                  NaiveCount(doc.lines, word, true));
        for (std::size_t k = 1; k < hits.size(); ++k)
            ASSERT_LE(hits[k - 1].end, hits[k].offset);
        EXPECT_GE(FindAll(doc.lines, word, {.foldWidth = true, .foldKana = true}).size(),
                  hits.size());
    }
}

} // namespace
