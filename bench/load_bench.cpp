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
#include "platform/cp932.h"

namespace {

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
        std::sort(files.begin(), files.end());
        std::string once;
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            once += ss.str();
        }
        if (once.empty())
            return all;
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
        std::string p = (std::filesystem::temp_directory_path() / "orvel-bench-corpus.txt").string();
        std::ofstream(p, std::ios::binary) << CorpusBytes();
        return p;
    }();
    return path;
}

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
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

void BM_LoadDocument(benchmark::State& state)
{
    if (!HaveCorpus(state))
        return;
    const std::string& path = CorpusFile();
    TCharClasses classes;
    std::size_t modelBytes = 0;
    for (auto _ : state) {
        malloc_trim(0);
        std::size_t before = HeapInUse();
        TLoadedDocument doc;
        if (!LoadDocumentFile(path, classes, doc)) {
            state.SkipWithError("load failed");
            return;
        }
        modelBytes = HeapInUse() - before;
        benchmark::DoNotOptimize(doc.FileAllChars);
    }
    const double size = static_cast<double>(CorpusBytes().size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["model_bytes_per_file_byte"] = static_cast<double>(modelBytes) / size;
    state.counters["file_MB"] = size / (1 << 20);
}
BENCHMARK(BM_LoadDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IconvDecode(benchmark::State& state)
{
    if (!HaveCorpus(state))
        return;
    const std::string& bytes = CorpusBytes();
    std::vector<char> out(bytes.size() * 2 + 16);
    for (auto _ : state) {
        iconv_t cd = iconv_open("UTF-16LE", "CP932");
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        char* o = out.data();
        std::size_t outLeft = out.size();
        while (inLeft > 0) {
            if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG)
                    break;
                ++in;  // skip a byte without a mapping, as a lenient decoder would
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
        out.clear();
        DecodeCp932Append(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeCp932)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
