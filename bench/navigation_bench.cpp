// From a key in the window to a redrawn page bitmap, in a document of
// 200,000 lines.
#if ORVEL_WITH_GUI
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "shell/reader_window.h"

#include "../tests/support/document_writer.h"
#include "../tests/support/temp_folder.h"
#include "../tests/support/window_driver.h"

namespace {

// Lines of 20 to 139 characters with a full stop now and then, a quarter of
// them empty, from a fixed seed.
std::u16string LongText()
{
    std::u16string text;
    std::uint32_t seed = 3;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        if ((seed >> 8) % 4 == 0) {
            text += u"\r\n";
            continue;
        }
        const std::size_t length = 20 + (seed >> 12) % 120;
        for (std::size_t k = 0; k < length; ++k)
            text += k % 23 == 5 ? u'。' : u"吾輩は猫である名前はまだ無い"[k % 14];
        text += u"\r\n";
    }
    return text;
}

struct OpenWindow {
    TempFolder config;
    TempFolder docs;
    std::unique_ptr<ReaderWindow> window;
    std::unique_ptr<WindowDriver> driver;

    explicit OpenWindow(bool vertical)
    {
        const QString path = WriteDocument(docs.qFile("long.txt"), std::u16string_view(LongText()));
        window = std::make_unique<ReaderWindow>(config.qPath());
        driver = std::make_unique<WindowDriver>(*window);
        driver->show(QSize(1000, 760));
        driver->open(path);
        if (window->session().Vertical() != vertical)
            window->session().SwitchWritingDirection();
    }
    // Keys go to the page: the window moves it wherever the focus is.
    void Key(Qt::Key key) { driver->press(key, window->widgets().pageView); }
    TReadingSession& Session() { return window->session(); }
};

void BM_PageDown(benchmark::State& state)
{
    OpenWindow w(state.range(0) != 0);
    w.Key(Qt::Key_Home);
    for (auto _ : state) {
        w.Key(Qt::Key_PageDown);
        if (w.Session().PageStart().offset >= w.Session().FileAllChars() - 2000) {
            state.PauseTiming();
            w.Key(Qt::Key_Home);
            state.ResumeTiming();
        }
    }
    state.SetLabel(state.range(0) ? "vertical" : "horizontal");
}
BENCHMARK(BM_PageDown)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EndThenHome(benchmark::State& state)
{
    OpenWindow w(state.range(0) != 0);
    for (auto _ : state) {
        w.Key(Qt::Key_End);
        w.Key(Qt::Key_Home);
    }
    state.SetLabel(state.range(0) ? "vertical (two keys per iteration)"
                                  : "horizontal (two keys per iteration)");
}
BENCHMARK(BM_EndThenHome)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One full page of dense text drawn into the page bitmap, layouts cached.
void BM_DrawPage(benchmark::State& state)
{
    OpenWindow w(true);
    w.Key(Qt::Key_PageDown);
    for (auto _ : state) {
        const TPageStart start = w.Session().PageStart();
        w.window->page().Renderer().DrawPage(start.line, start.displayLine);
    }
    state.SetLabel("vertical, 16 pt");
}
BENCHMARK(BM_DrawPage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
#endif
