// Lays random lines out at a random line length with random options and
// fixed advances (some characters made zero-width or very wide), and checks
// what every layout must hold: every cell of the line present once, display
// lines that start in order and end where the next begins, the line ends
// marked, no display line starting inside a surrogate pair or a 縦中横 run,
// every part of a 割り注 note balanced on its display line; and that the
// position model's conversions agree with the layout.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/document_loader.h"
#include "layout/layout_engine.h"
#include "layout/position_model.h"
#include "layout/test_metrics.h"
#include "notation/notation_loader.h"

#include "fuzz_text.h"

namespace {

[[noreturn]] void Fail(const char* what, std::size_t line, int k)
{
    std::fprintf(stderr, "layout invariant broken: %s (line %zu, at %d)\n", what, line, k);
    std::abort();
}

void Check(bool ok, const char* what, std::size_t line, int k = -1)
{
    if (!ok)
        Fail(what, line, k);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    // Line length 1..4096, the options, and advances of a few characters.
    const int lw = 1 + ((data[0] << 8 | data[1]) & 0x0FFF);
    const std::uint8_t flags = data[2];
    const std::uint8_t widths = data[3];
    data += 4;
    size -= 4;

    static const char16_t alphabet[] = {
        u' ',  u'　', u'a',  u'b',  u'1',  u'.',  u')',  u'(',   u'あ',  u'漢', u'字', u'、',
        u'。', u'「', u'」', u'ー', u'《', u'》', u'｜', u'\n',  u'※',   u'［', u'＃', u'］',
        u'傍', u'点', u'に', u'水', u'準', u'-',  u'２', 0xD840, 0xDC89, u'，', u'ｱ',  u'\t',
        u'縦', u'中', u'横', u'割', u'注', u'終', u'わ', u'り',  u'段',  u'階', u'大', u'な',
        u'文', u'レ', u'一', u'（', u'）', u'入', u'る', u'f',   u'g',   u'p',  u'n',  u'「',
        u'」', u'は', u'―',  u'…',  u'組', u'み', u'小', u'見',  u'出',  u'し', u'×',  u'2'};
    const std::u16string text = FuzzText(data, size, alphabet);

    // As written, or in the full notation (with pictures there, some of a
    // size of their own), which reaches 縦中横, sizes, 割り注, kanbun and
    // pictures.
    const bool full = flags & 0x10;
    static const TCharClasses classes;
    static TLineLoader loader(classes);
    TDocumentLines doc;
    if (full) {
        std::vector<std::u16string> lines;
        for (std::size_t start = 0;;) {
            const std::size_t end = text.find(u'\n', start);
            lines.emplace_back(text.substr(start, end - start));
            if (end == std::u16string::npos)
                break;
            start = end + 1;
        }
        AppendNotatedLines(lines, classes, doc,
                           [](std::string_view file) -> std::optional<TPictureSize> {
                               return TPictureSize{static_cast<int>(file.size()) * 40, 30};
                           });
    } else {
        std::int32_t pos = 0;
        for (std::size_t start = 0;;) {
            const std::size_t end = text.find(u'\n', start);
            pos += loader.Append(text.substr(start, end - start), pos, doc);
            if (end == std::u16string::npos)
                break;
            start = end + 1;
        }
    }

    const bool vertical = flags & 0x08;
    TTestMetrics metrics(vertical);
    metrics.SetDocumentStyles(doc.styleSummary, full);
    if (widths & 0x01)
        metrics.SetAdvance(u" ", false, 0);
    if (widths & 0x02)
        metrics.SetAdvance(u"漢", false, 5000);
    if (widths & 0x04)
        metrics.SetAdvance(u"か", true, 0);
    if (widths & 0x08)
        metrics.SetAdvance(u"あ", false, 1);
    TLayoutEngine engine(metrics);
    engine.Configure({.vertical = vertical,
                      .justify = (flags & 0x01) != 0,
                      .prohibit = (flags & 0x02) != 0,
                      .prohibitLatin = (flags & 0x04) != 0,
                      .rotateLatin = (flags & 0x20) != 0,
                      .autoTateChuYoko = (flags & 0x40) != 0,
                      .pageWidth = vertical ? 300 : lw,
                      .pageHeight = vertical ? lw : 300});

    TPositionModel model(engine);
    model.SetDocument(&doc);
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const TLogicalLineInfo& line = doc[i];
        const TLineLayout& li = model.LayoutOf(static_cast<std::int32_t>(i));
        Check(li.drawWidth == lw, "made for the line length", i);
        Check(li.lineCount >= 1, "at least one display line", i);
        Check(li.lineStarts[0] == 0, "the first display line starts at cell 0", i);
        if (line.IsEmptyLine()) {
            Check(li.cellCount == 0 && li.lineCount == 1, "an empty line is one empty display line",
                  i);
            continue;
        }
        Check(li.cellCount == line.linesize, "one cell a unit", i);
        for (int l = 1; l < li.lineCount; ++l) {
            const int s = li.lineStarts[l];
            Check(s > li.lineStarts[l - 1], "display lines start in order", i, l);
            Check(s <= li.cellCount, "display lines start inside the line", i, l);
            Check((li.cells[s - 1].attr & ATTR_LINE_END) != 0,
                  "the cell before a start ends a line", i, l);
            if (s < li.cellCount)
                Check(!(li.cells[s].attr & ATTR_PAIR_TAIL), "no start inside a pair", i, l);
        }
        // Pieces set as one are never split: no display line starts inside a
        // 縦中横 run, and the part of a 割り注 note on a display line has its
        // first half (rounded up) on the first sub-line, then the rest.
        for (int l = 0; l < li.lineCount; ++l) {
            const int first = li.lineStarts[l];
            const int end = l + 1 < li.lineCount ? li.lineStarts[l + 1] : li.cellCount;
            if (first < end) {
                const TCell& c = li.cells[first];
                Check(!(c.attr & ATTR_COMBINED) || c.advance > 0 || (c.attr & ATTR_PAIR_TAIL),
                      "no start inside a 縦中横 run", i, l);
            }
            int chars = 0;
            int second = 0;
            for (int k = first; k <= end; ++k) {
                const TCell* c = k < end ? &li.cells[k] : nullptr;
                const bool note = c && !(c->attr & ATTR_RUBY) &&
                                  unit_style::Inset(c->style) == unit_style::kWarichu;
                if (chars && (!note || (c->style & unit_style::kRunStart))) {
                    Check(chars - second == (chars + 1) / 2, "a note's part is balanced", i, k);
                    chars = second = 0;
                }
                if (!note || (c->attr & ATTR_PAIR_TAIL))
                    continue;
                ++chars;
                if (c->attr & ATTR_SUBLINE)
                    ++second;
                else
                    Check(second == 0, "the first sub-line comes first", i, k);
            }
        }
        if (li.cellCount > 0) {
            const std::uint16_t last = li.cells[li.cellCount - 1].attr;
            Check((last & ATTR_LOGICAL_END) && (last & ATTR_LINE_END),
                  "the last cell ends the line", i);
        }
        // Every display line maps to its first offset and back.
        for (int l = 0; l < li.lineCount; ++l) {
            const std::int32_t offset = model.GetCharOffset(static_cast<std::int32_t>(i), l);
            if (li.lineStarts[l] >= line.linesize)
                continue; // an empty last display line has no offset of its own
            std::int32_t idx = -1;
            const std::int32_t back = model.GetLineOffset(offset, idx);
            Check(idx == static_cast<std::int32_t>(i) && back == l,
                  "offsets and display lines agree", i, l);
        }
    }
    // Steps by display lines reach both ends and come back.
    if (!doc.empty()) {
        std::int32_t idx = 0;
        const std::int32_t line = model.DisplayLinesForward(0, 0, 1 << 20, idx);
        Check(idx == static_cast<std::int32_t>(doc.size() - 1),
              "a long step forward ends at the last line", 0);
        std::int32_t back = -1;
        const std::int32_t first = model.DisplayLinesBack(idx, line, 1 << 20, back);
        Check(back == 0 && first == 0, "a long step back ends at the top", 0);
    }
    return 0;
}
