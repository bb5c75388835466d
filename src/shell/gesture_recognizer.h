// Touch gesture recogniser: turns a widget's touch events into pan, zoom and
// rotate gesture events, with a simulated glide after a flick.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "session/gesture_event.h"

class QTouchEvent;
class QWidget;

class TGestureRecognizer : public QObject {
    Q_OBJECT

public:
    // Milliseconds on any monotonic scale.
    using Clock = std::function<std::int64_t()>;

    // A finger must travel this far before a pan begins, so a tap stays a tap.
    static constexpr double PAN_SLOP = 8.0;
    // Two fingers become a zoom once their distance changed by more than this …
    static constexpr double ZOOM_THRESHOLD = 10.0;
    // … or a rotate once their angle changed by more than this, whichever first.
    static constexpr double ROTATE_THRESHOLD = 0.1;
    // A zoom reports a new distance only when it enters another step of this
    // many pixels; a report per pixel of jitter would be read as many zoom steps.
    static constexpr int ZOOM_REPORT_STEP = 10;
    // The release speed is measured over the last stretch of this length.
    static constexpr std::int64_t FLICK_WINDOW_MS = 100;
    // Slower releases (pixels per millisecond) just end the pan.
    static constexpr double FLICK_MIN_SPEED = 0.3;
    static constexpr int INERTIA_FRAME_MS = 16;
    // Speed kept from one glide frame to the next.
    static constexpr double INERTIA_DECAY = 0.8;

    explicit TGestureRecognizer(QObject* parent = nullptr);
    ~TGestureRecognizer() override;

    // Lets the widget receive touch events and watches them; the touch events
    // are consumed, so Qt synthesises no mouse events from them.
    void Attach(QWidget* widget);
    void Detach();

    void SetClock(Clock clock);
    // With the timer off the glide only advances through StepInertia.
    void SetInertiaTimerEnabled(bool enabled);

    // Feeds one touch event whose point positions are in the target's
    // coordinates. Returns whether it was taken (touch-screen events only).
    bool HandleTouchEvent(QTouchEvent* event);

    // One glide frame: reports the current speed, then slows down.
    void StepInertia();
    void StopInertia();
    bool IsInertiaActive() const { return inertia_active_; }

signals:
    void GestureEvent(const TGestureEventInfo& info);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class TState : std::uint8_t {
        Idle,
        PanPending, // one finger down, not yet past the slop
        Panning,
        PairPending, // two fingers down, neither threshold crossed yet
        Zooming,
        Rotating,
        Spent, // a gesture ended with fingers still down: wait for all to lift
    };

    struct TTouch {
        int id;
        QPointF pos;
    };

    struct TSample {
        std::int64_t time;
        QPointF pos;
    };

    TTouch* FindTouch(int id);
    void AdvanceMovement(std::int64_t now);
    void StartPair();
    void EndGesture(bool allow_inertia, std::int64_t now);
    void AddSample(std::int64_t now, QPointF pos);
    std::optional<std::pair<QPointF, QPointF>> PairPoints() const;
    double PairDistance() const;
    double PairRawAngle() const;
    QPointF PairMidpoint() const;
    void EmitPan(QPointF pos, bool begin, bool end);
    void EmitZoom(bool begin, bool end);
    void EmitRotate(bool begin, bool end);

    QPointer<QWidget> widget_;
    Clock clock_;
    QTimer inertia_timer_;
    bool timer_enabled_ = true;

    TState state_ = TState::Idle;
    std::vector<TTouch> touches_; // in the order they went down

    // Pan.
    int pan_id_ = -1;
    QPointF pan_anchor_;
    QPointF pan_last_reported_;
    std::deque<TSample> samples_;

    // Zoom and rotate.
    int pair_a_ = -1;
    int pair_b_ = -1;
    double pair_start_distance_ = 0.0;
    QPointF pair_start_mid_;
    double pair_last_raw_angle_ = 0.0;
    double pair_turned_ = 0.0; // cumulative, unwrapped
    int zoom_last_step_ = 0;
    double rotate_last_reported_ = 0.0;

    // Glide.
    bool inertia_active_ = false;
    QPointF inertia_velocity_; // pixels per frame
    QPointF inertia_pos_;
};
