// Counting the pages of a 20 MB document in slices, as the window does while
// it is idle: the time of one slice (what the window can be kept waiting) and
// the whole count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "document/line_reader.h"
#include "layout/paginator.h"
#include "layout/test_metrics.h"
#include "notation/notation_loader.h"
#include "platform/byte_stream.h"

namespace {

constexpr int kSliceLines = 200; // what the window lays out per idle turn

// About 20 MB of real text (the corpus read again and again), in the full
// notation; a synthetic book of the same size without the corpus.
const TDocumentLines& BigDocument()
{
    static TDocumentLines doc = [] {
        std::vector<std::u16string> lines;
        std::size_t bytes = 0;
        const std::filesystem::path dir = ORVEL_CORPUS_DIR;
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(dir))
            for (const auto& e : std::filesystem::directory_iterator(dir))
                if (e.path().extension() == ".txt")
                    files.push_back(e.path());
        std::sort(files.begin(), files.end());
        while (bytes < 20u << 20) {
            if (files.empty()) {
                lines.push_back(std::u16string(120, u'あ'));
                bytes += 242;
                continue;
            }
            for (const auto& f : files) {
                std::unique_ptr<TFileStream> s = TFileStream::Open(f.string());
                if (!s)
                    continue;
                TLineReader reader;
                reader.InitReadStream(*s);
                std::uint32_t crc = 0;
                for (std::u16string& line : reader.ReadAllLines(*s, crc))
                    lines.push_back(std::move(line));
                bytes += static_cast<std::size_t>(std::filesystem::file_size(f));
            }
        }
        TCharClasses classes;
        TDocumentLines list;
        AppendNotatedLines(lines, classes, list);
        return list;
    }();
    return doc;
}

struct TPages {
    TTestMetrics metrics{true};
    TLayoutEngine engine{metrics};
    TPositionModel model{engine};
    TPaginator pages;

    TPages()
    {
        engine.Configure({.vertical = true, .pageWidth = 900, .pageHeight = 40 * 26});
        metrics.SetDocumentStyles(BigDocument().styleSummary, false);
        model.SetDocument(&BigDocument());
    }
    int Feeds() { return metrics.GetYLines(engine.Config().PageExtent()); }
};

void BM_PaginationSlice(benchmark::State& state)
{
    TPages p;
    for (auto _ : state) {
        if (!p.pages.Step(p.model, p.Feeds(), kSliceLines))
            p.pages.Reset();
    }
    state.SetItemsProcessed(state.iterations() * kSliceLines);
}
BENCHMARK(BM_PaginationSlice)->Unit(benchmark::kMillisecond);

void BM_PaginateTwentyMegabytes(benchmark::State& state)
{
    const TDocumentLines& doc = BigDocument();
    std::int64_t pages = 0;
    for (auto _ : state) {
        TPages p;
        while (p.pages.Step(p.model, p.Feeds(), kSliceLines)) {
        }
        pages = static_cast<std::int64_t>(p.pages.PageStarts().size());
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["lines"] = static_cast<double>(doc.size());
    state.SetBytesProcessed(state.iterations() * (std::int64_t{20} << 20));
}
BENCHMARK(BM_PaginateTwentyMegabytes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
