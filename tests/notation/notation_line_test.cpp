// One line of notation in, the text and styles the reader shows out.
#include "notation/notation_line.h"

#include <gtest/gtest.h>

#include "document/char_classes.h"
#include "document/document_loader.h"
#include "notation_test_util.h"

namespace {

using namespace unit_style;

// The built line as text: atoms in order, a base with its strings as
// [base|right|left] (an empty side left out as []).
std::string DescribeText(const TLineText& t)
{
    std::u16string out;
    for (const TTextEntry& atom : t.Str) {
        if (atom.info.index < 0) {
            out += t.Text(atom);
            continue;
        }
        std::u16string right, left;
        for (const TTextEntry& r : t.Ruby) {
            if (r.info.index != &atom - t.Str.data())
                continue;
            const TUnitStyle* s = t.styles(r);
            (s && (s[0] & kLeftSide) ? left : right) = t.Text(r);
        }
        out += u"[" + std::u16string(t.Text(atom)) + u"|" + right +
               (left.empty() ? u"" : u"|" + left) + u"]";
    }
    return U8(out);
}

// The styled characters of the atoms as "char:hex" words.
std::string DescribeStyles(const TLineText& t)
{
    std::string out;
    for (const TTextEntry& atom : t.Str) {
        const TUnitStyle* s = t.styles(atom);
        if (!s)
            continue;
        const std::u16string_view text = t.Text(atom);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (!s[i])
                continue;
            char hex[16];
            std::snprintf(hex, sizeof hex, ":%x", s[i]);
            if (!out.empty())
                out += ' ';
            out += U8(text.substr(i, 1)) + hex;
        }
    }
    return out;
}

constexpr TUnitStyle kSesame = static_cast<TUnitStyle>(TEmphasisMark::Sesame);
constexpr TUnitStyle kWhiteCircle = static_cast<TUnitStyle>(TEmphasisMark::WhiteCircle);
constexpr TUnitStyle kSolidLine = static_cast<TUnitStyle>(TSideLine::Solid) << kLineShift;
constexpr TUnitStyle kDoubleLine = static_cast<TUnitStyle>(TSideLine::Double) << kLineShift;

std::string Hex(TUnitStyle s)
{
    char b[16];
    std::snprintf(b, sizeof b, "%x", s);
    return b;
}

class NotationLineTest : public ::testing::Test {
protected:
    TCharClasses classes;
    TNotationLineBuilder builder{SharedUnitClasses(classes)};
    TLineText out;

    TLineBlock Build(const char* line, TLinePart part = TLinePart::Body)
    {
        return builder.Build(U16(line), part, out);
    }
};

