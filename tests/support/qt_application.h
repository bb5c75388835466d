// The one application object Qt tests need, made on first use: a widget
// application where widgets are tested, a GUI application where only fonts
// and images are.
#pragma once

#include <QGuiApplication>

#if __has_include(<QApplication>) && !defined(ORVEL_TEST_WITHOUT_WIDGETS)
#include <QApplication>
#define ORVEL_TEST_APPLICATION QApplication
#else
#define ORVEL_TEST_APPLICATION QGuiApplication
#endif

inline void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "orvel-tests";
    static char* argv[] = {name, nullptr};
    // Lives for the whole run: fonts and widgets need it, and every widget of
    // a test is gone before the process ends.
    new ORVEL_TEST_APPLICATION(argc, argv);
}
