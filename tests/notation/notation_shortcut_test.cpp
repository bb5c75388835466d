// Lines of text and ruby alone take a shorter way through the line builder:
// it must build exactly what the general way builds, field by field, for
// every line of the real texts and for lines chosen to sit on its edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/char_classes.h"
#include "document/line_reader.h"
#include "notation/notation_line.h"
#include "notation/notation_loader.h"
#include "notation_test_util.h"
#include "platform/byte_stream.h"

#include "../support/document_writer.h"

namespace {

// Runs the same lines through two line builders, one with its shortcut switched off, and compares
// what they give as text. DescribeBuild turns the returned block, the filled line text and the
// builder's own state into one string, with Entries writing out the atom and ruby lists, and
// CountDifferences compares those strings line by line. Both builders live through a whole list of
// lines, so the order of the lines matters and a slip in carried state can show up in a later
// line. One test feeds in the corpus texts, the other a hand-made list in which the part of each
// line is given.
std::string Entries(const TTextList& list)
{
    std::string out;
    for (const TTextEntry& e : list)
        out += " (" + std::to_string(e.start) + "," + std::to_string(e.length) + "," +
               std::to_string(e.info.index) + "," + std::to_string(e.info.stridx) + ")";
    return out;
}

// Everything one Build gives and leaves behind, as text.
std::string DescribeBuild(const TNotationLineBuilder& builder, const TLineBlock& b,
                          const TLineText& t)
{
    // The string has to be made before the builder's next Build: the pictures, headings and
    // carried state below are read from the builder, not from the block or the line text.
    std::string out =
        "block " + std::to_string(static_cast<int>(b.part)) + std::to_string(b.annotationsOnly) +
        " " + std::to_string(b.indentFirst) + "/" + std::to_string(b.indentRest) + " " +
        std::to_string(b.endAlign) + "@" + std::to_string(b.endAlignFrom) + " " +
        std::to_string(b.lineLimit) + " h" + std::to_string(b.heading) + std::to_string(b.boxed) +
        std::to_string(b.pageCentre) + std::to_string(static_cast<int>(b.breakBefore));
    out += "\ntext " + U8(t.text) + "\nattr";
    for (const std::uint8_t a : t.attr)
        out += " " + std::to_string(a);
    out += "\nstyle";
    for (const TUnitStyle s : t.style)
        out += " " + std::to_string(s);
    out += "\nStr" + Entries(t.Str) + "\nRuby" + Entries(t.Ruby) + "\npictures";
    for (const TPictureCell& p : t.pictures)
        out += " " + std::to_string(p.unit) + ":" + std::to_string(p.width) + "x" +
               std::to_string(p.height) + std::to_string(p.figure);
    for (const auto& n : builder.LinePictures())
        out += " " + n.file + "=" + U8(n.description);
    out += "\nheadings " + std::to_string(builder.HeadingGoesOn());
    for (const THeading& h : builder.LineHeadings())
        out += " " + std::to_string(h.level) + ":" + U8(h.text) + "@" + std::to_string(h.line) +
               "," + std::to_string(h.offset);
    // The state the next line starts from. Comparing it here pins a missed update to the line that
    // caused it, even when that line's own text came out right.
    const TBlockState& s = builder.CarriedState();
    out += "\ncarried " + std::to_string(s.style) + " " + std::to_string(s.indent) +
           std::to_string(s.indentFirst) + "/" + std::to_string(s.indentRest) + " " +
           std::to_string(s.endAlign) + " " + std::to_string(s.lineLimit) + " " +
           std::to_string(s.box) + " " + std::to_string(s.heading) +
           std::to_string(s.headingGoesOn) + std::to_string(s.pageCentre) +
           std::to_string(static_cast<int>(s.pendingBreak)) + std::to_string(s.noteLeft);
    return out;
}

// Builds the lines in order with the shortcut and without it; every line
// must come out the same. Returns the lines that differ.
int CountDifferences(const std::vector<std::u16string>& lines, const std::vector<TLinePart>& parts,
                     const std::string& name)
{
    // Static, so one table serves all calls and outlives the builders made from it.
    static const TCharClasses classes;
    TNotationLineBuilder quick(SharedUnitClasses(classes));
    TNotationLineBuilder general(SharedUnitClasses(classes));
    general.SetShortcut(false);
    // Both outputs are reused from line to line without being cleared here, so anything a Build
    // leaves over from a longer line before it shows up as a difference.
    TLineText quickOut, generalOut;
    int differences = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The parts are indexed alongside the lines without a check: the caller must give one part
        // for each line.
        const TLineBlock qb = quick.Build(lines[i], parts[i], quickOut);
        const TLineBlock gb = general.Build(lines[i], parts[i], generalOut);
        const std::string q = DescribeBuild(quick, qb, quickOut);
        const std::string g = DescribeBuild(general, gb, generalOut);
        // The count goes up for each differing line, but just the first five are printed. With
        // eight differing lines the log shows five and the function returns 8.
        if (q != g && ++differences <= 5)
            ADD_FAILURE() << name << " line " << i << ": " << U8(lines[i]) << "\nshortcut:\n"
                          << q << "\ngeneral:\n"
                          << g;
    }
    return differences;
}

