// Layout of hostile lines, with fixed advances: a megabyte of white space on
// one line, ASCII spaces (Arg 0) or ideographic spaces (Arg 1); and lines of
// the inline forms at a quarter, a half and a whole megabyte (2^20 units), so
// the time per megabyte shows whether they stay linear: half-width digits in
// vertical writing with automatic 縦中横, alone or in runs of two among kana;
// Latin without a space, turned; one 割り注 note as long as the line.
#include <benchmark/benchmark.h>

#include <string>

#include "document/document_loader.h"
#include "layout/layout_engine.h"
#include "layout/test_metrics.h"

namespace {

void BM_LayoutLineOfWhiteSpace(benchmark::State& state)
{
    const char16_t space = state.range(0) ? u'\u3000' : u' ';
    TCharClasses classes;
    TLineLoader loader(classes);
    TDocumentLines doc;
    loader.Append(std::u16string(1 << 20, space), 0, doc);
    TTestMetrics metrics;
    TLayoutEngine engine(metrics);
    TLineLayout layout;
    for (auto _ : state) {
        layout.Drop();
        engine.LayOutLine(640, doc[0], layout, false);
        benchmark::DoNotOptimize(layout.lineCount);
    }
    state.SetLabel(state.range(0) ? "ideographic spaces" : "ASCII spaces");
}
BENCHMARK(BM_LayoutLineOfWhiteSpace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// units units of piece over and over, as the as-written loader cuts them.
TDocumentLines RepeatedLine(std::u16string_view piece, std::size_t units)
{
    std::u16string text;
    text.reserve(units);
    while (text.size() < units)
        text += piece.substr(0, units - text.size());
    TCharClasses classes;
    TLineLoader loader(classes);
    TDocumentLines doc;
    loader.Append(text, 0, doc);
    return doc;
}

// Lays the line out again and again, reporting the units laid out per second.
void LayOutRepeatedly(benchmark::State& state, const TLogicalLineInfo& line, bool vertical,
                      bool autoTcy, bool rotateLatin)
{
    TTestMetrics metrics(vertical);
    TLayoutEngine engine(metrics);
    engine.Configure(
        {.vertical = vertical, .rotateLatin = rotateLatin, .autoTateChuYoko = autoTcy});
    TLineLayout layout;
    for (auto _ : state) {
        layout.Drop();
        engine.LayOutLine(640, line, layout, false);
        benchmark::DoNotOptimize(layout.lineCount);
    }
    state.SetItemsProcessed(state.iterations() * line.linesize);
}

void BM_LayoutDigitsWithAutomaticTateChuYoko(benchmark::State& state)
{
    // Arg 1: "あ12" over and over, every pair a 縦中横 run.
    const TDocumentLines doc = RepeatedLine(state.range(1) ? u"あ12" : u"0123456789",
                                            static_cast<std::size_t>(state.range(0)));
    LayOutRepeatedly(state, doc[0], true, true, false);
    state.SetLabel(state.range(1) ? "pairs among kana" : "digits only");
}
BENCHMARK(BM_LayoutDigitsWithAutomaticTateChuYoko)
    ->ArgsProduct({{1 << 18, 1 << 19, 1 << 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_LayoutTurnedLatinWithoutSpaces(benchmark::State& state)
{
    const TDocumentLines doc =
        RepeatedLine(u"abcdefghijklmnopqrstuvwxyz", static_cast<std::size_t>(state.range(0)));
    LayOutRepeatedly(state, doc[0], true, false, true);
}
BENCHMARK(BM_LayoutTurnedLatinWithoutSpaces)
    ->Arg(1 << 18)
    ->Arg(1 << 19)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

// One note of kana and kanji as long as the line, in both directions.
void BM_LayoutLongWarichuNote(benchmark::State& state)
{
    const auto units = static_cast<std::size_t>(state.range(0));
    const std::u16string_view piece = u"古くは石に作る海による";
    TLineText t;
    while (t.text.size() < units)
        t.text += piece.substr(0, units - t.text.size());
    t.attr.assign(units, 0);
    t.style.assign(units, unit_style::kWarichu << unit_style::kInsetShift);
    t.style[0] |= unit_style::kRunStart;
    TTextEntry atom;
    atom.length = static_cast<std::uint32_t>(units);
    t.Str.push_back(atom);
    TDocumentLines doc;
    TLogicalLineInfo line;
    line.atoms = doc.Store(t);
    line.linesize = static_cast<std::int32_t>(units);

    const bool vertical = state.range(1) != 0;
    LayOutRepeatedly(state, line, vertical, false, false);
    state.SetLabel(vertical ? "vertical" : "horizontal");
}
BENCHMARK(BM_LayoutLongWarichuNote)
    ->ArgsProduct({{1 << 18, 1 << 19, 1 << 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
