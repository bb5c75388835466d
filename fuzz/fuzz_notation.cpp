// Runs one line of arbitrary UTF-16 units through notation scanning, body
// classification, reference resolution and the full-notation line builder,
// and checks that the tokens cover the line once in order, that every unit
// and target lies in the line, and that the built line is a consistent piece
// of a document no longer than the line allows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/char_classes.h"
#include "document/document_loader.h"
#include "notation/annotation_body.h"
#include "notation/annotation_scanner.h"
#include "notation/notation_line.h"
#include "notation/reference_resolver.h"

#include "fuzz_text.h"

namespace {

// One line made from the input bytes takes two paths: it is scanned into tokens, which are
// classified and then resolved into visible units and annotations, and it is also handed whole to
// the line builder. Each stage's result is checked before the next stage runs, since later checks
// index with values that earlier ones have bounded. A broken rule prints its text and an index,
// then aborts, which the fuzzer records as a crash. The builder and its output object live on
// between inputs.
[[noreturn]] void Fail(const char* what, std::size_t at)
{
    std::fprintf(stderr, "broken: %s (at %zu)\n", what, at);
    std::abort();
}

// What the index counts depends on the check: a token, unit, annotation, entry or picture, or an
// offset in the line. It stays 0 for checks on the line as a whole.
void Check(bool ok, const char* what, std::size_t at = 0)
{
    if (!ok)
        Fail(what, at);
}

// Resolves a one-unit body to that unit, two units to a pair of characters,
// and leaves the rest unresolved, so every path of unit comparison is taken.
std::u16string StubResolve(std::u16string_view body)
{
    if (body.size() == 1)
        return std::u16string(body);
    // One code point outside the basic plane, stored as the surrogate pair D842 DF9F; the
    // three-unit case below also gives two units, but as a base character and a combining mark.
    if (body.size() == 2)
        return u"\U00020B9F";
    if (body.size() == 3)
        return u"か\u309A";
    return {};
}

// Compares addresses, not text, so an equal string held elsewhere fails. An empty view passes
// wherever it points, because a part that is absent may have no address in the line.
bool Inside(std::u16string_view outer, std::u16string_view inner)
{
    return inner.empty() || (inner.data() >= outer.data() &&
                             inner.data() + inner.size() <= outer.data() + outer.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Bytes map onto the notation's characters so the fuzzer reaches nested
    // annotations, quotes and ruby quickly; the high bit selects a raw unit.
    static const char16_t alphabet[] = {
        u'《', u'》', u'｜', u'※',  u'［', u'＃', u'］', u'「',  u'」',  u'に', u'は', u'の',
        u'左', u'傍', u'点', u'線', u'終', u'わ', u'り', u'こ',  u'か',  u'ら', u'で', u'注',
        u'記', u'付', u'き', u'ル', u'ビ', u'底', u'本', u'マ',  u'、',  u'２', u'段', u'階',
        u'大', u'な', u'文', u'字', u'a',  u'あ', u'漢', 0xD840, 0xDC89, u'白', u'丸', u'太',
        u'／', u'＼', u'″',  u'〔', u'〕', u'\'', u'e',  u'3',   u'-',   u'1',  u'U',  u'+',
        u'縦', u'中', u'横', u'割', u'組', u'み', u'小', u'上',  u'下',  u'レ', u'一', u'（',
        u'）', u'入', u'る', u'f',  u'.',  u'p',  u'n',  u'g',   u'×',   u'ン', u'キ', u'罫'};
    const std::u16string line = FuzzText(data, size, alphabet);
    const std::u16string_view view = line;

    const std::vector<TToken> tokens = ScanLine(line);
    std::uint32_t pos = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const TToken& t = tokens[i];
        // pos holds the end of the previous token, so a gap or an overlap fails here: [0,2) then
        // [2,5) passes, [0,2) then [3,5) does not. Empty tokens fail too.
        Check(t.begin == pos && t.end > t.begin, "tokens cover the line once in order", i);
        pos = t.end;
        if (t.kind == TTokenKind::Annotation || t.kind == TTokenKind::ExternalChar) {
            const std::u16string_view text = view.substr(t.begin, t.end - t.begin);
            const std::u16string_view open = t.kind == TTokenKind::Annotation ? u"［＃" : u"※［＃";
            Check(text.starts_with(open) && text.ends_with(u"］"), "annotation brackets", i);
            const std::u16string_view body = AnnotationBody(view, t);
            const TAnnotationBody b = ClassifyAnnotationBody(body);
            Check(Inside(body, b.target) && Inside(body, b.argument), "views in the body", i);
            // These two names are accepted by their text, since they may be constants instead of
            // views into the body.
            Check(Inside(body, b.name) || b.name == u"注記付き" || b.name == u"ルビ付き",
                  "name in the body", i);
        }
    }
    // Catches a tail left without a token; an empty line with no tokens passes as 0 == 0.
    Check(pos == line.size(), "tokens reach the end of the line", pos);

    const TLineAnnotations r = ResolveLine(line, tokens, StubResolve);
    std::uint32_t unitEnd = 0;
    for (std::size_t i = 0; i < r.units.size(); ++i) {
        const TVisibleUnit& u = r.units[i];
        // Unlike tokens, units may leave gaps, as the source of an annotation need not be visible:
        // [0,1) then [5,6) passes, but overlapping units fail.
        Check(u.begin >= unitEnd && u.end > u.begin && u.end <= line.size(), "units in order", i);
        unitEnd = u.end;
    }
    for (std::size_t i = 0; i < r.annotations.size(); ++i) {
        const TResolvedAnnotation& a = r.annotations[i];
        Check(a.token < tokens.size() && tokens[a.token].kind == TTokenKind::Annotation,
              "annotation token", i);
        // These three are indexes into r.units, while sourceBegin and sourceEnd below are offsets
        // in the line. position may equal the number of units, for an annotation after the last
        // one.
        Check(a.targetBegin <= a.targetEnd && a.targetEnd <= a.position &&
                  a.position <= r.units.size(),
              "target before the annotation", i);
        Check(a.sourceBegin <= a.sourceEnd && a.sourceEnd <= tokens[a.token].begin,
              "target source inside the line, before the annotation", i);
        // An empty target range has no first or last unit to compare, and with targetEnd at 0 the
        // index targetEnd - 1 would wrap round.
        const bool hasUnits = a.targetBegin < a.targetEnd;
        if (hasUnits)
            Check(r.units[a.targetBegin].begin == a.sourceBegin &&
                      r.units[a.targetEnd - 1].end == a.sourceEnd,
                  "target units match its source", i);
        const bool resolved =
            a.rule != TResolveRule::NotReference && a.rule != TResolveRule::NoTarget;
        // Ruby notes are exempt: they may count as resolved with no visible units in their target.
        if (resolved && !IsRubyNote(a.body.op))
            Check(hasUnits, "a resolved reference has units", i);
        // The bound is tested first, so the partner's entry is read only when it exists; the link
        // must then lead back to i.
        if (a.partner != TResolvedAnnotation::kUnpaired)
            Check(a.partner < r.annotations.size() && r.annotations[a.partner].partner == i,
                  "range partners point at each other", i);
    }

    static const TCharClasses classes;
    static TNotationLineBuilder builder = [] {
        TNotationLineBuilder b(SharedUnitClasses(classes));
        // Some pictures are there, some without a size of their own.
        b.SetPictureProbe([](std::string_view file) -> std::optional<TPictureSize> {
            // The length of the name picks the case: "ab.png" has 6 bytes and is not found,
            // "abc.png" has 7 and gets a default size, "a.png" has 5 and gets 40 by 30.
            if (file.size() % 3 == 0)
                return std::nullopt;
            return file.size() % 3 == 1 ? TPictureSize{} : TPictureSize{40, 30};
        });
        return b;
    }();
    // Reused for every input, so text or entries left over from an earlier, longer line would show
    // up in the size checks below.
    static TLineText out;
    // The first byte selects the part of the document but is not consumed: it also went into the
    // line through FuzzText.
    const TLinePart part = size > 0 && data[0] == 0xFF ? TLinePart::Footer : TLinePart::Body;
    builder.Build(line, part, out);
    Check(out.attr.size() == out.text.size(), "one attribute byte per unit");
    Check(out.style.empty() || out.style.size() == out.text.size(), "one style per unit or none");
    Check(out.text.size() <= 2 * line.size(), "the built line stays within twice the line");
    std::size_t covered = 0;
    for (const TTextList* list : {&out.Str, &out.Ruby}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            const TTextEntry& e = (*list)[i];
            Check(std::size_t(e.start) + e.length <= out.text.size(), "entry inside the text", i);
            // The lengths of both lists go into one sum: for a text of 6 units, 4 in Str and 2 in
            // Ruby add up.
            covered += e.length;
            const std::int32_t index = e.info.index;
            // An entry's index points into the opposite list, so it is bounded by that list's
            // size; -1 marks an entry without a partner.
            const std::size_t other = list == &out.Str ? out.Ruby.size() : out.Str.size();
            Check(index >= -1 && (index < 0 || std::size_t(index) < other), "pairing index", i);
        }
    }
    Check(covered == out.text.size(), "entries cover the text once");
    Check(builder.LinePictures().size() == out.pictures.size(), "a name for every picture");
    for (std::size_t i = 0; i < out.pictures.size(); ++i) {
        const TPictureCell& p = out.pictures[i];
        // The unit is bounded before it is used as an index; it must hold U+FFFC, the object
        // replacement character, and carry the picture style.
        Check(p.unit >= 0 && std::size_t(p.unit) < out.text.size() &&
                  out.text[std::size_t(p.unit)] == u'\uFFFC' &&
                  (out.style[std::size_t(p.unit)] & unit_style::kPicture),
              "a picture stands on its own unit", i);
        Check(p.width > 0 && p.height > 0, "a picture shown has a size", i);
        // The comparison is strict, so two pictures cannot share a unit.
        Check(i == 0 || out.pictures[i - 1].unit < p.unit, "pictures in line order", i);
    }
    return 0;
}
