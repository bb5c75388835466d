// Loading speed and memory of a large real document, against glibc iconv's
// decode of the same bytes alone.
#include <benchmark/benchmark.h>

#include <algorithm>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <malloc.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "document/document_loader.h"
#include "notation/notation_loader.h"
#include "platform/cp932.h"

namespace {

// Measures a whole load next to its separate stages, so that a change in speed can be traced to
// one of them. A corpus string built on first use feeds every benchmark: the load runs read it
// back through a temporary file, the others take it from memory or as lines decoded beforehand.
// Each benchmark must pass HaveCorpus before touching the data, and that first call also builds
// the string ahead of the timed loop. All rates are given in corpus bytes, even where the input is
// decoded text, so they can be compared directly.
constexpr std::size_t kTargetBytes = 20u << 20;

// The corpus texts concatenated, repeated up to 20 MB; empty without a corpus.
const std::string& CorpusBytes()
{
    static const std::string bytes = [] {
        std::string all;
        std::filesystem::path dir = ORVEL_CORPUS_DIR;
        if (!std::filesystem::is_directory(dir))
            return all;
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".txt")
                files.push_back(e.path());
        // Directory iteration has no defined order; sorting keeps the bytes the same from run to
        // run.
        std::sort(files.begin(), files.end());
        std::string once;
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            once += ss.str();
        }
        // Without this return the loop below would never end, since an empty string adds nothing
        // to the size.
        if (once.empty())
            return all;
        // The last copy is cut to fit, so the result is exactly 20,971,520 bytes; with 9 MiB of
        // texts that is two whole copies and the first 2 MiB of a third.
        while (all.size() < kTargetBytes)
            all += once.substr(0, kTargetBytes - all.size());
        return all;
    }();
    return bytes;
}

// The document written to a temporary file once, so loading reads it from disk
// as the reader does.
const std::string& CorpusFile()
{
    static const std::string path = [] {
        std::string p =
            (std::filesystem::temp_directory_path() / "orvel-bench-corpus.txt").string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(p, std::ios::binary) << CorpusBytes();
        return p;
    }();
    return path;
}

// On false the benchmark is already marked as skipped, and the caller must return without entering
// its timed loop.
bool HaveCorpus(benchmark::State& state)
{
    if (CorpusBytes().empty()) {
        state.SkipWithError("corpus folder not present");
        return false;
    }
    return true;
}

