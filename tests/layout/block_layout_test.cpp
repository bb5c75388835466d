// Display lines of lines with block attributes, heading type and the inline
// forms of the full notation: where each starts and ends along the line,
// what it holds, and the line feeds it takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "layout/layout_engine.h"
#include "layout/test_metrics.h"
#include "notation/notation_loader.h"
#include "platform/utf.h"

#include "../support/golden_rows.h"

namespace {

// The lines of a document in the full notation; the last one is laid out.
TDocumentLines LoadNotated(std::string_view utf8Lines)
{
    std::vector<std::u16string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = utf8Lines.find("\\n", from);
        lines.push_back(Utf8ToUtf16(utf8Lines.substr(from, at - from)));
        if (at == std::string_view::npos)
            break;
        from = at + 2;
    }
    TCharClasses classes;
    TDocumentLines list;
    AppendNotatedLines(lines, classes, list);
    return list;
}

// Pixels along the line that the cells [first, end) take.
int Extent(const TLineLayout& li, int first, int end)
{
    int x = 0;
    for (int k = first; k < end; ++k)
        x += TLayoutEngine::GetCharSize(&li.cells[k]);
    return x;
}

// The display lines, "|" between them, each as start:text:end in pixels
// along the line, ruby cells in brackets, a 縦中横 run in braces, turned
// text in angle brackets, the part of a 割り注 note on the display line in
// parentheses with "/" before its second sub-line; a run set further along
// the same display line follows a "~"; "*N" ends a display line of N feeds.
std::string Describe(const TLineLayout& li)
{
    std::string out;
    for (int l = 0; l < li.lineCount; ++l) {
        const int first = li.lineStarts[l];
        const int end = l + 1 < li.lineCount ? li.lineStarts[l + 1] : li.cellCount;
        const int split = li.places ? li.places[l].split : -1;
        if (l)
            out += '|';
        auto run = [&](int start, int from, int to) {
            std::u16string text;
            const TCell* cells = li.cells;
            auto inNote = [&](int k) {
                return k >= from && k < to && !(cells[k].attr & ATTR_RUBY) &&
                       unit_style::Inset(cells[k].style) == unit_style::kWarichu;
            };
            auto goesOn = [&](int k) { // cell k belongs to the piece before it
                return k < to && (cells[k].attr & ATTR_COMBINED) && cells[k].advance == 0;
            };
            for (int k = from; k < to; ++k) {
                const TCell& c = cells[k];
                const bool turned = c.attr & ATTR_TURNED;
                if (turned && (k == from || !(cells[k - 1].attr & ATTR_TURNED)))
                    text += u'<';
                if ((c.attr & ATTR_COMBINED) && !goesOn(k))
                    text += u'{';
                if (inNote(k) && (!inNote(k - 1) || (c.style & unit_style::kRunStart)))
                    text += u'(';
                if (inNote(k) && (c.attr & ATTR_SUBLINE) &&
                    (k == from || !(cells[k - 1].attr & ATTR_SUBLINE)))
                    text += u'/';
                if (c.attr & ATTR_RUBY)
                    text += u'[';
                text += static_cast<char16_t>(c.code);
                if (c.attr & ATTR_RUBY)
                    text += u']';
                if (inNote(k) && (!inNote(k + 1) || (cells[k + 1].style & unit_style::kRunStart)))
                    text += u')';
                if ((c.attr & ATTR_COMBINED) && !goesOn(k + 1))
                    text += u'}';
                if (turned && (k + 1 == to || !(cells[k + 1].attr & ATTR_TURNED)))
                    text += u'>';
            }
            out += std::to_string(start) + ':' + Utf16ToUtf8(text) + ':' +
                   std::to_string(start + Extent(li, from, to));
        };
        if (split > first && split < end) {
            run(li.StartOf(l), first, split);
            out += '~';
            run(li.places[l].splitStart, split, end);
        } else {
            run(li.StartOf(l), first, end);
        }
        if (li.FeedsOf(l) != 1)
            out += '*' + std::to_string(li.FeedsOf(l));
    }
    return out;
}

// One golden case of tests/data/layout/blocks.txt.
struct BlockCase {
    int lineNumber = 0;
    std::string text;
    int lw = 0;
    bool justify = false;
    bool vertical = false;
    bool rotate = false;
    bool autoTcy = false;
    std::string lines;
};

void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << "blocks.txt:" << c.lineNumber << " " << c.text << " @" << c.lw;
}

