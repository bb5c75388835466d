/*
 * Finds the running executable through /proc, swaps its file name for the sibling's and executes
 * that in the same process.
 */
#include "handoff.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#ifdef ORVEL_INSPECT_GUI_NAME
int RunGuiBuild(char** argv)
{
    // The folder of this executable, not PATH: the two are built side by side.
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
    // readlink adds no terminator and cuts silently, so a full buffer counts as too long.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof self) {
        std::fprintf(stderr, "orvel-inspect: cannot find its own folder: %s\n",
                     n < 0 ? std::strerror(errno) : "path too long");
        return 2;
    }
    std::string path(self, static_cast<std::size_t>(n));
    path.erase(path.rfind('/') + 1);
    path += ORVEL_INSPECT_GUI_NAME;
    // A successful execv discards unwritten stdio buffers, so they are flushed first.
    std::fflush(nullptr);
    ::execv(path.c_str(), argv);
    std::fprintf(stderr, "orvel-inspect: cannot run %s: %s\n", path.c_str(), std::strerror(errno));
    return 2;
}
#endif
