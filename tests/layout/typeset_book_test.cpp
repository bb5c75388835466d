// The typeset test book: lines of the full notation set as the full notation
// sets them, compared cell by cell with tests/data/layout/typeset.txt. Each
// case checks a rule a typesetter keeps (line starts and ends, inseparable
// units, justification, push-in before stretch, punctuation spacing, ruby
// overhang, Latin and 縦中横 in vertical writing), in both directions.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "document/document_loader.h"
#include "layout/layout_engine.h"
#include "layout/test_metrics.h"
#include "notation/notation_line.h"
#include "platform/utf.h"

#include "../support/golden_rows.h"

namespace {

struct BookCase {
    int lineNumber = 0;
    std::string text;
    TLayoutConfig config;
    int lw = 0;
    std::string cells;
};

void PrintTo(const BookCase& c, std::ostream* os)
{
    *os << "typeset.txt:" << c.lineNumber << " " << c.text << " @" << c.lw;
}

std::vector<BookCase> ReadBookCases()
{
    std::vector<BookCase> cases;
    for (const GoldenRow& row : ReadGoldenRows("typeset.txt")) {
        BookCase c;
        c.lineNumber = row.lineNumber;
        c.config.typeset = true;
        c.config.justify = false;
        c.config.autoTateChuYoko = true;
        c.text = row.text;
        c.cells = row.expected;
        for (const std::string& word : row.options) {
            if (word.rfind("lw=", 0) == 0)
                c.lw = std::stoi(word.substr(3));
            else if (word == "vertical")
                c.config.vertical = true;
            else if (word == "justify")
                c.config.justify = true;
            else if (word == "no-hang")
                c.config.hangPunctuation = false;
            else if (word == "latin=turned")
                c.config.latinOrientation = TLatinOrientation::Turned;
            else if (word == "latin=upright")
                c.config.latinOrientation = TLatinOrientation::Upright;
            else
                ADD_FAILURE() << "typeset.txt:" << row.lineNumber << ": unknown option " << word;
        }
        cases.push_back(c);
    }
    return cases;
}

// The cells as words: "C:A" a character and its advance, "C:L+A" a base with
// a lead, "[C]" a ruby character and "[C@O]" the first of its string with
// its start on the line; a trailing ^ turned, = part of a 縦中横 run, _ on a
// 割り注 note's second sub-line, * with an emphasis mark; "|" between display
// lines.
std::string Describe(const TLineLayout& li)
{
    std::string out;
    int line = 1;
    for (int k = 0; k < li.cellCount; ++k) {
        const TCell& c = li.cells[k];
        if (c.attr & ATTR_PAIR_TAIL)
            continue;
        if (line < li.lineCount && li.lineStarts[line] == k) {
            out += " |";
            ++line;
        }
        std::u16string ch(1, static_cast<char16_t>(c.code));
        if ((c.attr & ATTR_PAIR_HEAD) && k + 1 < li.cellCount)
            ch += static_cast<char16_t>(li.cells[k + 1].code);
        std::string word = Utf16ToUtf8(ch);
        if (c.attr & ATTR_RUBY) {
            word = "[" + word + ((c.attr & ATTR_OFS) ? "@" + std::to_string(c.offset) : "") + "]";
        } else {
            word += ":";
            if ((c.attr & ATTR_RUBY_BASE) && (c.attr & ATTR_OFS))
                word += std::to_string(c.offset) + "+";
            word += std::to_string(c.advance);
        }
        if (c.attr & ATTR_TURNED)
            word += "^";
        if (c.attr & ATTR_COMBINED)
            word += "=";
        if (c.attr & ATTR_SUBLINE)
            word += "_";
        if (unit_style::Mark(c.style) != TEmphasisMark::None)
            word += "*";
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

class TypesetBook : public testing::TestWithParam<BookCase> {
protected:
    TTestMetrics metrics_;
    TLayoutEngine engine_{metrics_};
    TDocumentLines doc_;
    TLineLayout layout_;
};

TEST_P(TypesetBook, Cells)
{
    const BookCase& c = GetParam();
    static const TCharClasses classes;
    TNotationLineBuilder builder(SharedUnitClasses(classes));
    TLineText text;
    TLogicalLineInfo info;
    info.block = builder.Build(Utf8ToUtf16(c.text), TLinePart::Body, text);
    info.atoms = doc_.Store(text);
    info.linesize = static_cast<std::int32_t>(text.text.size());
    metrics_.SetVertical(c.config.vertical);
    engine_.Configure(c.config);
    engine_.LayOutLine(c.lw, info, layout_, false);
    EXPECT_EQ(Describe(layout_), c.cells);
}

INSTANTIATE_TEST_SUITE_P(Golden, TypesetBook, testing::ValuesIn(ReadBookCases()));

TEST(TypesetBookCases, TheFileIsThere)
{
    EXPECT_FALSE(ReadBookCases().empty()) << ORVEL_TEST_DATA_DIR "/layout/typeset.txt";
}

} // namespace
