// Where the window opens: the geometry stored in the settings, brought onto
// the screens there are now, so that a file written on another desktop (or
// edited by hand) never puts the window out of reach or makes it huge.
#pragma once

#include <vector>

struct TScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const TScreenRect&, const TScreenRect&) = default;
};

// Smallest part of the window that must lie on a screen, and smallest size.
inline constexpr int kMinVisibleWidth = 200;
inline constexpr int kMinVisibleHeight = 150;
inline constexpr int kMinWindowSize = 100;

// The window rectangle (outer frame) brought onto one of the available screen
// areas: at most that screen's size, at least kMinWindowSize each way. When
// less than kMinVisibleWidth x kMinVisibleHeight of it (or of a smaller
// window, all of it) lies on the screen, or its top edge (where the title bar
// is) does not, it is moved the least it takes to lie wholly on it. The
// screen is the one the window overlaps most, else the first. Without
// screens only the sizes are bounded below.
TScreenRect FitOnScreens(TScreenRect window, const std::vector<TScreenRect>& screens);
