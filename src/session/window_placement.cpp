#include "session/window_placement.h"

#include <algorithm>
#include <cstdint>

namespace {

std::int64_t Overlap(const TScreenRect& a, const TScreenRect& b)
{
    const std::int64_t w =
        std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width) -
        std::max<std::int64_t>(a.x, b.x);
    const std::int64_t h =
        std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height) -
        std::max<std::int64_t>(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Whether at least `need` of [pos, pos + size) lies in [start, start + extent),
// with keepHead its start too (where the title bar is).
bool ShowsEnough(int pos, int size, int start, int extent, int need, bool keepHead)
{
    const std::int64_t end = std::int64_t{pos} + size;
    const std::int64_t visible = std::min<std::int64_t>(end, std::int64_t{start} + extent) -
                                 std::max<std::int64_t>(pos, start);
    return visible >= need && (!keepHead || (pos >= start && pos < std::int64_t{start} + extent));
}

// [pos, pos + size) moved the least it takes to lie wholly in [start, start + extent).
int Inside(int pos, int size, int start, int extent)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(pos, start, std::int64_t{start} + extent - size));
}

} // namespace

TScreenRect FitOnScreens(TScreenRect window, const std::vector<TScreenRect>& screens)
{
    window.width = std::max(window.width, kMinWindowSize);
    window.height = std::max(window.height, kMinWindowSize);
    if (screens.empty())
        return window;
    const TScreenRect* screen = &screens.front();
    std::int64_t best = 0;
    for (const TScreenRect& s : screens) {
        if (const std::int64_t o = Overlap(window, s); o > best) {
            best = o;
            screen = &s;
        }
    }
    window.width = std::min(window.width, std::max(screen->width, kMinWindowSize));
    window.height = std::min(window.height, std::max(screen->height, kMinWindowSize));
    const int needW = std::min(window.width, kMinVisibleWidth);
    const int needH = std::min(window.height, kMinVisibleHeight);
    // A window that shows enough stays where it is; one that does not is
    // brought wholly onto the screen, not left peeking in at an edge.
    const bool enough =
        ShowsEnough(window.x, window.width, screen->x, screen->width, needW, false) &&
        ShowsEnough(window.y, window.height, screen->y, screen->height, needH, true);
    if (!enough) {
        window.x = Inside(window.x, window.width, screen->x, screen->width);
        window.y = Inside(window.y, window.height, screen->y, screen->height);
    }
    return window;
}
