// Pointer and touch input on the page, turned into steps through the text:
// wheel rotation adding up to notches, a drag moving the text by display-line
// slots, and pan glides, pinches and quarter turns of a touch gesture.
#pragma once

#include <cstdint>

#include "session/gesture_event.h"

// Wheels and touchpads send rotations in eighths of a degree, some in small
// steps: they add up, and every 120 units make one notch.
class TWheelAccumulator {
public:
    // Adds units of rotation (positive away from the user); returns the whole
    // notches now complete, positive away from the user.
    int Add(int units);

private:
    int pending_ = 0;
};

// Where a press or a finger stands across display lines, and how far the
// text must move as it moves.
class TDragTracker {
public:
    // The display-line slot under the point (x, y) of a page width pixels
    // wide whose lines are feed pixels apart; slots count from the page's
    // first line (the right edge in vertical writing).
    static int LineSlot(int x, int y, int width, int feed, bool vertical);

    bool Active() const { return slot_ >= 0; }
    void Begin(int slot) { slot_ = slot; }
    void End() { slot_ = -1; }
    // The pointer is over slot now: the display lines to move the page, forward
    // (positive) or back (negative). Moving towards later slots pulls earlier
    // text in, so the page goes back.
    int MoveTo(int slot);

private:
    int slot_ = -1;
};

// What a click or a tap on the page does, by the third of the page it lands
// in: the side the text reads towards turns forward (the left third in
// vertical writing, the right third in horizontal writing), the other side
// turns back, and the middle shows or hides the menus and bars in full screen.
enum class TPageZone { Back, Middle, Forward };
TPageZone PageZoneAt(int x, int width, bool vertical);

// What a touch gesture asks of the reading session.
struct TGestureAction {
    int lines = 0; // display lines forward (positive) or back
    int zoom = 0;  // +1 zoom in, -1 zoom out
    bool switchDirection = false;
    bool tapped = false; // a tap, at the event's point
    bool handled = false;
};

class TGestureInterpreter {
public:
    // The action of one gesture event on a page of the given geometry.
    TGestureAction Interpret(const TGestureEventInfo& event, int width, int feed, bool vertical);
    TDragTracker& Drag() { return drag_; }

private:
    TDragTracker drag_;
    std::int32_t prevZoomDistance_ = 0;
    double rotateOffset_ = 0;
};
