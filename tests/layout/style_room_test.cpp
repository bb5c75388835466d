#include <gtest/gtest.h>

#include "layout/test_metrics.h"

namespace {

using namespace unit_style;

// The room a document's styles take across each display line: none without
// styles, a gap for marks outside ruby, a band after the base band for what
// goes on the left (below), where horizontal side lines go by default.
// Typeset, the pitch is one for the book: marks and side lines sit in the
// gap, and only glosses or marks on the left widen it, with room to keep
// clear of the next display line's ruby.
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
        int typesetHorizontal, typesetVertical;
    } cases[] = {
        {"none", 0, 24, 26, 24, 26},
        {"bold, italic, small type and ruby sides", kBold | kItalic | kSmall | kRubyRight, 24, 26,
         24, 26},
        {"left ruby", kLeftSide, 24 + 8, 26 + 9, 24 + 8 + 2, 26 + 9 + 2},
        {"marks", sesame, 24 + 7, 26 + 7, 24, 26},
        {"marks on the left", leftDots, 24 + 7 + 8, 26 + 7 + 9, 24 + 8 + 2, 26 + 9 + 2},
        {"side lines: below in horizontal writing", line, 24 + 8, 26, 24, 26},
        {"side lines on the left; horizontal ones may still be below", leftLine, 24 + 8, 26 + 9, 24,
         26},
        {"everything", kLeftSide | sesame | leftLine, 24 + 7 + 8, 26 + 7 + 9, 24 + 8 + 2,
         26 + 9 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool vertical : {false, true}) {
            for (const bool typeset : {false, true}) {
                TTestMetrics metrics(vertical);
                metrics.SetDocumentStyles(c.summary, typeset);
                EXPECT_EQ(metrics.GetFeedPixels(),
                          typeset ? (vertical ? c.typesetVertical : c.typesetHorizontal)
                                  : (vertical ? c.vertical : c.horizontal));
                EXPECT_EQ(metrics.GetRubyFeedPixels(), vertical ? 9 : 8);
            }
        }
    }
    // Back to a document without styles: as before.
    TTestMetrics metrics;
    metrics.SetDocumentStyles(kLeftSide | sesame, false);
    metrics.SetDocumentStyles(0, false);
    EXPECT_EQ(metrics.GetFeedPixels(), 24);
    EXPECT_EQ(metrics.GetYLines(240), 10);
}

} // namespace