std::size_t HeapInUse()
{
    // glibc counts blocks obtained by mmap apart from those in its arenas; without hblkhd the
    // large buffers would be missed.
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

void BM_LoadDocument(benchmark::State& state)
{
    if (!HaveCorpus(state))
        return;
    const std::string& path = CorpusFile();
    TCharClasses classes;
    // Memory held by the loaded model, measured once outside the timed loop.
    std::size_t modelBytes = 0;
    {
        malloc_trim(0);
        // Taken after the corpus string and the temporary file exist, so neither counts towards
        // the model.
        const std::size_t before = HeapInUse();
        TLoadedDocument doc;
        if (!LoadDocumentFile(path, classes, doc)) {
            state.SkipWithError("load failed");
            return;
        }
        // Must be read while doc is still alive; the end of this block then frees the model before
        // timing starts.
        modelBytes = HeapInUse() - before;
    }
    for (auto _ : state) {
        // Constructed and destroyed within the iteration, so the time includes freeing the model.
        TLoadedDocument doc;
        LoadDocumentFile(path, classes, doc);
        benchmark::DoNotOptimize(doc.FileAllChars);
    }
    const double size = static_cast<double>(CorpusBytes().size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["model_bytes_per_file_byte"] = static_cast<double>(modelBytes) / size;
    state.counters["file_MB"] = size / (1 << 20);
}
BENCHMARK(BM_LoadDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

// Loading the 20 MB file whole in either mode: on one thread as small files
// load (workers 0), and in chunks on 1 and 2 worker threads.
void LoadInMode(benchmark::State& state, TNotationMode mode)
{
    if (!HaveCorpus(state))
        return;
    const std::string& path = CorpusFile();
    TCharClasses classes;
    // Reads the benchmark's argument, so a benchmark calling this must be registered with one, as
    // PerWorkerCount does.
    const auto workers = static_cast<unsigned>(state.range(0));
    const TParallelLoad parallel =
        workers ? TParallelLoad{1u << 20, 0, workers} : TParallelLoad{SIZE_MAX, 0, 1};
    for (auto _ : state) {
        TLoadedDocument doc;
        if (!LoadDocumentInMode(path, classes, mode, doc, nullptr, TTextEncoding::Auto, parallel)) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(doc.FileAllChars);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * CorpusBytes().size()));
}

// Workers 0, 1 and 2, five runs each, their aggregates in milliseconds.
void PerWorkerCount(benchmark::internal::Benchmark* b)
{
    // Wall time matters here: the default CPU time covers the main thread alone and would leave
    // out work done on the workers.
    b->ArgName("workers")
        ->Arg(0)
        ->Arg(1)
        ->Arg(2)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

void BM_LoadFullNotation(benchmark::State& state)
{
    LoadInMode(state, TNotationMode::Full);
}
BENCHMARK(BM_LoadFullNotation)->Apply(PerWorkerCount);

void BM_LoadAsWritten(benchmark::State& state)
{
    LoadInMode(state, TNotationMode::AsWritten);
}
BENCHMARK(BM_LoadAsWritten)->Apply(PerWorkerCount);

// The reading half of loading alone: blocks, checksum, line split and decoding.
void BM_ReadLines(benchmark::State& state)
{
    if (!HaveCorpus(state))
        return;
    const std::string& bytes = CorpusBytes();
    for (auto _ : state) {
        TMemoryStream stream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        TLineReader reader;
        reader.InitReadStream(stream);
        std::u16string line;
        std::int32_t size = 0;
        std::uint32_t crc = 0xFFFFFFFF;
        std::size_t units = 0;
        // A negative result ends the input; an empty line does not, and simply adds no units.
        while (reader.ReadLine(stream, line, size, crc) >= 0)
            units += line.size();
        benchmark::DoNotOptimize(units);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::vector<std::u16string>& CorpusLines()
{
    static const std::vector<std::u16string> lines = [] {
        std::vector<std::u16string> out;
        const std::string& bytes = CorpusBytes();
        TMemoryStream stream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        TLineReader reader;
        reader.InitReadStream(stream);
        std::u16string line;
        std::int32_t size = 0;
        std::uint32_t crc = 0;
        // The same string is refilled on each call, so the list keeps a copy.
        while (reader.ReadLine(stream, line, size, crc) >= 0)
            out.push_back(line);
        return out;
    }();
    return lines;
}

// The annotation half of loading alone: every line, already decoded, through
// the three steps into a document.
void BM_AnnotateLines(benchmark::State& state)
{
    if (!HaveCorpus(state))
        return;
    // Fetched before the loop, so that reading and decoding stay out of the measured time.
    const auto& lines = CorpusLines();
    TCharClasses classes;
    for (auto _ : state) {
        TLineLoader loader(classes);
        TDocumentLines list;
        // For the full 20 MiB this reserves 163,840 lines.
        list.reserve(CorpusBytes().size() / 128); // as loading a file does
        std::int32_t pos = 0;
        // Each call returns how far to advance, which gives the next line its start position, so
        // the lines must go in order.
        for (const std::u16string& line : lines)
            pos += loader.Append(line, pos, list);
        benchmark::DoNotOptimize(pos);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * CorpusBytes().size()));
}
BENCHMARK(BM_AnnotateLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IconvDecode(benchmark::State& state)
{
    if (!HaveCorpus(state))
        return;
    const std::string& bytes = CorpusBytes();
    // A CP932 character of one or two bytes becomes at most one two-byte unit here, so twice the
    // input size is enough.
    std::vector<char> out(bytes.size() * 2 + 16);
    for (auto _ : state) {
        iconv_t cd = iconv_open("UTF-16LE", "CP932");
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        char* o = out.data();
        std::size_t outLeft = out.size();
        while (inLeft > 0) {
            // On failure iconv leaves the pointers and counts at the offending bytes, so the loop
            // can carry on from there.
            if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
                // A full buffer is not a fault of the input; skipping bytes would only run through
                // the rest without output.
                if (errno == E2BIG)
                    break;
                ++in; // skip a byte without a mapping, as a lenient decoder would
                --inLeft;
            }
        }
        iconv_close(cd);
        benchmark::DoNotOptimize(o);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_IconvDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeCp932(benchmark::State& state)
{
    if (!HaveCorpus(state))
        return;
    const std::string& bytes = CorpusBytes();
    std::u16string out;
    for (auto _ : state) {
        // The decoder appends, so without this the text would grow with each iteration; the
        // capacity is kept, which leaves later iterations free of regrowth.
        out.clear();
        DecodeCp932Append(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeCp932)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
