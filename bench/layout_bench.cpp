// Layout throughput with the real font set, and the cost of a first page.
#if ORVEL_WITH_GUI
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "document/document_loader.h"
#include "layout/layout_engine.h"
#include "render/font_set.h"

namespace {

// A generated novel of about 6 MB (as Shift_JIS): paragraphs of kanji and
// kana with a ruby group every 20 characters or so, punctuation, brackets,
// now and then a Latin word, and blank lines.
TDocumentLines MakeDocument(std::size_t targetUnits)
{
    static const std::u16string kanji = u"漢字東京都雨門下人老婆羅生楼上梯子死骸";
    static const std::u16string kana =
        u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめも";
    TCharClasses classes;
    TLineLoader loader(classes);
    TDocumentLines list;
    std::uint32_t seed = 1;
    auto next = [&](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    std::size_t units = 0;
    std::int32_t pos = 0;
    while (units < targetUnits) {
        std::u16string line = u"　";
        const std::uint32_t length = 40 + next(300);
        while (line.size() < length) {
            switch (next(24)) {
            case 0:
                line += u"「";
                break;
            case 1:
                line += u"」";
                break;
            case 2:
                line += u"、";
                break;
            case 3:
                line += u"。";
                break;
            case 4:
                line += u" Latin words ";
                break;
            case 5:
            case 6:
                line += kanji[next(kanji.size())];
                line += kanji[next(kanji.size())];
                line += u"《";
                for (std::uint32_t k = 0, n = 2 + next(4); k < n; ++k)
                    line += kana[next(kana.size())];
                line += u"》";
                break;
            default:
                line += next(3) ? kana[next(kana.size())] : kanji[next(kanji.size())];
            }
        }
        units += line.size() + 2;
        pos += loader.Append(line, pos, list);
        if (next(4) == 0)
            pos += loader.Append(u"", pos, list);
    }
    return list;
}

TDocumentLines& Document()
{
    static TDocumentLines doc = MakeDocument(3u << 20); // ~3M units, ~6 MB in Shift_JIS
    return doc;
}

struct RealFonts {
    TFontSet fonts;
    RealFonts(bool vertical)
    {
        fonts.Configure(TViewSettings{}, vertical); // ＭＳ 明朝 16 pt, ruby at half
    }
    // A typical line: 40 full-width characters.
    int LineLength() { return 40 * fonts.GetFontWidth(u"あ", 0); }
};

// Arguments: vertical, and lines typeset as the full notation sets them.
void BM_LayoutWholeDocument(benchmark::State& state)
{
    const bool vertical = state.range(0) != 0;
    const bool typeset = state.range(1) != 0;
    RealFonts real(vertical);
    TLayoutEngine engine(real.fonts);
    engine.Configure({.vertical = vertical, .typeset = typeset});
    TDocumentLines& doc = Document();
    const int lw = real.LineLength();
    std::int64_t cells = 0;
    TLayoutCache layouts;
    layouts.Reset(doc.size());
    for (auto _ : state) {
        layouts.Invalidate();
        for (std::size_t i = 0; i < doc.size(); ++i) {
            engine.LayOutLine(lw, doc[i], layouts[i], false);
            cells += layouts[i].cellCount;
        }
    }
    state.counters["cells_per_second"] =
        benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
    state.SetLabel(std::string(vertical ? "vertical" : "horizontal") + (typeset ? " typeset" : ""));
}
BENCHMARK(BM_LayoutWholeDocument)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The lines of one full page (40 display lines of 40 characters) laid out
// from scratch, as after opening a document.
void BM_FirstPage(benchmark::State& state)
{
    const bool vertical = state.range(0) != 0;
    RealFonts real(vertical);
    TLayoutEngine engine(real.fonts);
    engine.Configure({.vertical = vertical});
    const int lw = real.LineLength();
    TDocumentLines& doc = Document();
    TLayoutCache layouts;
    layouts.Reset(doc.size());
    for (auto _ : state) {
        int displayLines = 0;
        for (std::size_t i = 0; i < doc.size() && displayLines < 40; ++i) {
            engine.LayOutLine(lw, doc[i], layouts[i], true);
            displayLines += layouts[i].lineCount;
        }
        benchmark::DoNotOptimize(displayLines);
    }
    state.SetLabel(vertical ? "vertical" : "horizontal");
}
BENCHMARK(BM_FirstPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
#endif
