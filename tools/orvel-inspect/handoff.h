// The commands that measure real fonts or draw pages are served by
// orvel-inspect-gui, the same tool built with the render library; the lean
// build, which links only the Qt-free core, hands them over to it.
#pragma once

// Replaces this process with the build that has fonts, found in the folder of
// this executable, run with argv unchanged. Returns only when that fails,
// after saying why on standard error, with exit status 2.
int RunGuiBuild(char** argv);
