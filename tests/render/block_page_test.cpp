// Pages of lines with block attributes: indents and end alignment move the
// text along the line, heading type is larger over the feeds it takes, and a
// boxed run is ruled.
#include "render/page_renderer.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <climits>
#include <initializer_list>
#include <vector>

#include "notation/notation_loader.h"
#include "platform/utf.h"

#include "../support/layout_options.h"
#include "../support/qt_application.h"

namespace {

bool IsInk(QRgb pixel)
{
    return qGray(pixel) < 160;
}

// Ink of a page in layout terms: along the display lines and across them.
struct Span {
    int from = INT_MAX;
    int to = INT_MIN; // inclusive
    bool Empty() const { return to < from; }
    int Size() const { return Empty() ? 0 : to - from + 1; }
};

class BlockPage : public testing::Test {
protected:
    // The lines in the full notation on a 16-point page (IPAMincho, ruby at
    // half size) of 400 x 400 pixels, drawn from display line `line` of
    // logical line idx.
    void Draw(std::initializer_list<const char*> lines, bool vertical, int idx = 0, int line = 0)
    {
        view_.size = 16;
        fonts_.Configure(view_, false);
        SetLayoutOption(engine_, &TLayoutConfig::vertical, vertical);
        fonts_.Configure(view_, vertical);
        SetPageArea(engine_, 400, 400);
        renderer_.RebuildBitmap(400, 400);
        std::vector<std::u16string> text;
        for (const char* l : lines)
            text.push_back(Utf8ToUtf16(l));
        doc_ = TDocumentLines();
        TCharClasses classes;
        AppendNotatedLines(text, classes, doc_);
        fonts_.SetDocumentStyles(doc_.styleSummary, false);
        position_.SetDocument(&doc_);
        position_.SetPageStartAtLine(idx, line);
        renderer_.DrawPage(idx, line);
    }
    bool Ink(int along, int across) const
    {
        const QImage& page = renderer_.Image();
        const int x = engine_.Config().vertical ? engine_.Config().pageWidth - 1 - across : along;
        const int y = engine_.Config().vertical ? along : across;
        return page.rect().contains(x, y) && IsInk(page.pixel(x, y));
    }
    // The ink across [from, to) and along [0, Length()): its extent along
    // the lines and across them.
    std::pair<Span, Span> InkIn(int from, int to) const
    {
        Span along, across;
        for (int d = from; d < to; ++d) {
            for (int a = 0; a < Length(); ++a) {
                if (!Ink(a, d))
                    continue;
                along.from = std::min(along.from, a);
                along.to = std::max(along.to, a);
                across.from = std::min(across.from, d);
                across.to = std::max(across.to, d);
            }
        }
        return {along, across};
    }
    // Display line slot k (feeds from the top or right of the page).
    std::pair<Span, Span> InkOfFeeds(int k, int feeds = 1) const
    {
        return InkIn(k * Feed(), (k + feeds) * Feed());
    }
    int Length() const { return engine_.Config().LineLength(); }
    int Feed() const { return fonts_.GetFeedPixels(); }
    int Cell() const { return fonts_.CellPixels(); }

    struct App {
        App() { EnsureApplication(); }
    } app_;
    TFontSet fonts_{96};
    TLayoutEngine engine_{fonts_};
    TPositionModel position_{engine_};
    TViewSettings view_; // ＭＳ 明朝, ruby at half size
    TPageRenderer renderer_{fonts_, position_, view_};
    TDocumentLines doc_;
};

TEST_F(BlockPage, IndentsAndEndAlignmentMoveTheTextAlongTheLine)
{
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        Draw({"［＃３字下げ］漢", "［＃地付き］漢", "漢字［＃地から２字上げ］漢字"}, vertical);
        const int cell = Cell();
        ASSERT_GT(cell, 10);
        const Span indented = InkOfFeeds(0).first;
        EXPECT_GE(indented.from, 3 * cell);
        EXPECT_LT(indented.to, 4 * cell);
        const Span flush = InkOfFeeds(1).first;
        EXPECT_GE(flush.from, Length() - cell);
        EXPECT_LT(flush.to, Length());
        // The text at the head and the text two cells short of the end, on
        // one display line with nothing between them.
        const Span both = InkOfFeeds(2).first;
        EXPECT_LT(both.from, cell);
        EXPECT_GT(both.to, Length() - 3 * cell);
        EXPECT_LT(both.to, Length() - 2 * cell);
        int empty = 0;
        for (int a = 2 * cell; a < Length() - 4 * cell; ++a) {
            bool any = false;
            for (int d = 2 * Feed(); d < 3 * Feed() && !any; ++d)
                any = Ink(a, d);
            empty += !any;
        }
        EXPECT_EQ(empty, Length() - 6 * cell);
    }
}

