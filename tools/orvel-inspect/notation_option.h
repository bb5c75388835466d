// The --notation option every orvel-inspect command takes.
#pragma once

#include <cstring>

#include "notation/notation_loader.h"

// Reads "--notation full|written" at argv[i], moving i past its value; false
// when argv[i] is not that option or the value is neither word.
inline bool ParseNotationOption(int& i, int argc, char** argv, TNotationMode& mode, bool& bad)
{
    bad = false;
    if (std::strcmp(argv[i], "--notation") != 0)
        return false;
    if (i + 1 >= argc) {
        bad = true;
        return true;
    }
    const char* value = argv[++i];
    if (std::strcmp(value, "full") == 0)
        mode = TNotationMode::Full;
    else if (std::strcmp(value, "written") == 0)
        mode = TNotationMode::AsWritten;
    else
        bad = true;
    return true;
}
