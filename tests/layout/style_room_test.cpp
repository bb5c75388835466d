#include <gtest/gtest.h>

#include "layout/test_metrics.h"

namespace {

using namespace unit_style;

// The room a document's styles take across each display line: none without
// styles, a gap for marks outside ruby, a band after the base band for what
// goes on the left (below), where horizontal side lines go by default.
TEST(StyleRoom, DocumentStylesWidenTheLineFeedOnlyAsFarAsTheyNeed)
{
    const TUnitStyle sesame = WithMark(0, TEmphasisMark::Sesame, false);
    const TUnitStyle leftDots = WithMark(0, TEmphasisMark::BlackCircle, true);
    const TUnitStyle line = WithLine(0, TSideLine::Solid, false);
    const TUnitStyle leftLine = WithLine(0, TSideLine::Wavy, true);
    struct Case {
        const char* what;
        TUnitStyle summary;
        int horizontal, vertical; // feed; the ruby bands are 8 and 9
    } cases[] = {
        {"none", 0, 24, 26},
        {"bold, italic, small type and ruby sides", kBold | kItalic | kSmall | kRubyRight, 24, 26},
        {"left ruby", kLeftSide, 24 + 8, 26 + 9},
        {"marks", sesame, 24 + 7, 26 + 7},
        {"marks on the left", leftDots, 24 + 7 + 8, 26 + 7 + 9},
        {"side lines: below in horizontal writing", line, 24 + 8, 26},
        {"side lines on the left; horizontal ones may still be below", leftLine, 24 + 8, 26 + 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool vertical : {false, true}) {
            TTestMetrics metrics(vertical);
            metrics.SetDocumentStyles(c.summary);
            EXPECT_EQ(metrics.GetFeedPixels(), vertical ? c.vertical : c.horizontal);
            EXPECT_EQ(metrics.GetRubyFeedPixels(), vertical ? 9 : 8);
        }
    }
    // Back to a document without styles: as before.
    TTestMetrics metrics;
    metrics.SetDocumentStyles(kLeftSide | sesame);
    metrics.SetDocumentStyles(0);
    EXPECT_EQ(metrics.GetFeedPixels(), 24);
    EXPECT_EQ(metrics.GetYLines(240), 10);
}

} // namespace
