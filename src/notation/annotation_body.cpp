#include "notation/annotation_body.h"

#include <array>
#include <optional>
#include <utility>

namespace {

using std::u16string_view;

struct TNamedOp {
    u16string_view name;
    TNotationOp op;
};

// Operations that take a quoted target or a range; names compare whole.
constexpr std::array<TNamedOp, 16> kStyleOps = {{
    {u"傍点", TNotationOp::SesameDots},
    {u"白ゴマ傍点", TNotationOp::WhiteSesameDots},
    {u"丸傍点", TNotationOp::BlackCircleDots},
    {u"白丸傍点", TNotationOp::WhiteCircleDots},
    {u"黒三角傍点", TNotationOp::BlackTriangleDots},
    {u"白三角傍点", TNotationOp::WhiteTriangleDots},
    {u"二重丸傍点", TNotationOp::DoubleCircleDots},
    {u"蛇の目傍点", TNotationOp::FisheyeDots},
    {u"ばつ傍点", TNotationOp::CrossDots},
    {u"傍線", TNotationOp::SolidLine},
    {u"二重傍線", TNotationOp::DoubleLine},
    {u"鎖線", TNotationOp::ChainLine},
    {u"破線", TNotationOp::DashedLine},
    {u"波線", TNotationOp::WavyLine},
    {u"太字", TNotationOp::Bold},
    {u"斜体", TNotationOp::Italic},
}};

std::optional<TNotationOp> StyleOp(u16string_view name)
{
    for (const TNamedOp& n : kStyleOps)
        if (n.name == name)
            return n.op;
    return std::nullopt;
}

// Ranges of later stages that close with the same words plus 終わり.
constexpr std::array<u16string_view, 9> kOtherRanges = {
    u"割り注",       u"縦中横",       u"横組み",     u"罫囲み",     u"キャプション",
    u"上付き小文字", u"下付き小文字", u"行右小書き", u"行左小書き",
};

// Lines of a block that a bare …終わり also closes.
constexpr std::array<u16string_view, 4> kBlockOnly = {u"字下げ", u"地付き", u"字上げ", u"字詰め"};

bool IsDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'０' && c <= u'９');
}

bool StartsWith(u16string_view s, u16string_view p)
{
    return s.substr(0, p.size()) == p;
}