TEST_F(NotationLineTest, TableOfForms)
{
    const std::string s = Hex(kSesame), wc = Hex(kWhiteCircle), sl = Hex(kSolidLine),
                      dl = Hex(kDoubleLine), b = Hex(kBold), sleft = Hex(kSesame | kMarkLeft);
    std::string described;
    for (const char* unit :
         {"［", "＃", "感", "嘆", "符", "三", "つ", "、", "6", "2", "6", "-", "1", "0", "］"})
        described += std::string(described.empty() ? "" : " ") + unit + ":" +
                     Hex(unit_style::WithSizeStep(0, -3));
    struct Case {
        const char* line;
        std::string text;
        std::string styles;
    };
    const Case cases[] = {
        // External characters in every form; a description alone stays, set small.
        {"犍※［＃「特のへん＋廴＋聿」、第3水準1-87-71］陀", "犍犍陀", ""},
        {"※［＃濁点付き片仮名ワ、1-7-82］ア", "ヷア", ""},
        {"※［＃「くさかんむり／間」、U+8573、第4水準2-86-80］", "蕳", ""},
        {"※［＃「糸＋至」第4水準2-84-26］", "絰", ""},
        {"失※［＃「人がしら／二／心」、U+2B779、表紙］術", "失\U0002B779術", ""},
        // A description alone: small type three steps down, after the
        // reading of a group and without the marks of its range.
        {"※［＃感嘆符三つ、626-10］", "※［＃感嘆符三つ、626-10］", described},
        {"［＃傍点］｜不※［＃感嘆符三つ、626-10］《ふと》［＃傍点終わり］",
         "[不※|ふと]［＃感嘆符三つ、626-10］", "不:1 ※:1 " + described},
        // The doubled repetition mark, plain and voiced, also in ruby.
        {"いろ／＼と", "いろ〳〵と", ""},
        {"しば／″＼", "しば〴〵", ""},
        {"色々《いろ／＼》", "[色々|いろ〳〵]", ""},
        // Accent groups; brackets with nothing to compose stay.
        {"〔Schro:dinger〕", "Schrödinger", ""},
        {"〔旧版〕", "〔旧版〕", ""},
        {"〔amicitiae&［＃「〔amicitiae&〕」は底本では「amiticiae」］ x〕", "amicitiæ x", ""},
        // Ruby: explicit, implicit by script, an external character as base.
        {"所々｜丹塗《にぬり》", "所々[丹塗|にぬり]", ""},
        {"「どうぞ《ビテ》", "「[どうぞ|ビテ]", ""},
        {"ВОКС《ヴオクス》の", "[ВОКС|ヴオクス]の", ""},
        {"the Zola《ゾラ》", "the [Zola|ゾラ]", ""},
        {"※［＃「言＋墟のつくり」、第4水準2-88-74］《うそ》", "[譃|うそ]", ""},
        {"《ルビだけ》", "《ルビだけ》", ""},
        // Editorial notes vanish, wherever they stand.
        {"捉える［＃「捉える」は底本では「促える」］。", "捉える。", ""},
        {"学校ゴツコや［＃「学校ゴツコや」はママ］", "学校ゴツコや", ""},
        {"就《つ》［＃ルビの「つ」は底本では「つい」］て", "[就|つ]て", ""},
        {"前揃《とりそろ》へて［＃「取揃へて」は底本では「前揃へて」］", "[前揃|とりそろ]へて", ""},
        // Glosses and left ruby as strings beside the text.
        {"つぬ［＃「つぬ」に「角」の注記］", "[つぬ|角]", ""},
        {"豊饒《ぶねう》［＃「豊饒」の左に「ニギハヒ」の注記］", "[豊饒|ぶねう|ニギハヒ]", ""},
        {"菌毒《きんどく》［＃「菌」の左に「キノコ」の注記］", "[菌毒|きんどく|キノコ]", ""},
        {"漢字［＃「漢字」の左に「かんじ」のルビ］", "[漢字||かんじ]", ""},
        {"［＃左に注記付き］本文［＃左に「ほんぶん」の注記付き終わり］", "[本文||ほんぶん]", ""},
        {"剌［＃「刺」の左に「テフダ」の注記］", "剌［＃「刺」の左に「テフダ」の注記］", ""},
        // Emphasis marks and side lines: forward, range, left; none on punctuation.
        {"私、君［＃「私、君」に傍点］", "私、君", "私:" + s + " 君:" + s},
        {"理論と一定理論［＃「理論」に白丸傍点］", "理論と一定理論", "理:" + wc + " 論:" + wc},
        {"［＃傍点］※［＃濁点付き片仮名ワ、1-7-82］から［＃傍点終わり］だ", "ヷからだ",
         "ヷ:" + s + " か:" + s + " ら:" + s},
        {"シビ［＃「シビ」に二重傍線］", "シビ", "シ:" + dl + " ビ:" + dl},
        {"［＃傍線］エホバ神は半陰陽《ふたなり》なりき［＃傍線終わり］",
         "エホバ神は[半陰陽|ふたなり]なりき",
         "エ:" + sl + " ホ:" + sl + " バ:" + sl + " 神:" + sl + " は:" + sl + " 半:" + sl +
             " 陰:" + sl + " 陽:" + sl + " な:" + sl + " り:" + sl + " き:" + sl},
        {"日本［＃「日本」の左に傍点］", "日本", "日:" + sleft + " 本:" + sleft},
        {"ドグラ・マグラ［＃「ドグラ・マグラ」は太字］", "ドグラ・マグラ",
         "ド:" + b + " グ:" + b + " ラ:" + b + " ・:" + b + " マ:" + b + " グ:" + b + " ラ:" + b},
        // A combined point: every part applied. Forms it cannot apply stay
        // as written; an unpaired range start too.
        {"［＃１１字下げて、地より３字上げて］本", "本", ""},
        {"［＃１１字下げて、何とかして］本", "［＃１１字下げて、何とかして］本", ""},
        {"［＃傍点］始まりだけ", "［＃傍点］始まりだけ", ""},
        {"ここ［＃「よそ」に傍点］", "ここ［＃「よそ」に傍点］", ""},
    };
    for (const Case& c : cases) {
        Build(c.line);
        EXPECT_EQ(DescribeText(out), c.text) << c.line;
        EXPECT_EQ(DescribeStyles(out), c.styles) << c.line;
        EXPECT_EQ(out.attr.size(), out.text.size()) << c.line;
        EXPECT_TRUE(out.style.empty() || out.style.size() == out.text.size()) << c.line;
    }
}

