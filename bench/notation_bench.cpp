// Notation scanning and reference resolution: hostile megabyte lines, and the
// real texts line by line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "document/char_classes.h"
#include "document/line_reader.h"
#include "notation/annotation_scanner.h"
#include "notation/notation_line.h"
#include "notation/notation_loader.h"
#include "notation/reference_resolver.h"
#include "platform/byte_stream.h"

namespace {

const std::u16string_view kScanPieces[] = {u"［＃「", u"「」", u"※［＃", u"［＃「あ」に傍点］"};

std::u16string Repeat(std::u16string_view piece, std::size_t units)
{
    std::u16string s;
    while (s.size() + piece.size() <= units)
        s += piece;
    return s;
}

// A 1 MB line (half a million UTF-16 units) of one piece repeated.
void BM_ScanHostileLine(benchmark::State& state)
{
    const std::u16string_view piece = kScanPieces[state.range(0)];
    const std::u16string line = Repeat(piece, 1 << 19);
    std::vector<TToken> tokens;
    for (auto _ : state) {
        ScanLine(line, tokens);
        benchmark::DoNotOptimize(tokens.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(line.size() * 2));
}
BENCHMARK(BM_ScanHostileLine)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

const std::u16string_view kResolvePieces[] = {
    u"あ［＃「あ」に傍点］",           // every reference ends at its annotation
    u"ab［＃「ba」に傍点］",           // every one falls back to an earlier piece
    u"a［＃「ab」に傍点］",            // none finds anything
    u"a《b》c［＃ルビの「b」はママ］", // ruby notes away from their ruby
    u"［＃傍点］a［＃傍線終わり］",    // ranges that never pair
};

// 100,000 annotations on one line.
void BM_ResolveHostileLine(benchmark::State& state)
{
    const std::u16string_view piece = kResolvePieces[state.range(0)];
    const std::u16string line = Repeat(piece, piece.size() * 100000);
    const std::vector<TToken> tokens = ScanLine(line);
    for (auto _ : state) {
        TLineAnnotations r = ResolveLine(line, tokens);
        benchmark::DoNotOptimize(r.annotations.data());
    }
}
BENCHMARK(BM_ResolveHostileLine)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

const std::vector<std::u16string>& CorpusLines()
{
    static const std::vector<std::u16string> lines = [] {
        std::vector<std::u16string> all;
        const std::filesystem::path dir = ORVEL_CORPUS_DIR;
        if (!std::filesystem::is_directory(dir))
            return all;
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".txt")
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            std::unique_ptr<TFileStream> stream = TFileStream::Open(f.string());
            if (!stream)
                continue;
            TLineReader reader;
            reader.InitReadStream(*stream);
            std::u16string line;
            std::int32_t size = 0;
            std::uint32_t crc = 0;
            while (reader.ReadLine(*stream, line, size, crc) >= 0)
                all.push_back(line);
        }
        return all;
    }();
    return lines;
}

// Every line of the real texts scanned and resolved.
void BM_NotationOfRealTexts(benchmark::State& state)
{
    const std::vector<std::u16string>& lines = CorpusLines();
    if (lines.empty()) {
        state.SkipWithError("corpus folder not present");
        return;
    }
    std::vector<TToken> tokens;
    std::int64_t units = 0;
    for (auto _ : state) {
        for (const std::u16string& line : lines) {
            ScanLine(line, tokens);
            TLineAnnotations r = ResolveLine(line, tokens);
            benchmark::DoNotOptimize(r.annotations.data());
            units += std::int64_t(line.size());
        }
    }
    state.SetBytesProcessed(units * 2);
}
BENCHMARK(BM_NotationOfRealTexts)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every line of the real texts built in the full notation, in order: with
// the short way for lines of text and ruby alone (0), and with every line
// the general way (1).
void BM_BuildLinesOfRealTexts(benchmark::State& state)
{
    const std::vector<std::u16string>& lines = CorpusLines();
    if (lines.empty()) {
        state.SkipWithError("corpus folder not present");
        return;
    }
    const std::vector<TLinePart> parts = FindLineParts(lines);
    const TCharClasses classes;
    std::int64_t units = 0;
    for (auto _ : state) {
        TNotationLineBuilder builder(SharedUnitClasses(classes));
        builder.SetShortcut(state.range(0) == 0);
        TLineText out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            builder.Build(lines[i], parts[i], out);
            benchmark::DoNotOptimize(out.text.data());
            units += std::int64_t(lines[i].size());
        }
    }
    state.SetBytesProcessed(units * 2);
}
BENCHMARK(BM_BuildLinesOfRealTexts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
