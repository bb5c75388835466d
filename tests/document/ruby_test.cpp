#include "document/ruby.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

// "text(index,stridx)" per entry, joined by spaces.
std::string Describe(const TLineText& t, const TTextList& list)
{
    std::string out;
    for (const TTextEntry& e : list) {
        if (!out.empty())
            out += ' ';
        out += U8(t.Text(e)) + "(" + std::to_string(e.info.index) + "," +
               std::to_string(e.info.stridx) + ")";
    }
    return out;
}

std::string Hex(const TLineText& t, const TTextEntry& e)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    if (const std::uint8_t* a = t.wdrpinfo(e))
        for (std::uint32_t i = 0; i < e.length; ++i)
            out += {digits[a[i] >> 4], digits[a[i] & 15]};
    return out;
}

TLineText Extract(std::string_view line, std::string ptstr = {})
{
    TCharClasses classes;
    TLineText t;
    ExtractRubyCode(U16(line), t, ptstr, classes);
    return t;
}

struct RubyCase {
    const char* line;
    const char* atoms;
    const char* ruby;
};

void PrintTo(const RubyCase& c, std::ostream* os)
{
    *os << c.line;
}

class RubySplit : public testing::TestWithParam<RubyCase> {};

TEST_P(RubySplit, AtomsAndRubyStrings)
{
    const RubyCase& c = GetParam();
    TLineText t = Extract(c.line);
    EXPECT_EQ(Describe(t, t.Str), c.atoms) << c.line;
    EXPECT_EQ(Describe(t, t.Ruby), c.ruby) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Notation, RubySplit,
    testing::Values(
        // Implicit base: the kanji run before 《.
        RubyCase{"漢字《かんじ》です", "漢字(0,1) です(-1,-1)", "かんじ(0,-1)"},
        RubyCase{"これは漢字《かんじ》", "これは(-1,1) 漢字(0,4)", "かんじ(1,-1)"},
        // Explicit base marker.
        RubyCase{"｜東京《とうきょう》", "(-1,1) 東京(0,2)", "とうきょう(1,-1)"},
        RubyCase{"これは｜東京都《とうきょうと》", "これは(-1,1) 東京都(0,5)",
                 "とうきょうと(1,-1)"},
        RubyCase{"漢《かん》｜字《じ》", "漢(0,1) (-1,6) 字(1,7)", "かん(0,-1) じ(2,-1)"},
        RubyCase{"｜あ｜漢字《かんじ》", "(-1,1) あ｜漢字(0,2)", "かんじ(1,-1)"},
        RubyCase{"あ｜い漢《かん》", "あ(-1,1) い漢(0,3)", "かん(1,-1)"},
        RubyCase{"｜東京は", "｜東京は(-1,-1)", ""},
        // No kanji before 《: an empty base carries the ruby.
        RubyCase{"ひらがな《ruby》", "ひらがな(-1,1) (0,5)", "ruby(1,-1)"},
        // The first 》 closes; later ones are text.
        RubyCase{"漢《か《ん》》", "漢(0,1) 》(-1,-1)", "か《ん(0,-1)"},
        RubyCase{"漢《かん", "漢《かん(-1,-1)", ""}, RubyCase{"漢《》", "漢(0,1)", "(0,-1)"},
        RubyCase{"《》", "(0,1)", "(0,-1)"}, RubyCase{"｜《》", "(-1,1) (0,2)", "(1,-1)"},
        RubyCase{"》stray", "》stray(-1,-1)", ""},
        // The implicit base never reaches back past the previous group.
        RubyCase{"漢《かん》字《じ》", "漢(0,1) 字(1,6)", "かん(0,-1) じ(1,-1)"},
        // 々 and ヶ count as kanji; 〇 and ヵ do not.
        RubyCase{"人々《ひとびと》", "人々(0,1)", "ひとびと(0,-1)"},
        RubyCase{"一ヶ月《いっかげつ》", "一ヶ月(0,1)", "いっかげつ(0,-1)"},
        RubyCase{"二〇《にじゅう》", "二〇(-1,1) (0,3)", "にじゅう(1,-1)"},
        // A character outside the BMP joins the implicit base.
        RubyCase{"あ𠀋漢《かん》", "あ(-1,1) 𠀋漢(0,2)", "かん(1,-1)"},
        // A character without a Shift_JIS form stops it.
        RubyCase{"漢€字《じ》", "漢€(-1,1) 字(0,3)", "じ(1,-1)"}));

TEST(RubyAttributes, ClassBitsAndEmphasisPerUnit)
{
    // 、 is line-head prohibited and vertical-form; 「 line-end and vertical-form.
    TLineText t = Extract("「漢、A」", "01000");
    ASSERT_EQ(t.Str.size(), 1u);
    EXPECT_EQ(Hex(t, t.Str[0]), "0a2009"
                                "0409");

    // Emphasis on a kanji, a kana and a surrogate pair outside ruby text.
    t = Extract("漢か𠀋", "1111");
    EXPECT_EQ(Hex(t, t.Str[0]), "20202020");

    // Inside ruby text a surrogate pair keeps no bits, not even emphasis;
    // other ruby units keep theirs.
    t = Extract("漢《𠀋っ》", "00111");
    ASSERT_EQ(t.Ruby.size(), 1u);
    EXPECT_EQ(Hex(t, t.Ruby[0]), "000028");
}

TEST(RubyAttributes, UnclosedOpeningBracketHasNoBits)
{
    TLineText t = Extract("漢《か《ん");
    ASSERT_EQ(t.Str.size(), 1u);
    EXPECT_EQ(Hex(t, t.Str[0]), "0000000000");
}

TEST(RubyAttributes, EmptyTextsHaveNoAttributeBytes)
{
    TLineText t = Extract("｜《》");
    for (const TTextEntry& e : t.Str)
        EXPECT_EQ(t.wdrpinfo(e), nullptr);
    EXPECT_EQ(t.wdrpinfo(t.Ruby[0]), nullptr);
}

TEST(RubyAttributes, LiveKinsokuTableIsRead)
{
    TCharClasses classes;
    SetProhibitTable(u"", true, classes.kinsoku);
    TLineText t;
    ExtractRubyCode(u"、", t, "", classes);
    EXPECT_EQ(t.attr[0], CLS_VERTFORM);
}

} // namespace
