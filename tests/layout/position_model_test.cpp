/*
 * Checks how character offsets turn into display positions and back, and how the model steps
 * through a document by display lines. Load numbers the offsets of the lines and hands the
 * document to the model; Inc, Dec and At then fold each answer into a pair of line index and
 * display line. The tests with text set the page area first, since its line length decides where
 * lines break.
 */
#include "layout/position_model.h"

#include <gtest/gtest.h>

#include "document/document_loader.h"
#include "layout/test_metrics.h"
#include "platform/utf.h"

#include "../support/layout_options.h"

namespace {

// Lines of あ (17 px each) on a line length of 34: two per display line.
class Positions : public testing::Test {
protected:
    // Each line starts at the offset where the one before it ended, because Append returns how
    // many offsets it took. An empty line takes one and a 《》 line none, so after six あ, an empty
    // line and 《》 the next line starts at 7.
    void Load(std::initializer_list<const char*> lines)
    {
        TCharClasses classes;
        TLineLoader loader(classes);
        doc_ = TDocumentLines();
        std::int32_t pos = 0;
        for (const char* line : lines)
            pos += loader.Append(Utf8ToUtf16(line), pos, doc_);
        model_.SetDocument(&doc_);
    }
    std::pair<int, int> Inc(int idx, int line, int n)
    {
        // Starts at an index no line has, so a call that leaves its output unwritten shows as -1
        // in the pair.
        std::int32_t r = -1;
        int l = model_.DisplayLinesForward(idx, line, n, r);
        return {r, l};
    }
    std::pair<int, int> Dec(int idx, int line, int n)
    {
        std::int32_t r = -1;
        int l = model_.DisplayLinesBack(idx, line, n, r);
        return {r, l};
    }
    std::pair<int, int> At(int charpos)
    {
        std::int32_t idx = -1;
        int line = model_.GetLineOffset(charpos, idx);
        return {idx, line};
    }

    // The order matters: engine_ is built on metrics_ and model_ on engine_, and members are
    // initialised in the order they are declared.
    TTestMetrics metrics_;
    TLayoutEngine engine_{metrics_};
    TPositionModel model_{engine_};
    TDocumentLines doc_;
};

TEST_F(Positions, StepsByDisplayLinesStopAtTheEnds)
{
    SetPageArea(engine_, 34, 100);
    Load({"ああああああ", "ああああ"}); // 3 and 2 display lines
    using P = std::pair<int, int>;
    EXPECT_EQ(Inc(0, 1, 1), P(0, 2));
    EXPECT_EQ(Inc(0, 1, 2), P(1, 0));
    EXPECT_EQ(Inc(0, 1, 10), P(1, 1));
    EXPECT_EQ(Dec(1, 0, 1), P(0, 2));
    EXPECT_EQ(Dec(1, 0, 3), P(0, 0));
    EXPECT_EQ(Dec(1, 0, 10), P(0, 0));
    // Starting from the last of five display lines, up to four steps back stay inside the
    // document, so the same count forward must return there. A fifth step would stop at the top
    // and break the round trip.
    for (int n = 0; n <= 4; ++n) {
        P back = Dec(1, 1, n);
        EXPECT_EQ(Inc(back.first, back.second, n), P(1, 1)) << n;
    }
}

TEST_F(Positions, OffsetsAndDisplayPositionsConvert)
{
    SetPageArea(engine_, 34, 100);
    Load({"ああああああ", "", "《》", "ああああ"});
    using P = std::pair<int, int>;
    EXPECT_EQ(model_.GetCharOffset(0, 1), 2);
    EXPECT_EQ(model_.GetCharOffset(0, 99), 4); // the last display line
    EXPECT_EQ(model_.GetCharOffset(1, 0), 6);  // an empty line's Position
    EXPECT_EQ(model_.GetCharOffset(4, 0), -1); // no such line
    EXPECT_EQ(At(3), P(0, 1));                 // mid display line
    EXPECT_EQ(model_.GetCharOffset(0, At(3).second), 2);
    EXPECT_EQ(At(6), P(1, 0));
    EXPECT_EQ(At(7), P(3, 0)); // the 《》 line holds no offset
    EXPECT_EQ(At(10), P(3, 1));
    EXPECT_EQ(At(11), P(3, 1)); // FileAllChars: the last display line
    EXPECT_EQ(At(1000), P(3, 1));
}

TEST_F(Positions, AnswersMatchAWalkFromTheTop)
{
    SetPageArea(engine_, 34, 100);
    Load({"", "ああああ", "《》", "", "ああ", "《》", "《》", "あああああ", ""});
    // The document holds offsets 0 to 13, so the range runs past both ends. Two 《》 lines and the
    // line after them all have Position 8, but only the last of the three holds that offset.
    for (int charpos = -2; charpos < 20; ++charpos) {
        // The walk: the first line whose offsets hold charpos, else the last.
        int expected = static_cast<int>(doc_.size()) - 1;
        for (std::size_t i = 0; i < doc_.size(); ++i) {
            if (doc_[i].Position <= charpos && charpos < doc_[i].Position + doc_[i].linesize) {
                expected = static_cast<int>(i);
                break;
            }
        }
        EXPECT_EQ(At(charpos).first, expected) << charpos;
    }
}

TEST_F(Positions, ChangedLineLengthLaysLinesOutAgain)
{
    SetPageArea(engine_, 34, 100);
    Load({"ああああああ"});
    EXPECT_EQ(At(5).second, 2);
    SetPageArea(engine_, 68, 100);
    // Four あ now fit on a display line, so offset 5 moves from the third to the second without a
    // new Load.
    EXPECT_EQ(At(5).second, 1);
    EXPECT_EQ(model_.Layouts()[0].drawWidth, 68);
}

TEST_F(Positions, PageStartsAtAnOffsetALineOrTheTop)
{
    SetPageArea(engine_, 34, 100);
    Load({"ああああああ", "", "ああああ"});
    model_.SetPageStartAtOffset(3);
    EXPECT_EQ(model_.PageStartLine(), 0);
    EXPECT_EQ(model_.PageStartDisplayLine(), 1);
    EXPECT_EQ(model_.PageStartOffset(), 3) << "the offset itself is kept";
    model_.SetPageStartAtLine(2, 1);
    EXPECT_EQ(model_.PageStartOffset(), 9) << "the display line's first offset";
    model_.SetPageStartAtOffset(1000);
    EXPECT_EQ(model_.PageStartLine(), 2);
    EXPECT_EQ(model_.PageStartDisplayLine(), 1);
    EXPECT_EQ(model_.PageStartOffset(), 1000);
    model_.SetPageStartAtTop();
    EXPECT_EQ(model_.PageStartLine(), 0);
    EXPECT_EQ(model_.PageStartDisplayLine(), 0);
    EXPECT_EQ(model_.PageStartOffset(), 0);
    Load({});
    model_.SetPageStartAtLine(0, 0);
    EXPECT_EQ(model_.PageStartOffset(), 0) << "no offset in an empty document";
}

TEST_F(Positions, WithoutADocumentNothingIsAnswered)
{
    // Neither 0 nor -1, so the check below shows that idx is written even without a document.
    std::int32_t idx = 7;
    EXPECT_EQ(model_.GetLineOffset(5, idx), 0);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(model_.GetCharOffset(0, 0), -1);
    Load({});
    EXPECT_EQ(model_.GetLineOffset(5, idx), 0);
    EXPECT_EQ(model_.GetCharOffset(0, 0), -1);
}

} // namespace
