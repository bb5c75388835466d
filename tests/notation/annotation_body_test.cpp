/*
 * Checks how the text between ［＃ and ］ is sorted into a shape, an operation, a side and the words
 * it carries. Bodies are written in UTF-8, converted with U16, classified, and the resulting texts
 * converted back for comparison. One table covers whole bodies, and a second test builds every
 * style name into each of its forms. The parameters of layout forms are flattened into a short
 * string by DescribeForm, so that a table row can state them in a few words. The matching of
 * nested quotes, which decides where a target ends, is tested on its own.
 */
#include "notation/annotation_body.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "notation_test_util.h"

namespace {

using S = TAnnotationShape;
using Op = TNotationOp;

// One body and the answer expected for it. The target is the quoted text the note applies to, and
// the argument is a second text the note supplies, such as the corrected reading. The name is what
// is left once the target and the words for shape and side are taken off.
struct TBodyCase {
    const char* body;
    S shape;
    Op op;
    bool left;
    const char* target;
    const char* argument;
    const char* name;
};

// Words that only mark the shape or the side are dropped from the name: ここから２字下げ gives ２字下げ, and
// 左に注記付き gives 注記付き with left set. 左にずれて keeps its 左に, because no known name follows. At the end
// of a gloss or ruby range the quoted text is the argument, not the target, since the range itself
// marks the base. A malformed body gives Unknown with every text empty and left false, so nothing
// half-read gets through.
const TBodyCase kBodyCases[] = {
    // Styles on a quoted target.
    {"「理論」に傍点", S::Reference, Op::SesameDots, false, "理論", "", "傍点"},
    {"「シビ」に二重傍線", S::Reference, Op::DoubleLine, false, "シビ", "", "二重傍線"},
    {"「ドグラ・マグラ」は太字", S::Reference, Op::Bold, false, "ドグラ・マグラ", "", "太字"},
    {"「X」は傍点", S::Reference, Op::SesameDots, false, "X", "", "傍点"},
    {"「X」の左に傍点", S::Reference, Op::SesameDots, true, "X", "", "傍点"},
    // Editorial notes.
    {"「捉える」は底本では「促える」", S::Reference, Op::CorrectionNote, false, "捉える", "促える",
     "底本では「促える」"},
    {"「学校ゴツコや」はママ", S::Reference, Op::AsPrintedNote, false, "学校ゴツコや", "", "ママ"},
    {"ルビの「つ」は底本では「つい」", S::Reference, Op::RubyCorrectionNote, false, "つ", "つい",
     "底本では「つい」"},
    {"ルビの「プラテノドン」はママ", S::Reference, Op::RubyAsPrintedNote, false, "プラテノドン", "",
     "ママ"},
    // Quotes nest, and may hold ruby, external characters and annotations.
    {"「萬一《まんいち》」は底本では「萬　《まん　　》」", S::Reference, Op::CorrectionNote, false,
     "萬一《まんいち》", "萬　《まん　　》", "底本では「萬　《まん　　》」"},
    {"「はつきり［＃「はつきり」に傍点］と」は底本では「はつきりと」", S::Reference,
     Op::CorrectionNote, false, "はつきり［＃「はつきり」に傍点］と", "はつきりと",
     "底本では「はつきりと」"},
    {"「巧慧※［＃「にんべん＋鐶のつくり」、3-下-27］薄」に白丸傍点", S::Reference,
     Op::WhiteCircleDots, false, "巧慧※［＃「にんべん＋鐶のつくり」、3-下-27］薄", "", "白丸傍点"},
    // A quoted text ending in a closing quote of its own.
    {"「なります」」は底本では「なります。」", S::Reference, Op::CorrectionNote, false,
     "なります」", "なります。", "底本では「なります。」"},
    // Glosses and ruby beside the text, on either side.
    {"「つぬ」に「角」の注記", S::Reference, Op::Gloss, false, "つぬ", "角", "「角」の注記"},
    {"「豊饒」の左に「ニギハヒ」の注記", S::Reference, Op::Gloss, true, "豊饒", "ニギハヒ",
     "「ニギハヒ」の注記"},
    {"「漢字」の左に「kanji」のルビ", S::Reference, Op::Ruby, true, "漢字", "kanji",
     "「kanji」のルビ"},
    {"注記付き", S::RangeStart, Op::Gloss, false, "", "", "注記付き"},
    {"「Y」の注記付き終わり", S::RangeEnd, Op::Gloss, false, "", "Y", "注記付き"},
    {"左に注記付き", S::RangeStart, Op::Gloss, true, "", "", "注記付き"},
    {"左に「Y」の注記付き終わり", S::RangeEnd, Op::Gloss, true, "", "Y", "注記付き"},
    {"左にルビ付き", S::RangeStart, Op::Ruby, true, "", "", "ルビ付き"},
    {"左に「Y」のルビ付き終わり", S::RangeEnd, Op::Ruby, true, "", "Y", "ルビ付き"},
    // Forms of later stages keep their shape and words.
    {"「序」は大見出し", S::Reference, Op::Other, false, "序", "", "大見出し"},
    {"「（ａ）」は縦中横", S::Reference, Op::Other, false, "（ａ）", "", "縦中横"},
    {"「e」はアクサン（´）付き", S::Reference, Op::Other, false, "e", "", "アクサン（´）付き"},
    {"「X」は底本では「Y」とある", S::Reference, Op::Other, false, "X", "", "底本では「Y」とある"},
    {"小見出し", S::RangeStart, Op::Other, false, "", "", "小見出し"},
    {"同行中見出し", S::RangeStart, Op::Other, false, "", "", "同行中見出し"},
    {"小見出し終わり", S::RangeEnd, Op::Other, false, "", "", "小見出し"},
    {"割り注", S::RangeStart, Op::Other, false, "", "", "割り注"},
    {"割り注終わり", S::RangeEnd, Op::Other, false, "", "", "割り注"},
    {"５段階大きな文字", S::RangeStart, Op::Other, false, "", "", "大きな文字"},
    {"1段階小さな文字", S::RangeStart, Op::Other, false, "", "", "小さな文字"},
    {"大きな文字終わり", S::RangeEnd, Op::Other, false, "", "", "大きな文字"},
    {"ここから２字下げ", S::BlockStart, Op::Other, false, "", "", "２字下げ"},
    {"ここから２字下げ、「レ」は返り点", S::BlockStart, Op::Other, false, "", "",
     "２字下げ、「レ」は返り点"},
    {"ここで字下げ終わり", S::BlockEnd, Op::Other, false, "", "", "字下げ"},
    {"字下げ終わり", S::BlockEnd, Op::Other, false, "", "", "字下げ"},
    {"ここから太字", S::BlockStart, Op::Bold, false, "", "", "太字"},
    {"ここで太字終わり", S::BlockEnd, Op::Bold, false, "", "", "太字"},
    {"改ページ", S::Point, Op::Other, false, "", "", "改ページ"},
    {"３字下げ", S::Point, Op::Other, false, "", "", "３字下げ"},
    {"地から３字上げ", S::Point, Op::Other, false, "", "", "地から３字上げ"},
    {"一レ", S::Point, Op::Other, false, "", "", "一レ"},
    {"（ラシメバ）", S::Point, Op::Other, false, "", "", "（ラシメバ）"},
    {"左にずれて", S::Point, Op::Other, false, "", "", "左にずれて"},
    {"岩波文庫の注は「翌三年十二月の誤り」とする", S::Point, Op::Other, false, "", "",
     "岩波文庫の注は「翌三年十二月の誤り」とする"},
    // Pictures, even with a quoted caption, are points.
    {"「凵」のような形（fig1317_08.png、横25×縦36）入る", S::Point, Op::Other, false, "", "",
     "「凵」のような形（fig1317_08.png、横25×縦36）入る"},
    // Malformed.
    {"", S::Unknown, Op::Unknown, false, "", "", ""},
    {"「」に傍点", S::Unknown, Op::Unknown, false, "", "", ""},
    {"「X」", S::Unknown, Op::Unknown, false, "", "", ""},
    {"「X」に", S::Unknown, Op::Unknown, false, "", "", ""},
    {"「X」を消す", S::Unknown, Op::Unknown, false, "", "", ""},
    {"「X に傍点", S::Unknown, Op::Unknown, false, "", "", ""},
    {"「１９字下げて地より３字上げで", S::Unknown, Op::Unknown, false, "", "", ""},
    {"「」内の「レ」は返り点", S::Unknown, Op::Unknown, false, "", "", ""},
    {"ルビの「X」に傍点", S::Unknown, Op::Unknown, false, "", "", ""},
    {"終わり", S::Unknown, Op::Unknown, false, "", "", ""},
    {"ここで終わり", S::Unknown, Op::Unknown, false, "", "", ""},
    {"ここから", S::Unknown, Op::Unknown, false, "", "", ""},
};

TEST(AnnotationBody, ClassifiesBodies)
{
    for (const TBodyCase& c : kBodyCases) {
        // The converted body stays in a local while the result is read, so the checks hold even if
        // the result refers to its characters.
        const std::u16string body = U16(c.body);
        const TAnnotationBody r = ClassifyAnnotationBody(body);
        EXPECT_EQ(r.shape, c.shape) << c.body;
        EXPECT_EQ(r.op, c.op) << c.body;
        EXPECT_EQ(r.left, c.left) << c.body;
        EXPECT_EQ(U8(r.target), c.target) << c.body;
        EXPECT_EQ(U8(r.argument), c.argument) << c.body;
        EXPECT_EQ(U8(r.name), c.name) << c.body;
    }
}

// Every emphasis and side-line name in all its forms, on both sides; a name
// that ends another (白丸傍点, 丸傍点, 二重丸傍点) must not be mistaken for it.
TEST(AnnotationBody, EveryStyleNameInEveryForm)
{
    // Sixteen names in six forms make 96 bodies. The nine names ending in 傍点 are emphasis marks;
    // the other seven are lines, bold and italic.
    const std::pair<const char*, Op> names[] = {
        {"傍点", Op::SesameDots},
        {"白ゴマ傍点", Op::WhiteSesameDots},
        {"丸傍点", Op::BlackCircleDots},
        {"白丸傍点", Op::WhiteCircleDots},
        {"黒三角傍点", Op::BlackTriangleDots},
        {"白三角傍点", Op::WhiteTriangleDots},
        {"二重丸傍点", Op::DoubleCircleDots},
        {"蛇の目傍点", Op::FisheyeDots},
        {"ばつ傍点", Op::CrossDots},
        {"傍線", Op::SolidLine},
        {"二重傍線", Op::DoubleLine},
        {"鎖線", Op::ChainLine},
        {"破線", Op::DashedLine},
        {"波線", Op::WavyLine},
        {"太字", Op::Bold},
        {"斜体", Op::Italic},
    };
    for (const auto& [name, op] : names) {
        // A std::string, so that the + in the forms below joins text; two plain literals could not
        // be added.
        const std::string n = name;
        const struct {
            std::string body;
            S shape;
            bool left;
        } forms[] = {
            {"「字」に" + n, S::Reference, false},
            {"「字」の左に" + n, S::Reference, true},
            {n, S::RangeStart, false},
            {"左に" + n, S::RangeStart, true},
            {n + "終わり", S::RangeEnd, false},
            {"左に" + n + "終わり", S::RangeEnd, true},
        };
        for (const auto& f : forms) {
            const std::u16string body = U16(f.body);
            const TAnnotationBody r = ClassifyAnnotationBody(body);
            EXPECT_EQ(r.shape, f.shape) << f.body;
            EXPECT_EQ(r.op, op) << f.body;
            EXPECT_EQ(r.left, f.left) << f.body;
            // The name must come back bare in each form, without 左に in front or 終わり behind.
            EXPECT_EQ(U8(r.name), n) << f.body;
            // The suffix is enough to tell the two groups apart, so a new emphasis name in the
            // table needs no flag of its own.
            EXPECT_EQ(IsEmphasis(op), n.ends_with("傍点"));
        }
    }
}

// Declared ahead because DescribeForm calls it before its definition. The name tables are passed
// in because they are local to DescribeForm.
std::string DescribeOneForm(const TAnnotationForm& f, const char* const* kKinds,
                            const char* const* kStyles);

// The form of a later stage a body names, as kind and parameters: the
// numbers, words and flags the line builder acts on; the parts of a combined
// directive joined by +.
std::string DescribeForm(const TAnnotationBody& b)
{
    // Indexed by the numeric value of TFormKind, so the names must stay in the order of the
    // enumerators. A kind added in the middle would shift every later name, and one added at the
    // end without a name would be read past the table.
    static const char* const kKinds[] = {
        "None",   "PageBreak", "PageCentre",  "Indent",     "EndAlign",  "LineLimit", "Box",
        "Centre", "Heading",   "InlineStyle", "KanbunMark", "Okurigana", "Picture",
    };
    // Indexed by TInlineForm in the same way.
    static const char* const kStyles[] = {
        "TateChuYoko", "Sideways", "RuledBox", "Raised",  "Lowered",
        "Caption",     "Small",    "Italic",   "Warichu", "Size",
    };
    // The first part of a directive is in form and the others are in more, of which only the first
    // moreCount entries count. A body with four parts, such as ４字下げ、横書き、中央揃え、罫囲み, has a moreCount
    // of 3.
    std::string s = DescribeOneForm(b.form, kKinds, kStyles);
    for (std::size_t k = 0; k < b.moreCount; ++k)
        s += " + " + DescribeOneForm(b.more[k], kKinds, kStyles);
    // The note flag is taken from the first form alone and printed after all the parts. The kanbun
    // flag belongs to the body, so it can appear even when the form is None, as for 「レ一二」は返り点.
    if (b.form.noteFollows)
        s += " note";
    if (b.namesKanbunMarks)
        s += " kanbun";
    return s;
}

std::string DescribeOneForm(const TAnnotationForm& f, const char* const* kKinds,
                            const char* const* kStyles)
{
    std::string s = kKinds[static_cast<int>(f.kind)];
    const auto number = [&](int n) { s += " " + std::to_string(n); };
    // Prints only the parameters that the kind uses, so a stray value in another field does not
    // show. Kinds without parameters, such as Box, fall to the default and print their bare name.
    switch (f.kind) {
    case TFormKind::PageBreak:
        number(static_cast<int>(f.pageBreak));
        break;
    case TFormKind::Indent:
        // The first number is the indent of the line's start and the second that of its
        // continuation: ２字下げ、折り返して３字下げ gives 2 3, while a plain ３字下げ gives the same number twice.
        number(f.first);
        number(f.rest);
        break;
    case TFormKind::EndAlign:
    case TFormKind::LineLimit:
    case TFormKind::Heading:
        number(f.first);
        break;
    case TFormKind::InlineStyle:
        s += std::string(" ") + kStyles[static_cast<int>(f.style)];
        // Steps carry a sign: ５段階大きな文字 gives 5, １段階小さな文字 gives -1, and the end of a range gives 0.
        if (f.style == TInlineForm::Size)
            number(f.steps);
        break;
    case TFormKind::KanbunMark:
    case TFormKind::Okurigana:
        s += " " + U8(f.text);
        break;
    case TFormKind::Picture:
        // The caption stands in brackets so that an empty one is still visible as []. A picture
        // whose note gives no size prints 0x0.
        s += " " + U8(f.file) + " " + std::to_string(f.width) + "x" + std::to_string(f.height) +
             " " + U8(f.text) + " [" + U8(f.caption) + "]";
        break;
    default:
        break;
    }
    if (f.runIn)
        s += " runIn";
    return s;
}

// Each kind in the shapes it comes in; the same words may be another kind
// in another shape, and a form names nothing when its numbers are out of
// bounds.
TEST(AnnotationBody, ClassifiesFormsWithTheirParameters)
{
    // An end is written as the same kind with zeros: 字詰め終わり is LineLimit 0 and ここで字下げ終わり is Indent
    // 0 0. 罫囲み is a Box as a block but an InlineStyle as a range or on a quoted target. Zero
    // steps, a picture 70000 wide and a file ending in .txt each give None. An unknown second part
    // spoils ２字下げ、何か, yet after ここから４字下げ the indent is kept and the rest becomes a note.
    const std::pair<const char*, const char*> cases[] = {
        {"改丁", "PageBreak 2"},
        {"ページの左右中央", "PageCentre"},
        {"天から３字下げ", "Indent 3 3"},
        {"２字下げ、折り返して３字下げ", "Indent 2 3"},
        {"ここから改行天付き、折り返して1字下げ", "Indent 0 1"},
        {"ここで字下げ終わり", "Indent 0 0"},
        {"地付き", "EndAlign 0"},
        {"ここから地から３字上げ", "EndAlign 3"},
        {"ここから２０字詰め", "LineLimit 20"},
        {"字詰め終わり", "LineLimit 0"},
        {"ここから罫囲み", "Box"},
        {"ここで罫囲み終わり", "Box"},
        {"罫囲み", "InlineStyle RuledBox"},
        {"「枠」は罫囲み", "InlineStyle RuledBox"},
        {"ここから横組み", "InlineStyle Sideways"},
        {"キャプション終わり", "InlineStyle Caption"},
        {"「（ａ）」は縦中横", "InlineStyle TateChuYoko"},
        {"「2」は行右小書き", "InlineStyle Raised"},
        {"５段階大きな文字", "InlineStyle Size 5"},
        {"ここから１段階小さな文字", "InlineStyle Size -1"},
        {"大きな文字終わり", "InlineStyle Size 0"},
        {"0段階大きな文字", "None"},
        {"「序」は大見出し", "Heading 1"},
        {"「序」は窓中見出し", "Heading 2 runIn"},
        {"同行小見出し", "Heading 3 runIn"},
        {"ここから中見出し", "Heading 2"},
        {"ここから２字下げ、「レ」は返り点", "Indent 2 2 note kanbun"},
        {"ここから１字下げ、行頭の空白はママ", "Indent 1 1 note"},
        {"ここから横組み、表", "InlineStyle Sideways note"},
        // Combined directives: every part the reader knows.
        {"ここから４字下げ、横書き、中央揃え、罫囲み",
         "Indent 4 4 + InlineStyle Sideways + Centre + Box"},
        {"１１字下げて、地より３字上げて", "Indent 11 11 + EndAlign 3"},
        {"ここから４字下げ、文字のポイント下げる", "Indent 4 4 note"},
        {"２字下げ、何か", "None"},
        {"「レ一二」は返り点", "None kanbun"},
        {"一レ", "KanbunMark 一レ"},
        {"（ラシメバ）", "Okurigana ラシメバ"},
        {"「凵」のような形（fig1317_08.png、横25×縦36）入る",
         "Picture fig1317_08.png 25x36 「凵」のような形 []"},
        {"「山」のキャプション付きの図（fig1.png）入る",
         "Picture fig1.png 0x0 「山」のキャプション付きの図 [山]"},
        {"図（fig1.png、横70000×縦3）入る", "None"},
        {"図（fig1.txt）入る", "None"},
        {"「理論」に傍点", "None"},
    };
    for (const auto& [body, form] : cases) {
        const std::u16string b = U16(body);
        EXPECT_EQ(DescribeForm(ClassifyAnnotationBody(b)), form) << body;
    }
}

// In the first string the quote opened at 0 passes over the inner pair at 2 and 4 and closes at 6;
// the last 」, at 8, has no partner and is not taken. When the inner quote uses up the only 」, the
// outer one has no match and the answer is npos.
TEST(AnnotationBody, QuotesMatchWithNesting)
{
    const std::u16string s = U16("「a「b」c」d」");
    EXPECT_EQ(MatchQuote(s, 0), 6u);
    EXPECT_EQ(MatchQuote(s, 2), 4u);
    EXPECT_EQ(MatchQuote(U16("「「」"), 0), std::u16string_view::npos);
}

} // namespace
