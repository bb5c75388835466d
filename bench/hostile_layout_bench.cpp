// Layout of hostile lines: a megabyte of white space on one line, ASCII spaces
// (Arg 0) or ideographic spaces (Arg 1), with fixed advances.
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
    TOrvelList doc;
    loader.Append(std::u16string(1 << 20, space), 0, doc);
    TTestMetrics metrics;
    TLayoutEngine engine(metrics);
    TLineLayout layout;
    for (auto _ : state) {
        layout.Drop();
        engine.RebuildVramData(640, doc[0], layout, false);
        benchmark::DoNotOptimize(layout.LineCount);
    }
    state.SetLabel(state.range(0) ? "ideographic spaces" : "ASCII spaces");
}
BENCHMARK(BM_LayoutLineOfWhiteSpace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
