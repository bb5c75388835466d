// The settings file and the reading-position list at sizes far beyond real
// ones: time should grow with the file, not with its square. Run with several
// sizes and compare the time per item.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ini_file.h"
#include "storage/reading_positions.h"

namespace {

// The first two benchmarks work in memory on text built here and count sections as items, so the
// time per item at 10000 and at 100000 sections can be compared directly. The other two go through
// the disk: a helper object owns a temporary folder, and its file is put back to its starting
// bytes off the clock before each timed load or lookup and save.
std::string ManySections(int sections)
{
    std::string bytes;
    for (int i = 0; i < sections; ++i)
        bytes += "[Section" + std::to_string(i) + "]\r\nKey=" + std::to_string(i) + "\r\n";
    return bytes;
}

void BM_IniReadManySections(benchmark::State& state)
{
    const std::string bytes = ManySections(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TIniFile ini = TIniFile::FromBytes(bytes);
        benchmark::DoNotOptimize(ini.ReadInteger(u"Section0", u"Key", -1));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IniReadManySections)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A new key in every section, then the file written out.
void BM_IniWriteManySections(benchmark::State& state)
{
    const auto sections = static_cast<int>(state.range(0));
    const std::string bytes = ManySections(sections);
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a fresh parse: after one pass the Added keys exist, and a second
        // pass would overwrite values instead of inserting keys.
        TIniFile ini = TIniFile::FromBytes(bytes);
        state.ResumeTiming();
        for (int i = 0; i < sections; ++i) {
            // The input spells its names Section0, Section1 and so on, while these start in lower
            // case, so finding them depends on matching without regard to case.
            const std::string name = "section" + std::to_string(i);
            ini.WriteInteger(std::u16string(name.begin(), name.end()), u"Added", i);
        }
        benchmark::DoNotOptimize(ini.ToBytes());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IniWriteManySections)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Files of the reading limits made of line feeds only, looked up and saved.
class TFileOfLineFeeds {
public:
    TFileOfLineFeeds(const char* name, std::size_t bytes)
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvel-bench-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters in place, so it needs the
        // string's own writable buffer, and dir_ is taken from it only afterwards.
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        dir_ = tmpl;
        path_ = (dir_ / name).string();
        content_.assign(bytes, '\n');
    }
    ~TFileOfLineFeeds() { std::filesystem::remove_all(dir_); }
    // The temporary stream is closed at the end of the statement, so the file is written before
    // the caller resumes the clock.
    void Reset() const { std::ofstream(path_, std::ios::binary | std::ios::trunc) << content_; }
    const std::string& Path() const { return path_; }

private:
    std::filesystem::path dir_;
    std::string path_;
    std::string content_;
};

void BM_SettingsFileOfLineFeedsLoadAndSave(benchmark::State& state)
{
    const TFileOfLineFeeds file("orvelview.ini", TIniFile::kMaxFileSize);
    for (auto _ : state) {
        state.PauseTiming();
        file.Reset();
        state.ResumeTiming();
        TIniFile ini;
        ini.Load(file.Path());
        ini.WriteInteger(u"Font", u"Size", 16);
        benchmark::DoNotOptimize(ini.Save(file.Path()));
    }
}
BENCHMARK(BM_SettingsFileOfLineFeedsLoadAndSave)->Unit(benchmark::kMillisecond);

void BM_ListOfLineFeedsLookupAndSave(benchmark::State& state)
{
    // 34u << 20 is 34 * 1,048,576 = 35,651,584 bytes, each one a line end.
    const TFileOfLineFeeds file("orvelflist.cfg", 34u << 20);
    for (auto _ : state) {
        state.PauseTiming();
        file.Reset();
        state.ResumeTiming();
        TFileInfo info;
        FindFileInfo(file.Path(), 0x1234, info, true);
        benchmark::DoNotOptimize(AddFileInfo(file.Path(), info));
    }
}
BENCHMARK(BM_ListOfLineFeedsLookupAndSave)->Unit(benchmark::kMillisecond);

} // namespace