// An implicit ruby base is the run of one script before the 《, but it
// never reaches back into a 割り注 note or across the end of another range;
// a forward reference between base and ruby is crossed.
TEST_F(NotationLineTest, ImplicitRubyBaseStopsAtTheEndOfANote)
{
    const std::pair<const char*, const char*> cases[] = {
        {"柴田［＃割り注］五万石［＃割り注終わり］黒川《くろかは》", "柴田五万石[黒川|くろかは]"},
        {"刈羽［＃割り注］海に近し［＃割り注終わり］郡《ぐん》", "刈羽海に近し[郡|ぐん]"},
        {"焚［＃「焚」は太字］《ふん》", "[焚|ふん]"},
        {"［＃傍点］漢字［＃傍点終わり］《かんじ》", "漢字《かんじ》"},
        {"［＃傍点］漢字［＃傍点終わり］｜感字《かんじ》", "漢字[感字|かんじ]"},
    };
    for (const auto& [line, text] : cases) {
        Build(line);
        EXPECT_EQ(DescribeText(out), text) << line;
    }
}

TEST_F(NotationLineTest, LinesOfBlocksAndBreaksShowNothingOutsideTheFooter)
{
    EXPECT_TRUE(Build("［＃改ページ］").annotationsOnly);
    EXPECT_TRUE(out.text.empty());
    EXPECT_TRUE(Build("［＃ここから２字下げ］　").annotationsOnly);
    EXPECT_TRUE(Build("［＃ここで字下げ終わり］").annotationsOnly);
    EXPECT_FALSE(Build("［＃改ページ］本文").annotationsOnly);
    EXPECT_EQ(DescribeText(out), "［＃改ページ］本文");
    // The footer never opens blocks or breaks: such a line stays as written.
    EXPECT_FALSE(Build("［＃改ページ］", TLinePart::Footer).annotationsOnly);
    EXPECT_EQ(DescribeText(out), "［＃改ページ］");
    // The symbol key is shown exactly as written.
    Build("（例）下人《げにん》［＃「下人」に傍点］", TLinePart::SymbolKey);
    EXPECT_EQ(DescribeText(out), "（例）下人《げにん》［＃「下人」に傍点］");
}

