// Finding a word in a document of about 20 MB (as Shift_JIS: ten million
// characters), as the find bar does it over the whole document.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/text_search.h"
#include "notation/notation_loader.h"

namespace {

constexpr std::int32_t kTargetChars = 10'000'000;

// The lines of source repeated, as stored lines of their own, until the
// document holds kTargetChars character offsets.
TDocumentLines Repeated(const TDocumentLines& source)
{
    TDocumentLines doc;
    std::int32_t pos = 0;
    TLineText cut;
    while (pos < kTargetChars) {
        for (const TLogicalLineInfo& line : source) {
            TLogicalLineInfo copy;
            copy.block = line.block;
            copy.Position = pos;
            copy.linesize = line.linesize;
            if (line.atoms) {
                const TLineAtoms& a = *line.atoms;
                cut.Clear();
                cut.text = a.text;
                cut.attr.assign(a.attr.begin(), a.attr.end());
                cut.style.assign(a.style.begin(), a.style.end());
                cut.Str.assign(a.Str.begin(), a.Str.end());
                cut.Ruby.assign(a.Ruby.begin(), a.Ruby.end());
                cut.pictures.assign(a.pictures.begin(), a.pictures.end());
                copy.atoms = doc.Store(cut);
            }
            pos += copy.linesize;
            doc.push_back(std::move(copy));
        }
    }
    return doc;
}

// A real novel in the full notation when the corpus is there, else lines of
// Japanese text with ruby made up here.
const TDocumentLines& LargeDocument()
{
    static const TDocumentLines doc = [] {
        TCharClasses classes;
        const std::filesystem::path path =
            std::filesystem::path(ORVEL_CORPUS_DIR) / "wagahai_neko.txt";
        TLoadedDocument loaded;
        if (std::filesystem::exists(path) &&
            LoadDocumentInMode(path.string(), classes, TNotationMode::Full, loaded))
            return Repeated(loaded.lines);
        std::vector<std::u16string> lines;
        for (int i = 0; i < 1000; ++i) {
            lines.push_back(
                u"　吾輩《わがはい》は猫である。名前はまだ無い。どこで生れたかとんと見当"
                u"《けんとう》がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣い"
                u"ていた事だけは記憶している。");
            lines.push_back(u"");
        }
        TDocumentLines source;
        AppendNotatedLines(lines, classes, source);
        return Repeated(source);
    }();
    return doc;
}

void Find(benchmark::State& state, std::u16string_view word, const TSearchOptions& options)
{
    const TDocumentLines& doc = LargeDocument();
    std::size_t hits = 0;
    for (auto _ : state) {
        const std::vector<TSearchHit> found = FindAll(doc, word, options);
        hits = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["chars"] = static_cast<double>(doc.back().Position + doc.back().linesize);
}

void BM_FindWord(benchmark::State& state)
{
    Find(state, u"吾輩", {});
}
BENCHMARK(BM_FindWord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindWordWithRuby(benchmark::State& state)
{
    Find(state, u"吾輩", {.includeRuby = true});
}
BENCHMARK(BM_FindWordWithRuby)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindWordFolded(benchmark::State& state)
{
    Find(state, u"吾輩", {.foldWidth = true, .foldKana = true});
}
BENCHMARK(BM_FindWordFolded)->Unit(benchmark::kMillisecond)->UseRealTime();

// A kana word with both foldings: every line holding one of its first
// character's forms is folded and searched.
void BM_FindKanaFolded(benchmark::State& state)
{
    Find(state, u"である", {.foldWidth = true, .foldKana = true});
}
BENCHMARK(BM_FindKanaFolded)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
