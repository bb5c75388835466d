// The --notation option every orvel-inspect command takes, and --latin of
// the commands that lay out.
#pragma once

#include <cstddef>
#include <cstring>
#include <utility>

#include "layout/layout_config.h"
#include "notation/notation_loader.h"

// Reads an option that takes one of a few words at argv[i], moving i past
// its value; false when argv[i] is not that option, bad when its value is
// missing or none of the words.
template <typename T, std::size_t N>
bool ParseWordOption(int& i, int argc, char** argv, const char* name,
                     const std::pair<const char*, T> (&words)[N], T& value, bool& bad)
{
    bad = false;
    if (std::strcmp(argv[i], name) != 0)
        return false;
    bad = true;
    if (i + 1 >= argc)
        return true;
    const char* given = argv[++i];
    for (const auto& [word, meaning] : words)
        if (std::strcmp(given, word) == 0) {
            value = meaning;
            bad = false;
        }
    return true;
}

// "--notation full|written".
inline bool ParseNotationOption(int& i, int argc, char** argv, TNotationMode& mode, bool& bad)
{
    static constexpr std::pair<const char*, TNotationMode> kWords[] = {
        {"full", TNotationMode::Full}, {"written", TNotationMode::AsWritten}};
    return ParseWordOption(i, argc, argv, "--notation", kWords, mode, bad);
}

// "--latin auto|turned|upright": how half-width Latin stands in vertical
// writing in the full notation.
inline bool ParseLatinOption(int& i, int argc, char** argv, TLatinOrientation& latin, bool& bad)
{
    static constexpr std::pair<const char*, TLatinOrientation> kWords[] = {
        {"auto", TLatinOrientation::Auto},
        {"turned", TLatinOrientation::Turned},
        {"upright", TLatinOrientation::Upright}};
    return ParseWordOption(i, argc, argv, "--latin", kWords, latin, bad);
}
