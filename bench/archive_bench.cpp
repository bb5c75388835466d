// Reading texts from archives: the walk over many entries before the text
// should grow with the entries, and a text read from its zip should cost
// little more than inflating it. Run with several sizes and compare.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/archive_reader.h"

#include "../tests/support/zip_builder.h"

namespace {

void BM_ArchiveTextAfterManyEntries(benchmark::State& state)
{
    std::vector<TZipEntry> entries;
    for (int i = 0; i < state.range(0); ++i)
        entries.emplace_back("d/fig" + std::to_string(i) + ".png", "x", false);
    entries.emplace_back("t.txt", "text");
    const std::string zip = MakeZip(entries);
    TArchiveLimits limits;
    limits.maxEntries = 1'000'000;
    for (auto _ : state) {
        TArchiveFile text;
        benchmark::DoNotOptimize(ReadArchiveTextFromMemory(
            reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size(), text, nullptr, limits));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ArchiveTextAfterManyEntries)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A deflated text of the given size in MiB, of varied lines as novels are.
void BM_ArchiveTextInflate(benchmark::State& state)
{
    std::string body;
    for (std::int64_t i = 0; body.size() < static_cast<std::size_t>(state.range(0)) << 20; ++i)
        body += "line " + std::to_string(i * 7919 % 100003) + " of a novel-like text\r\n";
    const std::string zip = MakeZip({{"novel.txt", body}});
    for (auto _ : state) {
        TArchiveFile text;
        benchmark::DoNotOptimize(ReadArchiveTextFromMemory(
            reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size(), text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_ArchiveTextInflate)->Arg(2)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace
