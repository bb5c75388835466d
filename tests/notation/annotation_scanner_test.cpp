#include "notation/annotation_scanner.h"

#include <gtest/gtest.h>

#include <random>

#include "notation_test_util.h"

namespace {

struct TScanCase {
    const char* line;
    const char* tokens;
};

const TScanCase kScanCases[] = {
    {"", ""},
    {"あいう", "T(あいう)"},
    // Ruby: implicit and explicit bases; ｜ only before a ruby group, the
    // first one after the previous group.
    {"下人《げにん》", "T(下人) < T(げにん) >"},
    {"所々｜丹塗《にぬり》", "T(所々) | T(丹塗) < T(にぬり) >"},
    {"a｜b", "T(a｜b)"},
    {"｜a｜b《x》", "| T(a｜b) < T(x) >"},
    {"a《x》b｜c《y》", "T(a) < T(x) > T(b) | T(c) < T(y) >"},
    {"｜a《x》｜", "| T(a) < T(x) > T(｜)"},
    // Not ruby: an empty group, an unclosed one, a lone 》.
    {"《》", "T(《》)"},
    {"｜《》", "T(｜《》)"},
    {"漢《かん", "T(漢《かん)"},
    {"a》b", "T(a》b)"},
    // Ruby text runs to the first 》.
    {"a《b《c》d》", "T(a) < T(b《c) > T(d》)"},
    // Annotations and external characters.
    {"理論［＃「理論」に傍点］", "T(理論) A(［＃「理論」に傍点］)"},
    {"※［＃「てへん＋丑」、第4水準2-12-93］", "X(※［＃「てへん＋丑」、第4水準2-12-93］)"},
    {"※印", "T(※印)"},
    {"※※［＃二の字点、1-2-22］", "T(※) X(※［＃二の字点、1-2-22］)"},
    {"［＃改ページ］", "A(［＃改ページ］)"},
    {"［＃］", "A(［＃］)"},
    // An external character inside a quoted reference belongs to it.
    {"巧慧※［＃「にんべん＋鐶のつくり」、3-下-27］薄［＃「巧慧※［＃「にんべん＋鐶のつくり」、3-"
     "下-27］薄」に白丸傍点］",
     "T(巧慧) X(※［＃「にんべん＋鐶のつくり」、3-下-27］) T(薄) "
     "A(［＃「巧慧※［＃「にんべん＋鐶のつくり」、3-下-27］薄」に白丸傍点］)"},
    // A whole annotation quoted inside another.
    {"はつきり［＃「はつきり」に傍点］と［＃「はつきり［＃「はつきり」に傍点］と」は底本では「はつ"
     "きりと」］",
     "T(はつきり) A(［＃「はつきり」に傍点］) T(と) "
     "A(［＃「はつきり［＃「はつきり」に傍点］と」は底本では「はつきりと」］)"},
    // Ruby inside an annotation body is not ruby of the line.
    {"萬一《まんいち》［＃「萬一《まんいち》」は底本では「萬　《まん　　》」］",
     "T(萬一) < T(まんいち) > A(［＃「萬一《まんいち》」は底本では「萬　《まん　　》」］)"},
    {"［＃｜］a《b》", "A(［＃｜］) T(a) < T(b) >"},
    {"［＃《］a》", "A(［＃《］) T(a》)"},
    // A 》 inside an annotation does not close ruby text.
    {"a《b［＃「》」に傍点］c》", "T(a) < T(b) A(［＃「》」に傍点］) T(c) >"},
    // External characters and annotations inside ruby text and bases.
    {"ブリ《ブリ※［＃濁点付き片仮名ワ、1-7-82］ール》",
     "T(ブリ) < T(ブリ) X(※［＃濁点付き片仮名ワ、1-7-82］) T(ール) >"},
    {"｜入［＃レ］道《みちにいる》", "| T(入) A(［＃レ］) T(道) < T(みちにいる) >"},
    {"剌［＃「刺」の左に「テフダ」の注記］《し》",
     "T(剌) A(［＃「刺」の左に「テフダ」の注記］) < T(し) >"},
    // Plain brackets nest inside an annotation only.
    {"［＃「［註］」に傍点］", "A(［＃「［註］」に傍点］)"},
    {"［註］［＃レ］", "T(［註］) A(［＃レ］)"},
    {"［a［＃レ］", "T(［a) A(［＃レ］)"},
    // Brackets inside a quote are text, so a note may quote a lone bracket;
    // a note with an unbalanced quote still closes at its ］.
    {"［＃「［」は底本では「（」］", "A(［＃「［」は底本では「（」］)"},
    {"［＃「］」はママ］あ", "A(［＃「］」はママ］) T(あ)"},
    {"［＃「なります」」は底本では「なります。」］",
     "A(［＃「なります」」は底本では「なります。」］)"},
    {"［＃「１９字下げて地より３字上げで］あ［＃「あ」に傍点］",
     "A(［＃「１９字下げて地より３字上げで］) T(あ) A(［＃「あ」に傍点］)"},
    {"［＃「a］b［＃「c」に傍点］", "A(［＃「a］) T(b) A(［＃「c」に傍点］)"},
    {"［＃「a［＃「b」に傍点］］", "T(［＃「a) A(［＃「b」に傍点］) T(］)"},
    // Unclosed openers are text; what they hold may still be annotations.
    {"［＃ここから", "T(［＃ここから)"},
    {"［＃a［＃b］", "T(［＃a) A(［＃b］)"},
    {"［＃a［b］", "T(［＃a［b］)"},
    {"［＃b］］", "A(［＃b］) T(］)"},
    {"※［＃a", "T(※［＃a)"},
    {"［＃", "T(［＃)"},
    {"＃］", "T(＃］)"},
};

TEST(AnnotationScanner, TokenisesLines)
{
    for (const TScanCase& c : kScanCases) {
        const std::u16string line = U16(c.line);
        const std::vector<TToken> tokens = ScanLine(line);
        EXPECT_EQ(DescribeTokens(line, tokens), c.tokens) << c.line;
        EXPECT_EQ(CoverageProblem(line, tokens), "") << c.line;
    }
}

TEST(AnnotationScanner, RandomLinesAreCoveredOnceInOrder)
{
    const char16_t alphabet[] = {u'《', u'》', u'｜', u'※',  u'［',
                                 u'＃', u'］', u'「', u'」', u'a'};
    std::mt19937 rng(7);
    std::vector<TToken> tokens;
    for (int round = 0; round < 20000; ++round) {
        std::u16string line(rng() % 24, u'a');
        for (char16_t& c : line)
            c = alphabet[rng() % std::size(alphabet)];
        ScanLine(line, tokens);
        ASSERT_EQ(CoverageProblem(line, tokens), "") << U8(line);
        bool inRuby = false;
        for (const TToken& t : tokens) {
            const std::u16string_view text =
                std::u16string_view(line).substr(t.begin, t.end - t.begin);
            switch (t.kind) {
            case TTokenKind::Annotation:
                ASSERT_TRUE(text.starts_with(u"［＃") && text.ends_with(u"］")) << U8(line);
                break;
            case TTokenKind::ExternalChar:
                ASSERT_TRUE(text.starts_with(u"※［＃") && text.ends_with(u"］")) << U8(line);
                break;
            case TTokenKind::RubyOpen:
                ASSERT_FALSE(inRuby) << U8(line);
                inRuby = true;
                break;
            case TTokenKind::RubyClose:
                ASSERT_TRUE(inRuby) << U8(line);
                inRuby = false;
                break;
            case TTokenKind::RubyBar:
                ASSERT_FALSE(inRuby) << U8(line);
                break;
            case TTokenKind::Text:
                // Ruby text ends at its first 》.
                if (inRuby) {
                    ASSERT_EQ(text.find(u'》'), std::u16string_view::npos) << U8(line);
                }
                break;
            }
        }
        ASSERT_FALSE(inRuby) << U8(line);
    }
}

// Hostile megabyte lines; a scanner that rescans from every opener takes
// minutes on these instead of milliseconds.
TEST(AnnotationScanner, HostileLongLinesScanInOnePass)
{
    const std::size_t n = 1 << 19; // units of a 1 MB line
    auto repeat = [&](std::u16string_view piece) {
        std::u16string s;
        while (s.size() + piece.size() <= n)
            s += piece;
        return s;
    };
    std::vector<TToken> tokens;
    for (std::u16string_view piece : {u"［＃「", u"「」", u"※［＃", u"《", u"｜《", u"［＃《"}) {
        const std::u16string line = repeat(piece);
        ScanLine(line, tokens);
        ASSERT_EQ(tokens.size(), 1u) << U8(piece);
        EXPECT_EQ(tokens[0].kind, TTokenKind::Text);
    }
    // Every opener closed at the very end: one annotation nested n/4 deep.
    std::u16string deep = repeat(u"［＃");
    const std::size_t opens = deep.size() / 2;
    deep.append(opens, u'］');
    ScanLine(deep, tokens);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].kind, TTokenKind::Annotation);
    // Many small annotations and ruby groups.
    const std::u16string_view piece = u"※［＃「「」」］｜漢《か［＃レ］ん》"; // X | T < T A T >
    const std::u16string many = repeat(piece);
    ScanLine(many, tokens);
    EXPECT_EQ(CoverageProblem(many, tokens), "");
    EXPECT_EQ(tokens.size(), many.size() / piece.size() * 8);
}

} // namespace
