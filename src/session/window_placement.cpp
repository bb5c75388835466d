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

// Moves [pos, pos + size) so that at least `need` of it lies in
// [start, start + extent); with keepHead, its start too (the title bar).
int PlaceAlong(int pos, int size, int start, int extent, int need, bool keepHead)
{
    const std::int64_t lowest = keepHead ? std::int64_t{start} : std::int64_t{start} + need - size;
    const std::int64_t highest = std::int64_t{start} + extent - need;
    return static_cast<int>(std::clamp<std::int64_t>(pos, std::min(lowest, highest), highest));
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
    window.x = PlaceAlong(window.x, window.width, screen->x, screen->width, needW, false);
    window.y = PlaceAlong(window.y, window.height, screen->y, screen->height, needH, true);
    return window;
}
