// Benchmark entry point: real fonts and the window need an application object
// (headless).
#include <benchmark/benchmark.h>

#if ORVEL_WITH_GUI
#include <QApplication>
#endif

int main(int argc, char** argv)
{
#if ORVEL_WITH_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