TEST_F(NotationLineTest, BlocksOpenAndCloseForTheLinesThatFollow)
{
    const struct {
        const char* line;
        const char* shown; // what the line itself shows
        int first, rest;   // indent of the next text line
        int endAlign;      // and its end alignment
    } cases[] = {
        {"［＃ここから２字下げ］", "", 2, 2, -1},
        {"［＃ここから２字下げ、折り返して３字下げ］", "", 2, 3, -1},
        {"［＃ここから改行天付き、折り返して1字下げ］", "", 0, 1, -1},
        {"［＃ここから地から３字上げ］", "", 0, 0, 3},
        {"［＃ここから地付き］", "", 0, 0, 0},
        // A directive with a note: applied, the note stays on its line; one
        // naming kanbun marks typed as text goes.
        {"［＃ここから２字下げ、文字のポイント下げる］",
         "［＃ここから２字下げ、文字のポイント下げる］", 2, 2, -1},
        // Combined, every part known: the line shows nothing.
        {"［＃ここから２字下げ、中央揃え］", "", 2, 2, -1},
        {"［＃ここから２字下げ、「レ」は返り点］", "", 2, 2, -1},
        // One the reader does not know opens nothing and stays.
        {"［＃ここから横書き］", "［＃ここから横書き］", 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TNotationLineBuilder fresh(SharedUnitClasses(classes));
        const TLineBlock shown = fresh.Build(U16(c.line), TLinePart::Body, out);
        EXPECT_EQ(DescribeText(out), c.shown);
        EXPECT_EQ(shown.annotationsOnly, std::string(c.shown).empty());
        const TLineBlock next = fresh.Build(u"本文", TLinePart::Body, out);
        EXPECT_EQ(next.indentFirst, c.first);
        EXPECT_EQ(next.indentRest, c.rest);
        EXPECT_EQ(next.endAlign, c.endAlign);
        // Every block closes at its end line, an end without a block is taken.
        for (const char16_t* end : {u"［＃ここで字下げ終わり］", u"［＃ここで地付き終わり］",
                                    u"［＃ここで字上げ終わり］", u"［＃字下げ終わり］"})
            EXPECT_TRUE(fresh.Build(end, TLinePart::Body, out).annotationsOnly);
        const TLineBlock after = fresh.Build(u"本文", TLinePart::Body, out);
        EXPECT_EQ(after.indentFirst + after.indentRest, 0);
        EXPECT_EQ(after.endAlign, TLineBlock::kNoEndAlign);
    }
    // The blocks a combined start opens close together, at the end of any.
    TNotationLineBuilder fresh(SharedUnitClasses(classes));
    fresh.Build(u"［＃ここから４字下げ、横書き、中央揃え、罫囲み］", TLinePart::Body, out);
    TLineBlock in = fresh.Build(u"山猫軒", TLinePart::Body, out);
    EXPECT_EQ(in.indentFirst, 4);
    EXPECT_TRUE(in.centred);
    EXPECT_TRUE(in.boxed);
    EXPECT_EQ(DescribeStyles(out),
              "山:" + Hex(kSideways) + " 猫:" + Hex(kSideways) + " 軒:" + Hex(kSideways));
    EXPECT_TRUE(fresh.Build(u"［＃ここで字下げ終わり］", TLinePart::Body, out).annotationsOnly);
    in = fresh.Build(u"という札", TLinePart::Body, out);
    EXPECT_EQ(in.indentFirst, 0);
    EXPECT_FALSE(in.centred);
    EXPECT_FALSE(in.boxed);
    EXPECT_EQ(DescribeStyles(out), "");
}

TEST_F(NotationLineTest, LineDirectivesHeadingsAndBreaks)
{
    TLineBlock b = Build("［＃３字下げ］大正元年十一月［＃地から２字上げ］ＸＹ生");
    EXPECT_EQ(DescribeText(out), "大正元年十一月ＸＹ生");
    EXPECT_EQ(b.indentFirst, 3);
    EXPECT_EQ(b.endAlign, 2);
    EXPECT_EQ(b.endAlignFrom, 7);
    // A page break goes to the next line that shows anything.
    EXPECT_TRUE(Build("［＃改丁］").annotationsOnly);
    EXPECT_EQ(Build("").breakBefore, TPageBreak::Recto);
    EXPECT_EQ(Build("次").breakBefore, TPageBreak::None);
    // Headings: the line, its type, its entry.
    b = Build("［＃２字下げ］蠕虫舞手《アンネリダタンツエーリン》［＃「蠕虫舞手」は中見出し］");
    EXPECT_EQ(b.heading, 2);
    EXPECT_EQ(b.indentFirst, 2);
    ASSERT_EQ(builder.LineHeadings().size(), 1u);
    EXPECT_EQ(U8(builder.LineHeadings()[0].text), "蠕虫舞手");
    EXPECT_EQ(builder.LineHeadings()[0].offset, 0);
    EXPECT_EQ(unit_style::Heading(out.style[0]), 2);
    // A run-in heading styles its text but leaves the line a paragraph.
    b = Build("［＃３字下げ］パート五［＃「パート五」は同行小見出し］　　本文");
    EXPECT_EQ(b.heading, 0);
    EXPECT_EQ(builder.LineHeadings().size(), 1u);
    // In the footer they stay as written.
    b = Build("序［＃「序」は大見出し］", TLinePart::Footer);
    EXPECT_EQ(b.heading, 0);
    EXPECT_EQ(DescribeText(out), "序［＃「序」は大見出し］");
}

TEST_F(NotationLineTest, BlockStylesCarryOverToTheLinesThatFollow)
{
    EXPECT_TRUE(Build("［＃ここから太字］").annotationsOnly);
    Build("強く");
    EXPECT_EQ(DescribeStyles(out), "強:" + Hex(kBold) + " く:" + Hex(kBold));
    Build("［＃ここで太字終わり］");
    Build("弱く");
    EXPECT_EQ(DescribeStyles(out), "");
}

TEST_F(NotationLineTest, InlineStylesAndKanbun)
{
    const std::string tcy = Hex(kTateChuYoko), tcyStart = Hex(kTateChuYoko | kRunStart),
                      big5 = Hex(WithSizeStep(0, 5)), small1 = Hex(WithSizeStep(0, -1)),
                      sub = Hex(kScriptLowered << kScriptShift),
                      sup = Hex(kScriptRaised << kScriptShift), box = Hex(kRuledBox),
                      side = Hex(kSideways), wari = Hex(kWarichu << kInsetShift),
                      wariStart = Hex((kWarichu << kInsetShift) | kRunStart),
                      mark = Hex((kKanbunMark << kInsetShift) | kRunStart),
                      markTail = Hex(kKanbunMark << kInsetShift),
                      okuri = Hex((kOkurigana << kInsetShift) | kRunStart),
                      small2 = Hex(WithSizeStep(0, -2));
    struct Case {
        const char* line;
        std::string text;
        std::string styles;
    };
    const Case cases[] = {
        // 縦中横, forward and range; each run starts apart.
        {"（24［＃「24」は縦中横］）", "（24）", "2:" + tcyStart + " 4:" + tcy},
        {"［＃縦中横］10［＃縦中横終わり］", "10", "1:" + tcyStart + " 0:" + tcy},
        // Sizes keep their step, up and down, in either digits.
        {"祭文［＃「祭文」は５段階大きな文字］", "祭文", "祭:" + big5 + " 文:" + big5},
        {"［＃1段階小さな文字］酉［＃小さな文字終わり］", "酉", "酉:" + small1},
        {"［＃「x」は9段階大きな文字］", "［＃「x」は9段階大きな文字］", ""},
        // Raised and lowered small type, inline boxes, sideways runs.
        {"α１［＃「１」は下付き小文字］", "α１", "１:" + sub},
        {"（＊［＃「＊」は行右小書き］）", "（＊）", "＊:" + sup},
        {"［＃罫囲み］ere［＃罫囲み終わり］", "ere", "e:" + box + " r:" + box + " e:" + box},
        {"［＃横組み］A b［＃横組み終わり］", "A b", "A:" + side + "  :" + side + " b:" + side},
        // 割り注: the note's ruby follows its base in brackets.
        {"郡［＃割り注］石《いは》に［＃割り注終わり］", "郡石（いは）に",
         "石:" + wariStart + " （:" + wari + " い:" + wari + " は:" + wari + " ）:" + wari +
             " に:" + wari},
        // Kanbun: marks and okurigana as their own small units; marks typed
        // as text stay, and the note naming them goes.
        {"謂［＃二］繼［＃一レ］", "謂二繼一レ", "二:" + mark + " 一:" + mark + " レ:" + markTail},
        {"噛［＃（テ）］［＃二］", "噛テ二", "テ:" + okuri + " 二:" + mark},
        {"未［＃「未」の左に「ザル」のルビ］［＃（ダ）］［＃レ］", "[未||ザル]ダレ",
         "ダ:" + okuri + " レ:" + mark},
        {"可レ依二［＃「レ一二」は返り点］", "可レ依二", ""},
        {"「一二」［＃「」内の「一二」は返り点］", "「一二」", ""},
        {"ッ［＃「ッ」は小書き］", "ッ", "ッ:" + Hex(kSmall)},
        {"［＃上下］", "［＃上下］", ""},
        // A picture that is not there shows its description in small type.
        {"［＃秋月の図（fig1_01.png、横850×縦580）入る］", "〔秋月の図〕",
         "〔:" + small2 + " 秋:" + small2 + " 月:" + small2 + " の:" + small2 + " 図:" + small2 +
             " 〕:" + small2},
        {"［＃図（../etc/passwd.png）入る］", "［＃図（../etc/passwd.png）入る］", ""},
    };
    for (const Case& c : cases) {
        Build(c.line);
        EXPECT_EQ(DescribeText(out), c.text) << c.line;
        EXPECT_EQ(DescribeStyles(out), c.styles) << c.line;
    }
}

TEST_F(NotationLineTest, BlocksOfSizeSidewaysAndCaptions)
{
    const struct {
        const char* open;
        const char* close;
        TUnitStyle style;
    } cases[] = {
        {"［＃ここから横組み］", "［＃ここで横組み終わり］", kSideways},
        {"［＃ここから１段階小さな文字］", "［＃ここで小さな文字終わり］", WithSizeStep(0, -1)},
        {"［＃キャプション］", "［＃キャプション終わり］", WithSizeStep(0, -2)},
        {"［＃ここから割り注］", "［＃ここで割り注終わり］", kWarichu << kInsetShift},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Build(c.open).annotationsOnly) << c.open;
        Build("文");
        EXPECT_EQ(DescribeStyles(out), "文:" + Hex(c.style)) << c.open;
        EXPECT_TRUE(Build(c.close).annotationsOnly) << c.close;
        Build("文");
        EXPECT_EQ(DescribeStyles(out), "") << c.close;
        // The end written after the text of the block's last line, or in its
        // middle: the text after it is out of the block at once, and so are
        // the lines after.
        Build(c.open);
        Build((std::string("文") + c.close).c_str());
        EXPECT_EQ(DescribeText(out), "文") << c.close;
        EXPECT_EQ(DescribeStyles(out), "文:" + Hex(c.style)) << c.close;
        Build("文");
        EXPECT_EQ(DescribeStyles(out), "") << c.close;
        Build(c.open);
        Build((std::string("文") + c.close + "字").c_str());
        EXPECT_EQ(DescribeText(out), "文字") << c.close;
        EXPECT_EQ(DescribeStyles(out), "文:" + Hex(c.style)) << c.close;
    }
}

