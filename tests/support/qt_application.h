// The one application object GUI tests need, made on first use.
#pragma once

#include <QApplication>

inline void EnsureApplication()
{
    if (QApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "orvel-tests";
    static char* argv[] = {name, nullptr};
    // Lives for the whole run: fonts and widgets need it, and every widget of
    // a test is gone before the process ends.
    new QApplication(argc, argv);
}