bool EndsWith(u16string_view s, u16string_view p)
{
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// The words a size range shares with its end: ２段階大きな文字 → 大きな文字.
std::optional<u16string_view> SizeName(u16string_view name)
{
    std::size_t i = 0;
    while (i < name.size() && IsDigit(name[i]))
        ++i;
    if (i == 0 || !StartsWith(name.substr(i), u"段階"))
        return std::nullopt;
    u16string_view rest = name.substr(i + 2);
    if (rest == u"大きな文字" || rest == u"小さな文字")
        return rest;
    return std::nullopt;
}

// 大見出し, 同行中見出し, 窓小見出し …
bool IsHeadingName(u16string_view name)
{
    if (StartsWith(name, u"同行") || StartsWith(name, u"窓"))
        name = name.substr(name[0] == u'窓' ? 1 : 2);
    return name == u"大見出し" || name == u"中見出し" || name == u"小見出し";
}

bool IsOtherRangeName(u16string_view name)
{
    if (IsHeadingName(name))
        return true;
    for (u16string_view r : kOtherRanges)
        if (r == name)
            return true;
    return false;
}

// 「Y」 followed by exactly tail; Y is returned without its quotes.
std::optional<u16string_view> QuotedThen(u16string_view s, u16string_view tail)
{
    if (s.empty() || s[0] != u'「')
        return std::nullopt;
    const std::size_t close = MatchQuote(s, 0);
    if (close == u16string_view::npos || close == 1 || s.substr(close + 1) != tail)
        return std::nullopt;
    return s.substr(1, close - 1);
}

TAnnotationBody Unknown()
{
    return {};
}

TAnnotationBody ClassifyReference(u16string_view body)
{
    TAnnotationBody r;
    r.shape = TAnnotationShape::Reference;
    std::size_t close = MatchQuote(body, 0);
    if (close == u16string_view::npos || close == 1)
        return Unknown();
    // A quoted text that ends in a closing quote of its own: 「なります」」は….
    while (close + 1 < body.size() && body[close + 1] == u'」')
        ++close;
    r.target = body.substr(1, close - 1);
    u16string_view rest = body.substr(close + 1);
    bool wa = false;
    if (StartsWith(rest, u"の左に")) {
        r.left = true;
        rest.remove_prefix(3);
    } else if (StartsWith(rest, u"に")) {
        rest.remove_prefix(1);
    } else if (StartsWith(rest, u"は")) {
        wa = true;
        rest.remove_prefix(1);
    } else {
        return Unknown();
    }
    if (rest.empty())
        return Unknown();
    r.name = rest;
    if (std::optional<TNotationOp> op = StyleOp(rest)) {
        r.op = *op;
        return r;
    }
    if (wa && !r.left) {
        if (StartsWith(rest, u"底本では")) {
            if (std::optional<u16string_view> y = QuotedThen(rest.substr(4), u"")) {
                r.op = TNotationOp::CorrectionNote;
                r.argument = *y;
                return r;
            }
        }
        if (rest == u"ママ") {
            r.op = TNotationOp::AsPrintedNote;
            return r;
        }
    }
    if (!wa) {
        if (std::optional<u16string_view> y = QuotedThen(rest, u"の注記")) {
            r.op = TNotationOp::Gloss;
            r.argument = *y;
            return r;
        }
        if (std::optional<u16string_view> y = QuotedThen(rest, u"のルビ")) {
            r.op = TNotationOp::Ruby;
            r.argument = *y;
            return r;
        }
    }
    r.op = TNotationOp::Other;
    return r;
}

TAnnotationBody ClassifyRubyNote(u16string_view body)
{
    TAnnotationBody r = ClassifyReference(body.substr(3));
    if (r.shape != TAnnotationShape::Reference || r.left)
        return Unknown();
    if (r.op == TNotationOp::CorrectionNote)
        r.op = TNotationOp::RubyCorrectionNote;
    else if (r.op == TNotationOp::AsPrintedNote)
        r.op = TNotationOp::RubyAsPrintedNote;
    else
        return Unknown();
    return r;
}

TAnnotationBody ClassifyEnd(u16string_view body)
{
    TAnnotationBody r;
    u16string_view name = body.substr(0, body.size() - 3);
    r.shape = TAnnotationShape::RangeEnd;
    if (StartsWith(name, u"ここで")) {
        r.shape = TAnnotationShape::BlockEnd;
        name.remove_prefix(3);
    }
    if (name.empty())
        return Unknown();
    r.name = name;
    const bool left = StartsWith(name, u"左に");
    const u16string_view side = left ? name.substr(2) : name;
    if (std::optional<TNotationOp> op = StyleOp(side)) {
        r.op = *op;
        r.left = left;
        r.name = side;
        return r;
    }
    if (std::optional<u16string_view> y = QuotedThen(side, u"の注記付き")) {
        r.op = TNotationOp::Gloss;
        r.argument = *y;
        r.left = left;
        r.name = u"注記付き";
        return r;
    }
    if (std::optional<u16string_view> y = QuotedThen(side, u"のルビ付き")) {
        r.op = TNotationOp::Ruby;
        r.argument = *y;
        r.left = left;
        r.name = u"ルビ付き";
        return r;
    }
    for (u16string_view b : kBlockOnly)
        if (name == b)
            r.shape = TAnnotationShape::BlockEnd;
    r.op = TNotationOp::Other;
    return r;
}

TAnnotationBody ClassifyStart(u16string_view body)
{
    TAnnotationBody r;
    r.shape = TAnnotationShape::RangeStart;
    u16string_view name = body;
    if (StartsWith(name, u"左に")) {
        r.left = true;
        name.remove_prefix(2);
    }
    r.name = name;
    if (std::optional<TNotationOp> op = StyleOp(name)) {
        r.op = *op;
        return r;
    }
    if (name == u"注記付き" || name == u"ルビ付き") {
        r.op = name == u"注記付き" ? TNotationOp::Gloss : TNotationOp::Ruby;
        return r;
    }
    r.left = false;
    r.name = body;
    r.op = TNotationOp::Other;
    if (std::optional<u16string_view> size = SizeName(body))
        r.name = *size;
    else if (!IsOtherRangeName(body))
        r.shape = TAnnotationShape::Point;
    return r;
}

} // namespace

std::size_t MatchQuote(std::u16string_view s, std::size_t open)
{
    std::size_t depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        if (s[i] == u'「') {
            ++depth;
        } else if (s[i] == u'」') {
            if (--depth == 0)
                return i;
        }
    }
    return std::u16string_view::npos;
}

TAnnotationBody ClassifyAnnotationBody(std::u16string_view body)
{
    if (body.empty())
        return Unknown();
    // Pictures name their file and may quote a caption: 「…」のキャプション付きの図（…）入る.
    if (EndsWith(body, u"入る")) {
        TAnnotationBody r;
        r.shape = TAnnotationShape::Point;
        r.op = TNotationOp::Other;
        r.name = body;
        return r;
    }
    if (StartsWith(body, u"ルビの「"))
        return ClassifyRubyNote(body);
    // A range end may quote its parameter first: 「Y」の注記付き終わり.
    if (body[0] == u'「' && !EndsWith(body, u"の注記付き終わり") &&
        !EndsWith(body, u"のルビ付き終わり"))
        return ClassifyReference(body);
    if (EndsWith(body, u"終わり"))
        return ClassifyEnd(body);
    if (StartsWith(body, u"ここから")) {
        TAnnotationBody r;
        r.shape = TAnnotationShape::BlockStart;
        r.name = body.substr(4);
        if (r.name.empty())
            return Unknown();
        const std::optional<TNotationOp> op = StyleOp(r.name);
        r.op = op ? *op : TNotationOp::Other;
        return r;
    }
    return ClassifyStart(body);
}