std::vector<BlockCase> ReadBlockCases()
{
    std::vector<BlockCase> cases;
    for (const GoldenRow& row : ReadGoldenRows("blocks.txt")) {
        BlockCase c;
        c.lineNumber = row.lineNumber;
        c.text = row.text;
        c.lines = row.expected;
        for (const std::string& word : row.options) {
            if (word.rfind("lw=", 0) == 0)
                c.lw = std::stoi(word.substr(3));
            else if (word == "justify")
                c.justify = true;
            else if (word == "vertical")
                c.vertical = true;
            else if (word == "rotate")
                c.rotate = true;
            else if (word == "autotcy")
                c.autoTcy = true;
            else
                ADD_FAILURE() << "blocks.txt:" << row.lineNumber << ": unknown option " << word;
        }
        cases.push_back(c);
    }
    return cases;
}

class BlockLayout : public testing::TestWithParam<BlockCase> {};

TEST_P(BlockLayout, DisplayLinesStandWhereTheBlockSays)
{
    const BlockCase& c = GetParam();
    TTestMetrics metrics(c.vertical);
    TLayoutEngine engine(metrics);
    engine.Configure({.vertical = c.vertical,
                      .justify = c.justify,
                      .rotateLatin = c.rotate,
                      .autoTateChuYoko = c.autoTcy});
    const TDocumentLines doc = LoadNotated(c.text);
    ASSERT_FALSE(doc.empty());
    TLineLayout li;
    engine.LayOutLine(c.lw, doc.back(), li, false);
    EXPECT_EQ(Describe(li), c.lines);

    // Every display line stays on the line, and the places cost memory only
    // when some display line needs one.
    int feeds = 0;
    bool placed = false;
    for (int l = 0; l < li.lineCount; ++l) {
        const int end = l + 1 < li.lineCount ? li.lineStarts[l + 1] : li.cellCount;
        EXPECT_GE(li.StartOf(l), 0);
        EXPECT_LE(li.StartOf(l) + Extent(li, li.lineStarts[l], end), c.lw) << "line " << l;
        feeds += li.FeedsOf(l);
        placed = placed || li.StartOf(l) != 0 || li.FeedsOf(l) != 1 ||
                 (li.places && li.places[l].split >= 0);
    }
    EXPECT_EQ(li.feedCount, feeds);
    EXPECT_EQ(li.places != nullptr, placed);
}

INSTANTIATE_TEST_SUITE_P(Golden, BlockLayout, testing::ValuesIn(ReadBlockCases()));

// Display lines advance, stay on the line when their text fits it, and count
// their feeds.
void ExpectConsistent(const TLineLayout& li, int lw)
{
    ASSERT_LE(li.lineCount, li.cellCount + 1);
    int feeds = 0;
    for (int l = 0; l < li.lineCount; ++l) {
        const int end = l + 1 < li.lineCount ? li.lineStarts[l + 1] : li.cellCount;
        if (l) {
            ASSERT_GT(li.lineStarts[l], li.lineStarts[l - 1]);
        }
        const int extent = Extent(li, li.lineStarts[l], end);
        ASSERT_GE(li.StartOf(l), 0);
        if (extent <= lw) {
            ASSERT_LE(li.StartOf(l) + extent, lw) << "line " << l;
        }
        feeds += li.FeedsOf(l);
    }
    ASSERT_EQ(li.feedCount, feeds);
}

TEST(BlockLayoutNarrow, DisplayLinesNeverLoopOrLeaveTheLine)
{
    const char* texts[] = {
        "［＃ここから２字下げ、折り返して２８字下げ］\\nあいうえ。か abc def 漢字《かんじ》",
        "［＃ここから３字詰め］\\n［＃ここから罫囲み］\\nあいうえおか",
        "日付［＃地から２０字上げ］署名しる《しる》す",
        "［＃地から２字上げ］ああ　　　　　　いい",
        "［＃大見出し］見出し漢字《かんじ》［＃大見出し終わり］です",
    };
    for (const char* text : texts) {
        const TDocumentLines doc = LoadNotated(text);
        for (const bool vertical : {false, true}) {
            for (const int lw : {0, 1, 16, 40, 100, 300}) {
                SCOPED_TRACE(testing::Message() << text << " at " << lw << " " << vertical);
                TTestMetrics metrics(vertical);
                TLayoutEngine engine(metrics);
                engine.Configure({.vertical = vertical});
                TLineLayout li;
                engine.LayOutLine(lw, doc.back(), li, false);
                ExpectConsistent(li, lw);
            }
        }
    }
}

