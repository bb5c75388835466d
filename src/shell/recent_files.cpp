// The recent-files submenu of the window.
#include "shell/mainwindow.h"

void TForm1::FileMenuClick() {}

void TForm1::RecentfileClick(QAction*) {}
