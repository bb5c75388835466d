/*
 * Turns wheel units, pointer positions and touch gesture events into whole steps through the text.
 * What is left between calls (the wheel's remainder, the last slot, the last pinch distance, the
 * last switch angle) is state, so events must arrive in order, a gesture's begin first. A pan goes
 * through the drag tracker's slots, except its glide, which uses speed alone.
 */
#include "session/page_input.h"

#include <cmath>

namespace {

constexpr int kWheelNotch = 120;
constexpr double kQuarterTurn = 1.5707963267948966;

} // namespace

int TWheelAccumulator::Add(int units)
{
    pending_ += units;
    int notches = 0;
    // The remainder keeps its sign for the next call: 100 and then 100 gives one notch and leaves
    // 80.
    while (pending_ <= -kWheelNotch) {
        pending_ += kWheelNotch;
        --notches;
    }
    while (pending_ >= kWheelNotch) {
        pending_ -= kWheelNotch;
        ++notches;
    }
    return notches;
}

int TDragTracker::LineSlot(int x, int y, int width, int feed, bool vertical)
{
    if (feed <= 0)
        return 0;
    return vertical ? (width - x) / feed : y / feed;
}

TPageZone PageZoneAt(int x, int width, bool vertical)
{
    if (width <= 0)
        return TPageZone::Middle;
    // The middle takes what the division leaves: at width 100 it spans 33 to 66.
    const int third = x < width / 3 ? 0 : x < width - width / 3 ? 1 : 2;
    if (third == 1)
        return TPageZone::Middle;
    const bool left = third == 0;
    return left == vertical ? TPageZone::Forward : TPageZone::Back;
}

int TDragTracker::MoveTo(int slot)
{
    // Slot 5 to slot 3 gives 2 lines forward; the new slot is the base for the next move.
    const int lines = slot_ - slot;
    slot_ = slot;
    return lines;
}

TGestureAction TGestureInterpreter::Interpret(const TGestureEventInfo& event, int width, int feed,
                                              bool vertical)
{
    TGestureAction action;
    action.handled = true;
    switch (event.kind) {
    case TGestureKind::Pan:
        if (event.end)
            drag_.End();
        if (event.inertia) {
            // The glide's speed across lines, in the sense the text moves.
            const int v = vertical ? -event.inertia_x : event.inertia_y;
            // Speeds under 5 move nothing; 12 downwards in horizontal writing gives -2.
            action.lines = v < 0 ? -v / 5 : -(v / 5);
        } else if (event.begin) {
            drag_.Begin(TDragTracker::LineSlot(event.x, event.y, width, feed, vertical));
        } else if (drag_.Active()) {
            action.lines =
                drag_.MoveTo(TDragTracker::LineSlot(event.x, event.y, width, feed, vertical));
        }
        break;
    case TGestureKind::Zoom: {
        const int d = event.distance / 10;
        // A begin only records the distance the next event is compared with.
        if (!event.begin && !event.end)
            action.zoom = d < prevZoomDistance_ ? -1 : +1;
        prevZoomDistance_ = d;
        break;
    }
    case TGestureKind::Tap:
        action.tapped = true;
        break;
    case TGestureKind::Rotate:
        if (event.begin) {
            rotateOffset_ = 0;
        } else if (!event.end) {
            // Truncation demands a full quarter turn since the last switch: after one at 1.6 the
            // offset is about 1.57, so turning back switches only near 0.
            const double q = std::trunc((event.angle - rotateOffset_) / kQuarterTurn);
            if (std::fabs(q) >= 1) {
                // The switch point snaps to the quarter turn nearest the angle.
                rotateOffset_ = std::nearbyint(event.angle / kQuarterTurn) * kQuarterTurn;
                action.switchDirection = true;
            }
        }
        break;
    }
    return action;
}
