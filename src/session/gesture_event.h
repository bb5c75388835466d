// A touch gesture on the page, as the reading session's gesture handling
// consumes it; the window's touch recogniser makes them from touch events.
#pragma once

#include <cstdint>

// Tap: one finger put down and lifted again without travelling far enough
// to pan, reported at the point it went down.
enum class TGestureKind : std::uint8_t { Zoom, Pan, Rotate, Tap };

// One gesture event as the page area's gesture handler consumes it.
//
// Order of a pan: begin (at the point the finger went down), one event per
// move, end at release; after a flick the end is followed by events with only
// the inertia flag set, every ~16 ms, until the glide has died down. No event
// closes the glide: it just stops.
//
// Order of a zoom or rotate: begin (with the distance, or angle 0, the two
// fingers had when they went down), then an event whenever the angle changes
// or the distance enters another ZOOM_REPORT_STEP, end when one of the two
// fingers lifts. A finger left on the page after that starts nothing until all
// have lifted; a finger put down again beside it starts a new two-finger gesture.
struct TGestureEventInfo {
    TGestureKind kind = TGestureKind::Pan;
    // Location in the watched widget's coordinates: the finger for a pan, the
    // midpoint of the two fingers for zoom and rotate.
    int x = 0;
    int y = 0;
    bool begin = false;
    bool inertia = false;
    bool end = false;
    // Zoom: pixels between the two touch points.
    int distance = 0;
    // Rotate: radians turned since the gesture began, unwrapped (it may pass
    // ±π). Positive is clockwise on screen, where y grows downwards.
    double angle = 0.0;
    // Pan with inertia: the glide's current speed in pixels per 1/60 s, in the
    // sense the finger moved (positive to the right and downwards).
    std::int16_t inertia_x = 0;
    std::int16_t inertia_y = 0;
};