TEST_F(NotationLineTest, PicturesThatAreThere)
{
    std::vector<std::string> asked;
    builder.SetPictureProbe([&](std::string_view file) -> std::optional<TPictureSize> {
        asked.emplace_back(file);
        if (file == "fig_old.png")
            return TPictureSize{40, 30};
        if (file == "fig_broken.png")
            return TPictureSize{}; // there, size unknown
        if (file == "fig_gone.png")
            return std::nullopt;
        return TPictureSize{500, 300};
    });
    // Alone on its line: a figure at the size the note gives.
    Build("［＃図（fig_a.png、横890×縦602）入る］");
    EXPECT_EQ(U8(out.text), "\uFFFC");
    ASSERT_EQ(out.pictures.size(), 1u);
    EXPECT_TRUE(out.pictures[0].figure);
    EXPECT_EQ(out.pictures[0].width, 890);
    EXPECT_EQ(out.pictures[0].height, 602);
    EXPECT_EQ(out.style[0], kPicture);
    ASSERT_EQ(builder.LinePictures().size(), 1u);
    EXPECT_EQ(builder.LinePictures()[0].file, "fig_a.png");
    EXPECT_EQ(U8(builder.LinePictures()[0].description), "図");
    // Inside a line, carrying ruby; the older form takes the picture's own size.
    Build("白く［＃梵字（fig_old.png）入る］《ラン》の字");
    EXPECT_EQ(DescribeText(out), "白く[\uFFFC|ラン]の字");
    ASSERT_EQ(out.pictures.size(), 1u);
    EXPECT_FALSE(out.pictures[0].figure);
    EXPECT_EQ(out.pictures[0].unit, 2);
    EXPECT_EQ(out.pictures[0].width, 40);
    // No size anywhere: its description shows.
    Build("［＃壊れた図（fig_broken.png）入る］");
    EXPECT_EQ(DescribeText(out), "〔壊れた図〕");
    EXPECT_TRUE(out.pictures.empty());
    // A captioned figure: the caption it names is the one the text gives
    // after it, shown there once. Missing, it is described as a figure.
    Build("［＃「縮図《しゆくづ》の図」のキャプション付きの図（fig_c.png、横113×縦620）入る］");
    EXPECT_EQ(DescribeText(out), "\uFFFC");
    Build("［＃「縮図」のキャプション付きの図（fig_gone.png、横113×縦620）入る］");
    EXPECT_EQ(DescribeText(out), "〔図〕");
    EXPECT_EQ(asked, (std::vector<std::string>{"fig_a.png", "fig_old.png", "fig_broken.png",
                                               "fig_c.png", "fig_gone.png"}));
}

