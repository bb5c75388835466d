// From a key on the focused scroll bar to a redrawn page bitmap, in a
// document of 200,000 lines.
#if ORVEL_WITH_GUI
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <memory>

#include "platform/cp932.h"
#include "shell/mainwindow.h"

namespace {

struct OpenWindow {
    QTemporaryDir config;
    QTemporaryDir docs;
    std::unique_ptr<TForm1> form;

    explicit OpenWindow(bool vertical)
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
        const std::string bytes = EncodeCp932(text);
        const QString path = docs.filePath("long.txt");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        f.close();
        form = std::make_unique<TForm1>(config.path());
        form->resize(1000, 760);
        form->show();
        form->OpenSelectedFile(path);
        if (form->isvertwrite != vertical)
            form->ChangeVertHorz();
    }
    QScrollBar* Bar() { return form->isvertwrite ? form->ScrollBar2 : form->ScrollBar1; }
    void Key(Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(Bar(), &press);
    }
};

void BM_PageDown(benchmark::State& state)
{
    OpenWindow w(state.range(0) != 0);
    w.Key(Qt::Key_Home);
    for (auto _ : state) {
        w.Key(Qt::Key_PageDown);
        if (w.form->Position.dispstartchar >= w.form->FileAllChars - 2000) {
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
    for (auto _ : state)
        w.form->Renderer.Redrawbitmap(false, w.form->Position.displstartidx,
                                      w.form->Position.displstartline, -1);
    state.SetLabel("vertical, 16 pt");
}
BENCHMARK(BM_DrawPage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
#endif
