// A line's units with their character offsets, excerpts and the title.
#include "document/document_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <vector>

#include "layout/layout_engine.h"
#include "layout/test_metrics.h"
#include "notation/notation_loader.h"
#include "test_util.h"

#include "../support/cut_line.h"

namespace {

TDocumentLines Notated(std::initializer_list<std::string_view> utf8Lines)
{
    std::vector<std::u16string> lines;
    for (std::string_view l : utf8Lines)
        lines.push_back(U16(l));
    TCharClasses classes;
    TDocumentLines doc;
    AppendNotatedLines(lines, classes, doc);
    return doc;
}

TDocumentLines Written(std::initializer_list<std::string_view> utf8Lines)
{
    TCharClasses classes;
    TLineLoader loader(classes);
    TDocumentLines doc;
    std::int32_t pos = 0;
    for (std::string_view l : utf8Lines)
        pos += loader.Append(U16(l), pos, doc);
    return doc;
}

// Every unit TLineUnits gives is the code of the cell at its offset, and
// together they fill every cell of the line.
void ExpectUnitsInTheirCells(const TDocumentLines& doc, const std::string& what)
{
    TTestMetrics metrics;
    TLayoutEngine engine(metrics);
    TLineLayout layout;
    TLineUnits units;
    for (std::size_t l = 0; l < doc.size(); ++l) {
        const TLogicalLineInfo& line = doc[l];
        SCOPED_TRACE(what + ", line " + std::to_string(l));
        engine.LayOutLine(400, line, layout, true);
        units.Read(line);
        std::vector<bool> seen(static_cast<std::size_t>(layout.cellCount));
        auto expectCell = [&](std::int32_t offset, char16_t unit) {
            const std::int32_t cell = offset - line.Position;
            ASSERT_GE(cell, 0);
            ASSERT_LT(cell, layout.cellCount);
            EXPECT_EQ(layout.cells[cell].code, unit) << "cell " << cell;
            EXPECT_FALSE(seen[static_cast<std::size_t>(cell)]) << "cell " << cell;
            seen[static_cast<std::size_t>(cell)] = true;
        };
        const std::u16string_view base = units.Base();
        for (std::size_t i = 0; i < base.size(); ++i)
            expectCell(units.BaseOffset(i), base[i]);
        for (const TLineUnits::TRubyRun& run : units.Ruby())
            for (std::size_t i = 0; i < run.text.size(); ++i)
                expectCell(run.offset + static_cast<std::int32_t>(i), run.text[i]);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
        layout.Drop();
    }
}

TEST(LineUnits, EveryUnitIsTheCodeOfTheCellAtItsOffset)
{
    ExpectUnitsInTheirCells(
        Notated({
            "吾輩《わがはい》は猫《ねこ》である。",
            "｜東京都《とうきょうと》［＃「東京都」の左に「Tokyo」のルビ］に住む",
            "漢字［＃「漢字」の左に「かんじ」のルビ］だけ左、｜𠮷野《よしの》𠮷《きち》",
            "",
            "本文［＃割り注］注《ちゅう》の中［＃割り注終わり］後《あと》",
            "［＃２字下げ］見出し《みだし》［＃「見出し」は中見出し］",
            "傍点［＃「傍点」に傍点］と縦中横12［＃「12」は縦中横］",
        }),
        "full notation");
    ExpectUnitsInTheirCells(Written({"吾輩《わがはい》は猫《ねこ》", "", "｜𠮷野《よしの》家"}),
                            "as written");

    // Strings beyond an atom's first right one (and, on a styled line, its
    // first left one) have no cells.
    TDocumentLines cut;
    CutLine(false).Atom(u"漢").Ruby(u"かん").Ruby(u"から").Atom(u"字").AppendTo(cut);
    CutLine(true)
        .Atom(u"東")
        .Ruby(u"ひがし", true)
        .Ruby(u"とう")
        .Ruby(u"あずま")
        .Ruby(u"ひ", true)
        .Atom(u"京")
        .Ruby(u"きょう")
        .AppendTo(cut);
    ExpectUnitsInTheirCells(cut, "cut by hand");
    TLineUnits units;
    units.Read(cut[1]);
    ASSERT_EQ(units.Ruby().size(), 3u);
    EXPECT_EQ(units.Ruby()[0].text, u"とう");
    EXPECT_EQ(units.Ruby()[1].text, u"ひがし");
    EXPECT_EQ(units.Ruby()[2].offset, cut[1].Position + 7);
}

TEST(LineUnits, RealTextsFitTheirCells)
{
    const std::filesystem::path dir = ORVEL_CORPUS_DIR;
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "corpus not present";
    TCharClasses classes;
    for (const char* name : {"wagahai_neko.txt", "koya_hijiri.txt", "ooka_seidan.txt"}) {
        for (TNotationMode mode : {TNotationMode::Full, TNotationMode::AsWritten}) {
            TLoadedDocument doc;
            if (!LoadDocumentInMode((dir / name).string(), classes, mode, doc))
                continue;
            ExpectUnitsInTheirCells(doc.lines, name);
        }
    }
}

TEST(LineUnits, BaseIndexAtFindsTheNextBaseUnit)
{
    // 吾0 輩1 [わ2 が3 は4 い5] は6 猫7 [ね8 こ9] で10
    const TDocumentLines doc = Notated({"吾輩《わがはい》は猫《ねこ》で"});
    TLineUnits units;
    units.Read(doc[0]);
    EXPECT_EQ(units.Base(), u"吾輩は猫で");
    const std::pair<std::int32_t, std::size_t> cases[] = {
        {-3, 0}, {0, 0}, {1, 1}, {2, 2}, {5, 2}, {6, 2}, {7, 3}, {9, 4}, {10, 4}, {11, 5}};
    for (auto [offset, index] : cases)
        EXPECT_EQ(units.BaseIndexAt(offset), index) << "offset " << offset;
}

TEST(Excerpt, ShowsBaseTextFromAnOffsetOn)
{
    // 　0 吾1 輩2 [わがはい 3-6] は7 猫8 で9 あ10 る11 。12 | empty 13 |
    // 名14 前15 は16 … | 𠮷22-23 野24 家25 | s26 e27 e28 29 A30 l31 i32 c33 e34
    const TDocumentLines doc =
        Notated({"　吾輩《わがはい》は猫である。", "", "名前はまだ無い。", "𠮷野家", "see Alice"});
    ASSERT_EQ(doc[3].Position, 22);
    struct Case {
        std::int32_t offset;
        std::size_t maxChars;
        std::string_view expected;
    } cases[] = {
        {0, 5, "吾輩は猫で"}, // leading space skipped
        {4, 3, "吾輩は"},     // inside ruby: from the start of its base
        {2, 3, "吾輩は"},     // inside a base: the same
        {32, 5, "Alice"},     // inside a word: from its start
        {1, 100,
         "吾輩は猫である。　名前はまだ無い。　𠮷野家　see Alice"}, // over lines, empty one skipped
        {13, 3, "名前は"},                                         // an empty line: the next line
        {12, 4, "。　名前"},                                       // lines set apart by a space
        {21, 3, "。　𠮷"},                                         // a pair is one character
        {23, 1, "𠮷"},   // the low half starts at the pair
        {0, 0, ""},      //
        {40, 5, ""},     // past the end
        {-5, 2, "吾輩"}, //
    };
    for (const Case& c : cases)
        EXPECT_EQ(U8(ExcerptAt(doc, c.offset, c.maxChars)), c.expected)
            << "offset " << c.offset << " max " << c.maxChars;
    EXPECT_EQ(ExcerptAt(TDocumentLines(), 0, 5), u"");
}

TEST(Title, IsTheFirstLineThatShowsTextTrimmed)
{
    std::string long80;
    for (int i = 0; i < 79; ++i)
        long80 += "字";
    struct Case {
        std::vector<std::string> lines;
        std::string expected;
    } cases[] = {
        {{"", "　 吾輩は猫である　 ", "夏目漱石"}, "吾輩は猫である"},
        {{"｜吾輩《わがはい》は猫"}, "吾輩は猫"},
        {{"", "　　", "本文"}, "本文"},
        {{"", ""}, ""},
        {{}, ""},
        {{long80 + "𠮷𠮷𠮷"}, long80 + "𠮷"},
        {{long80 + "　字"}, long80},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> lines;
        for (const std::string& l : c.lines)
            lines.push_back(U16(l));
        TCharClasses classes;
        TDocumentLines doc;
        AppendNotatedLines(lines, classes, doc);
        EXPECT_EQ(U8(DocumentTitle(doc)), c.expected);
    }
}

} // namespace