TEST_F(BlockPage, HeadingTypeIsLargerAndTakesTheFeedsItNeeds)
{
    EXPECT_EQ(QFontInfo(fonts_.QtFont(FONT_HEADING1)).family(), QStringLiteral("IPAGothic"));
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        Draw({"［＃大見出し］漢《かん》［＃大見出し終わり］", "漢《かん》"}, vertical);
        ASSERT_EQ(position_.LayoutOf(0).FeedsOf(0), 2);
        EXPECT_EQ(fonts_.QtFont(FONT_HEADING1).pixelSize(),
                  (fonts_.QtFont(FONT_NORMAL).pixelSize() * 3 + 1) / 2);

        // Within the two feeds the heading takes: its ruby, then the glyph
        // on the far side.
        const int R = fonts_.GetRubyFeedPixels();
        const int baseFrom = 2 * Feed() - fonts_.GetBasePixels(1);
        const auto [hAlong, hAcross] = InkIn(baseFrom, 2 * Feed());
        const auto [rAlong, rAcross] = InkIn(baseFrom - R, baseFrom);
        EXPECT_TRUE(InkIn(0, baseFrom - R).first.Empty());
        // The body line after it, with its ruby, in the third feed.
        const int bodyFrom = 3 * Feed() - fonts_.BasePitch();
        const auto [bAlong, bAcross] = InkIn(bodyFrom, 3 * Feed());
        const auto [brAlong, brAcross] = InkIn(2 * Feed(), bodyFrom);
        ASSERT_FALSE(hAlong.Empty());
        ASSERT_FALSE(bAlong.Empty());
        // Half as large again (the gothic face fills a little more of it).
        for (const double ratio :
             {double(hAlong.Size()) / bAlong.Size(), double(hAcross.Size()) / bAcross.Size()}) {
            EXPECT_GT(ratio, 1.35);
            EXPECT_LT(ratio, 1.8);
        }
        // Ruby at its usual size, centred on its base either way.
        EXPECT_NEAR(rAlong.Size(), brAlong.Size(), 1);
        EXPECT_NEAR(rAcross.Size(), brAcross.Size(), 1);
        EXPECT_NEAR(rAlong.from + rAlong.to, hAlong.from + hAlong.to, 3);
    }
}

TEST_F(BlockPage, BoxedRunIsRuledAndRuledAgainWhereItGoesOnFromAnotherPage)
{
    // A rule of the box: a line of ink across or along the page that runs
    // the box's whole length.
    auto rules = [&](bool acrossLines) {
        int n = 0;
        const int outer = acrossLines ? Length() : 400;
        const int inner = acrossLines ? 400 : Length();
        for (int i = 0; i < outer; ++i) {
            int run = 0, best = 0;
            for (int j = 0; j < inner; ++j) {
                run = (acrossLines ? Ink(i, j) : Ink(j, i)) ? run + 1 : 0;
                best = std::max(best, run);
            }
            n += best >= 3 * Feed() / 2;
        }
        return n;
    };
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        const std::initializer_list<const char*> lines = {"前", "［＃ここから罫囲み］",     "あ",
                                                          "い", "［＃ここで罫囲み終わり］", "後"};
        Draw(lines, vertical);
        ASSERT_TRUE(doc_[2].block.boxed && doc_[3].block.boxed);
        ASSERT_FALSE(doc_[0].block.boxed || doc_[5].block.boxed);
        // The sides at the line head and end, the edges before あ and after い.
        EXPECT_EQ(rules(true), 2);
        EXPECT_EQ(rules(false), 2);

        // From い on, the box comes from the page before: it opens again with
        // an edge before い.
        Draw(lines, vertical, 3, 0);
        EXPECT_EQ(rules(false), 2);
        // A box longer than the page: the page foot closes it with an edge.
        Draw({"［＃ここから罫囲み］", "あ", "あ", "あ", "あ", "あ", "あ", "あ", "あ", "あ", "あ",
              "あ", "あ", "あ", "あ", "あ", "［＃ここで罫囲み終わり］"},
             vertical);
        EXPECT_EQ(rules(false), 2);
    }
}

TEST_F(BlockPage, SidewaysBlockIsSetAsHorizontalRowsInAVerticalPage)
{
    SetLayoutOption(engine_, &TLayoutConfig::typeset, true);
    Draw({"前", "［＃ここから横組み］", "あいうえお", "かきくけこ", "［＃ここで横組み終わり］",
          "後"},
         true);
    ASSERT_GT(position_.LayoutOf(2).rowMeasure, 0);
    // 前 stands in the first column; the two rows, one region, follow it:
    // each a line of five upright glyphs across the page, one below the
    // other down it, and 後 in the column after the region.
    const int regionFeeds = position_.LayoutOf(2).FeedsOf(0);
    ASSERT_GE(regionFeeds, 3);
    const auto [along, across] = InkOfFeeds(1, regionFeeds);
    EXPECT_GT(across.Size(), 4 * Cell()) << "a row runs across the page";
    EXPECT_LT(along.Size(), 3 * Feed()) << "two rows down the page";
    EXPECT_GT(along.Size(), Feed()) << "two rows down the page";
    const auto [afterAlong, afterAcross] = InkOfFeeds(1 + regionFeeds);
    EXPECT_LT(afterAlong.Size(), 3 * Cell() / 2) << "後 alone in its column";
    EXPECT_FALSE(afterAlong.Empty());
    // Horizontal writing sets the block as any text, in columns of its own.
    Draw({"前", "［＃ここから横組み］", "あいうえお", "［＃ここで横組み終わり］"}, false);
    EXPECT_EQ(position_.LayoutOf(2).rowMeasure, 0);
}

} // namespace
