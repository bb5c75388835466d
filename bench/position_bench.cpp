// Finding the page that holds an offset near the end of a long document.
#include <benchmark/benchmark.h>

#include "document/document_loader.h"
#include "layout/position_model.h"
#include "layout/test_metrics.h"

namespace {

void BM_FindPageNearTheEnd(benchmark::State& state)
{
    // 200,000 logical lines: paragraphs of 20-200 characters and blank lines.
    TCharClasses classes;
    TLineLoader loader(classes);
    TDocumentLines doc;
    std::int32_t pos = 0;
    std::uint32_t seed = 7;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const std::size_t length = (seed >> 8) % 4 == 0 ? 0 : 20 + (seed >> 12) % 180;
        pos += loader.Append(std::u16string(length, u'あ'), pos, doc);
    }
    TTestMetrics metrics;
    TLayoutEngine engine(metrics);
    engine.Configure({.pageWidth = 40 * 17, .pageHeight = 700});
    TPositionModel model(engine);
    model.SetDocument(&doc);
    const std::int32_t target = pos - 50;
    std::int32_t idx = 0;
    for (auto _ : state) {
        // The line is laid out afresh every time, as on the first visit.
        if (idx < static_cast<std::int32_t>(doc.size()))
            model.Layouts()[static_cast<std::size_t>(idx)].drawWidth = -1;
        benchmark::DoNotOptimize(model.GetLineOffset(target, idx));
    }
}
BENCHMARK(BM_FindPageNearTheEnd)->Unit(benchmark::kMicrosecond);

} // namespace