TEST(BlockLayoutCorpus, RealTextsInTheFullNotationLayOutConsistently)
{
    const std::filesystem::path dir = ORVEL_CORPUS_DIR;
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "corpus not present";
    TCharClasses classes;
    for (const char* name : {"ainu_shinyoshu.txt", "haru_to_shura.txt", "hida_kaidan.txt"}) {
        TLoadedDocument doc;
        if (!LoadDocumentInMode((dir / name).string(), classes, TNotationMode::Full, doc))
            continue;
        for (const bool vertical : {false, true}) {
            TTestMetrics metrics(vertical);
            TLayoutEngine engine(metrics);
            engine.Configure({.vertical = vertical});
            for (const int lw : {40, 333}) {
                SCOPED_TRACE(testing::Message() << name << " at " << lw << " " << vertical);
                int placed = 0;
                for (const TLogicalLineInfo& line : doc.lines) {
                    TLineLayout li;
                    engine.LayOutLine(lw, line, li, false);
                    ExpectConsistent(li, lw);
                    placed += li.places != nullptr;
                }
                EXPECT_GT(placed, 0);
            }
        }
    }
}

// The pieces set as one stay whole: no display line starts inside a 縦中横
// run, and every part of a 割り注 note has its first half (rounded up) on
// the first sub-line. Counts the runs and the note parts' second-line cells.
void ExpectPiecesWhole(const TLineLayout& li, int& runs, int& second)
{
    for (int l = 0; l < li.lineCount; ++l) {
        const int first = li.lineStarts[l];
        const int end = l + 1 < li.lineCount ? li.lineStarts[l + 1] : li.cellCount;
        int chars = 0;
        int seconds = 0;
        for (int k = first; k <= end; ++k) {
            const TCell* c = k < end ? &li.cells[k] : nullptr;
            if (c && (c->attr & ATTR_COMBINED) && c->advance == 0 && !(c->attr & ATTR_PAIR_TAIL)) {
                ASSERT_GT(k, first) << "a display line starts inside a run, line " << l;
            } else if (c && (c->attr & ATTR_COMBINED)) {
                ++runs;
            }
            const bool note =
                c && !(c->attr & ATTR_RUBY) && unit_style::Inset(c->style) == unit_style::kWarichu;
            if (chars && (!note || (c->style & unit_style::kRunStart))) {
                ASSERT_EQ(chars - seconds, (chars + 1) / 2) << "display line " << l;
                chars = seconds = 0;
            }
            if (!note || (c->attr & ATTR_PAIR_TAIL))
                continue;
            ++chars;
            if (c->attr & ATTR_SUBLINE) {
                ++seconds;
                ++second;
            }
        }
    }
}

// (Display lines ending in an ideographic space can stand past the line end
// once justified, in every mode, so where they stand is not checked here.)
TEST(BlockLayoutCorpus, RealTextsWithTheInlineFormsKeepTheirPiecesWhole)
{
    const std::filesystem::path dir = ORVEL_CORPUS_DIR;
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "corpus not present";
    TCharClasses classes;
    int runs = 0;
    int second = 0;
    int turned = 0;
    for (const char* name :
         {"hokuetsu_seppu2.txt", "shina_kodo.txt", "dogra_magra.txt", "gendai_tetsugaku.txt"}) {
        TLoadedDocument doc;
        if (!LoadDocumentInMode((dir / name).string(), classes, TNotationMode::Full, doc))
            continue;
        for (const bool vertical : {false, true}) {
            TTestMetrics metrics(vertical);
            metrics.SetDocumentStyles(doc.lines.styleSummary, false);
            TLayoutEngine engine(metrics);
            engine.Configure({.vertical = vertical, .rotateLatin = true, .autoTateChuYoko = true});
            for (const int lw : {100, 500}) {
                SCOPED_TRACE(testing::Message() << name << " at " << lw << " " << vertical);
                for (const TLogicalLineInfo& line : doc.lines) {
                    TLineLayout li;
                    engine.LayOutLine(lw, line, li, false);
                    int feeds = 0;
                    for (int l = 0; l < li.lineCount; ++l) {
                        if (l) {
                            ASSERT_GT(li.lineStarts[l], li.lineStarts[l - 1]);
                        }
                        feeds += li.FeedsOf(l);
                    }
                    ASSERT_EQ(li.feedCount, feeds);
                    ExpectPiecesWhole(li, runs, second);
                    for (int k = 0; k < li.cellCount; ++k)
                        turned += (li.cells[k].attr & ATTR_TURNED) != 0;
                    if (testing::Test::HasFatalFailure())
                        return;
                }
            }
        }
    }
    EXPECT_GT(runs, 0);
    EXPECT_GT(second, 0);
    EXPECT_GT(turned, 0);
}

TEST(BlockCases, TheFileIsThere)
{
    EXPECT_FALSE(ReadBlockCases().empty()) << ORVEL_TEST_DATA_DIR "/layout/blocks.txt";
}

} // namespace
