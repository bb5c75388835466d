#include "platform/case_fold.h"

#include <gtest/gtest.h>

#include <string>

#include "data/case_fold_table.h"

namespace {

// Each case as the window's case-insensitive comparison of paths judges it.
TEST(CaseFold, PathsCompareAsTheWindowComparesThem)
{
    const struct {
        const char16_t* a;
        const char16_t* b;
        bool equal;
    } cases[] = {
        {u"C:\\A.TXT", u"c:\\a.txt", true},
        {u"/docs/Café.txt", u"/DOCS/CAFÉ.TXT", true},
        {u"Σ", u"ς", true},
        {u"Σ", u"σ", true},
        {u"Ａ", u"ａ", true},                 // full width
        {u"\u212A", u"k", true},              // Kelvin sign
        {u"ß", u"ss", false},                 // no folding into two characters
        {u"\u0130", u"i", false},             // capital I with dot above keeps its dot
        {u"\U00010400", u"\U00010428", true}, // a letter beyond the first plane
        {u"\U0001F600", u"\xD83D\xF600", false},
        {u"\xDC00", u"\xDC00", true}, // a lone low surrogate
        {u"a.txt", u"a.txt ", false},
        {u"", u"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal);
        EXPECT_EQ(EqualsIgnoringCase(c.b, c.a), c.equal);
    }
}

TEST(CaseFold, TableIsOrderedAndFoldsAreStable)
{
    for (std::size_t i = 0; i < CASE_FOLD_TABLE.size(); ++i) {
        const TCaseFold& f = CASE_FOLD_TABLE[i];
        const auto from = static_cast<unsigned>(f.from);
        if (i > 0) {
            ASSERT_LT(CASE_FOLD_TABLE[i - 1].from, f.from);
        }
        // A folded character folds no further, and stays in its plane.
        EXPECT_EQ(FoldCase(f.to), f.to) << std::hex << from;
        EXPECT_EQ(f.from >> 16, f.to >> 16) << std::hex << from;
    }
    EXPECT_TRUE(FoldCase(U'Q') == U'q');
    EXPECT_TRUE(FoldCase(U'あ') == U'あ');
}

} // namespace