TEST_F(NotationLineTest, HostileLinesBuildInLinearTime)
{
    // A megabyte of openings, quotes or external-character starts: each must
    // come back whole (nothing to apply) without a quadratic pass.
    for (const char16_t* piece : {u"［＃「", u"「」", u"※［＃", u"｜《", u"〔a'"}) {
        std::u16string line;
        while (line.size() < (1u << 20))
            line += piece;
        builder.Build(line, TLinePart::Body, out);
        EXPECT_EQ(out.text.size() + 0, out.attr.size());
        EXPECT_GT(out.text.size(), line.size() / 4) << U8(piece);
    }
    // A megabyte of unclosed notes, of kanbun marks, of 縦中横 openings, of
    // pictures that are not there.
    const struct {
        const char16_t* piece;
        std::size_t shownPerPiece;
    } applied[] = {{u"［＃割り注］", 6},
                   {u"［＃レ］", 1},
                   {u"［＃縦中横］1", 7},
                   {u"［＃図（fig.png）入る］", 3}};
    for (const auto& a : applied) {
        std::u16string line;
        std::size_t pieces = 0;
        for (; line.size() < (1u << 20); ++pieces)
            line += a.piece;
        builder.Build(line, TLinePart::Body, out);
        EXPECT_EQ(out.text.size(), pieces * a.shownPerPiece) << U8(a.piece);
    }
}

} // namespace
