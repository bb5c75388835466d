// Benchmark entry point: real fonts need a GUI application object (headless).
#include <benchmark/benchmark.h>

#if ORVEL_WITH_GUI
#include <QGuiApplication>
#endif

int main(int argc, char** argv)
{
#if ORVEL_WITH_GUI
    QGuiApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
