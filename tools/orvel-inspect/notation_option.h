// The --notation option every orvel-inspect command takes, and --latin of
// the commands that lay out.
#pragma once

#include <cstring>

#include "layout/layout_config.h"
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

// Reads "--latin auto|turned|upright" at argv[i] as ParseNotationOption reads
// its option: how half-width Latin stands in vertical writing in the full
// notation.
inline bool ParseLatinOption(int& i, int argc, char** argv, TLatinOrientation& latin, bool& bad)
{
    bad = false;
    if (std::strcmp(argv[i], "--latin") != 0)
        return false;
    if (i + 1 >= argc) {
        bad = true;
        return true;
    }
    const char* value = argv[++i];
    if (std::strcmp(value, "auto") == 0)
        latin = TLatinOrientation::Auto;
    else if (std::strcmp(value, "turned") == 0)
        latin = TLatinOrientation::Turned;
    else if (std::strcmp(value, "upright") == 0)
        latin = TLatinOrientation::Upright;
    else
        bad = true;
    return true;
}