// Splits the file with the line reader, so the builders get lines as UTF-16 without going through
// the document loader. A file that cannot be opened gives no lines.
std::vector<std::u16string> FileLines(const std::filesystem::path& path)
{
    std::unique_ptr<TFileStream> stream = TFileStream::Open(path.string());
    if (!stream)
        return {};
    TLineReader reader;
    reader.InitReadStream(*stream);
    std::uint32_t crc = 0;
    return reader.ReadAllLines(*stream, crc);
}

TEST(NotationShortcut, BuildsEveryCorpusLineAsTheGeneralWay)
{
    const std::vector<std::filesystem::path> files = CorpusTexts();
    if (files.empty())
        GTEST_SKIP() << "corpus not present";
    for (const auto& path : files) {
        const std::vector<std::u16string> lines = FileLines(path);
        // Each file gets a fresh pair of builders, so a block left open at the end of one text
        // does not reach the next.
        EXPECT_EQ(CountDifferences(lines, FindLineParts(lines), path.filename().string()), 0);
    }
}

// Lines in file order, so blocks opened by one carry to the lines after.
struct TLineCase {
    const char* line;
    // Most cases are body text and leave this out; the symbol key and footer lines name their
    // part.
    TLinePart part = TLinePart::Body;
};

TEST(NotationShortcut, BuildsEdgeLinesAsTheGeneralWay)
{
    // The parts are set by hand here, not found by FindLineParts, so a line can be placed in the
    // key or footer whatever stands around it.
    const TLinePart key = TLinePart::SymbolKey;
    const TLinePart footer = TLinePart::Footer;
    const std::vector<TLineCase> cases = {
        {"-------------------------------------------------------", key},
        {"《》：ルビ　（例）漢字《かんじ》", key},
        {"｜：ルビの付く文字列の始まり　（例）｜青空《あおぞら》", key},
        {"-------------------------------------------------------", key},
        // Ruby of every form.
        {"漢字《かんじ》と平仮名"},
        {"｜青空《あおぞら》の下"},
        {"ひらがな《ひ》のあと"},
        {"カタカナ《か》とｶﾀｶﾅ《か》"},
        {"ABC《えー》とabc def《でふ》"},
        {"１２３《いちにさん》と123《いちにさん》"},
        {"Ελλάδα《ぎりしゃ》とРоссия《ろしあ》"},
        {"。《まる》と、「かぎ」《かぎ》"},
        {"《はじめ》にルビ"},
        {"空《》の括弧と《閉じない"},
        {"｜だけ｜二つ｜目《め》"},
        {"｜｜棒《ぼう》"},
        {"ルビ《る《び》》の入れ子"},
        {"ルビ《る｜び》の中の棒"},
        {"人々《ひとびと》と三ヶ月《さんかげつ》と〆《しめ》"},
        {"𠮷野《よしの》と｜𠮷《よし》"},
        {"café《かふぇ》とÆrø《えーろー》とłódź《うっじ》"},
        {"　字下げ《じさげ》　 "},
        {"※印《しるし》と〕と＼と″"},
        {"漢字《かんじ》漢字《かんじ》漢字《かんじ》"},
        {"半角ｶﾅ《かな》とabcの混在ｶﾅabc《まぜ》"},
        {""},
        {"　"},
        // Inside open blocks.
        {"［＃ここから太字］"},
        {"太字の中の漢字《かんじ》"},
        {"［＃ここで太字終わり］"},
        {"［＃ここから２字下げ、折り返して３字下げ］"},
        {"字下げの中の｜青空《あおぞら》"},
        {"［＃ここで字下げ終わり］"},
        {"［＃ここから地付き］"},
        {"地付きの漢字《かんじ》"},
        {"［＃ここで地付き終わり］"},
        {"［＃ここから罫囲み］"},
        {"囲みの中の漢字《かんじ》"},
        {"［＃ここで罫囲み終わり］"},
        {"［＃ここから横組み］"},
        {"横組みのabc《えーびーしー》"},
        {"［＃ここで横組み終わり］"},
        {"［＃ここから１段階小さな文字］"},
        {"小さな漢字《かんじ》"},
        {"［＃ここで小さな文字終わり］"},
        {"［＃ここから大見出し］"},
        {"見出し《みだし》の一行目"},
        {"二行目の漢字《かんじ》"},
        {""},
        {"［＃ここで大見出し終わり］"},
        {"見出し《みだし》の後"},
        {"［＃改ページ］"},
        {"改ページ後の漢字《かんじ》"},
        {"［＃ページの左右中央］"},
        {"中央の漢字《かんじ》"},
        {"［＃改丁］"},
        {""},
        {"空行の後"},
        // Other notation on a line of ruby: the general way for both.
        {"漢字《かんじ》［＃「漢字」に傍点］"},
        {"※［＃「木＋世」、第3水準1-85-56］《えい》"},
        {"ゆら／＼《ゆらゆら》"},
        {"〔cafe'〕《かふぇ》"},
        {"［＃ここから太字］"},
        {"底本：「青空《あおぞら》文庫」", footer},
        {"｜入力《にゅうりょく》：誰か", footer},
        {"太字の後の漢字《かんじ》", footer},
    };
    std::vector<std::u16string> lines;
    std::vector<TLinePart> parts;
    for (const TLineCase& c : cases) {
        lines.push_back(U16(c.line));
        parts.push_back(c.part);
    }
    // Lone surrogates: one unit each, like any other character.
    const char16_t high = 0xD842, low = 0xDFB7;
    // These lines are put together in UTF-16 because valid UTF-8, which the cases above are
    // written in, cannot hold half a pair. Side by side the two halves would be one character,
    // U+20BB7.
    for (const std::u16string& line :
         {high + std::u16string(u"孤立《こりつ》"), u"孤" + std::u16string(1, high) + u"《こ》",
          std::u16string(1, low) + u"《ろう》" + high,
          u"｜" + std::u16string(1, high) + u"《は》"}) {
        // Index 10 falls after the four key lines and the first six ruby lines, before any block
        // is opened. Each insertion pushes the earlier ones back, so the four end up in reverse
        // order. Lines and parts are inserted at the same index to keep them in step.
        lines.insert(lines.begin() + 10, line);
        parts.insert(parts.begin() + 10, TLinePart::Body);
    }
    EXPECT_EQ(CountDifferences(lines, parts, "edge lines"), 0);
}

} // namespace
