/*
 * Turns the touch events of one widget into tap, pan, zoom and rotate events, and lets a fast pan
 * glide on after the finger lifts. An event filter passes touches to HandleTouchEvent, which
 * updates the list of fingers, reports movement of the running gesture, and only then lets new or
 * lifted fingers change state_. One finger starts as a pending pan and two as a pending pair; each
 * becomes a definite gesture once it passes a threshold. After a gesture ends, the state is Spent
 * until the last finger leaves or a new one forms a pair. Glide steps come from a timer and share
 * no finger state.
 */
#include "shell/gesture_recognizer.h"

#include <QEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

namespace {

// The glide's speed is counted per frame of a 60 Hz display.
constexpr double kFrameMs = 1000.0 / 60.0;

double Length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

// Rounds first and then saturates, so 40000 becomes 32767 instead of wrapping to a negative speed.
// The bounds are long because std::clamp needs the same type as std::lround returns.
std::int16_t ToInt16(double v)
{
    return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

bool IsTouchEvent(QEvent::Type type)
{
    return type == QEvent::TouchBegin || type == QEvent::TouchUpdate || type == QEvent::TouchEnd ||
           type == QEvent::TouchCancel;
}

} // namespace

// The default clock is a steady one, so setting the system time during a pan cannot distort the
// measured speed. SetClock can replace it; AddSample and EndGesture expect milliseconds that do
// not run backwards.
TGestureRecognizer::TGestureRecognizer(QObject* parent)
    : QObject(parent), clock_([] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
              .count();
      })
{
    inertia_timer_.setInterval(INERTIA_FRAME_MS);
    connect(&inertia_timer_, &QTimer::timeout, this, &TGestureRecognizer::StepInertia);
}

TGestureRecognizer::~TGestureRecognizer()
{
    Detach();
}

void TGestureRecognizer::Attach(QWidget* widget)
{
    // The old widget must lose its filter before widget_ is overwritten. A null widget therefore
    // just leaves the recognizer detached.
    Detach();
    widget_ = widget;
    if (!widget)
        return;
    // Qt delivers touch events to a widget only with this attribute set; otherwise it would send
    // mouse events made from the touches.
    widget->setAttribute(Qt::WA_AcceptTouchEvents);
    widget->installEventFilter(this);
}

void TGestureRecognizer::Detach()
{
    if (widget_)
        widget_->removeEventFilter(this);
    widget_ = nullptr;
    // Finger, glide and state are all reset, so nothing carries over to the next widget attached.
    StopInertia();
    touches_.clear();
    state_ = TState::Idle;
}

void TGestureRecognizer::SetClock(Clock clock)
{
    clock_ = std::move(clock);
}

void TGestureRecognizer::SetInertiaTimerEnabled(bool enabled)
{
    // Switching the timer off pauses a glide without ending it: inertia_active_ and the speed
    // remain, StepInertia can still be called directly, and switching it on again resumes the
    // glide.
    timer_enabled_ = enabled;
    if (!enabled)
        inertia_timer_.stop();
    else if (inertia_active_)
        inertia_timer_.start();
}

bool TGestureRecognizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != widget_)
        return false;
    if (IsTouchEvent(event->type())) {
        if (!HandleTouchEvent(static_cast<QTouchEvent*>(event)))
            return false;
        // Accepting the event, TouchBegin above all, makes Qt send the rest of the sequence here,
        // and returning true keeps it from the widget's own handlers.
        event->accept();
        return true;
    }
    // Grabbing the page with the mouse stops a glide just as a finger does.
    if (event->type() == QEvent::MouseButtonPress)
        StopInertia();
    return false;
}

bool TGestureRecognizer::HandleTouchEvent(QTouchEvent* event)
{
    // Touch pads report finger positions on the pad, not on the page.
    const QPointingDevice* device = event->pointingDevice();
    if (!device || device->type() != QInputDevice::DeviceType::TouchScreen)
        return false;

    const std::int64_t now = clock_();

    // A cancelled sequence still sends the end event of a running pan, zoom or rotation, but
    // passing false means neither a tap nor a glide follows.
    if (event->type() == QEvent::TouchCancel) {
        StopInertia();
        EndGesture(false, now);
        touches_.clear();
        state_ = TState::Idle;
        return true;
    }
    if (event->type() == QEvent::TouchBegin && (!touches_.empty() || state_ != TState::Idle)) {
        // A sequence we never saw end; start afresh.
        EndGesture(false, now);
        touches_.clear();
        state_ = TState::Idle;
    }

    bool pressed = false;
    // Lifted fingers are only noted here. Removing them at once would keep AdvanceMovement from
    // finding them and reporting their last movement.
    std::vector<int> released;
    for (const QEventPoint& point : event->points()) {
        TTouch* touch = FindTouch(point.id());
        switch (point.state()) {
        case QEventPoint::State::Pressed:
            pressed = true;
            if (touch)
                touch->pos = point.position();
            else
                touches_.push_back({point.id(), point.position()});
            break;
        case QEventPoint::State::Released:
            if (touch) {
                touch->pos = point.position();
                released.push_back(point.id());
            }
            break;
        default:
            if (touch)
                touch->pos = point.position();
            break;
        }
    }

    // Any new touch catches a glide.
    if (pressed)
        StopInertia();

    // The fingers of the running gesture first report where they went, then
    // new and lifted fingers change the gesture.
    AdvanceMovement(now);

    // A third finger leaves a pair alone, since the pair states are not listed below. In Spent, a
    // finger left over from an earlier gesture can form a pair with a new one, but does not pan by
    // itself.
    if (pressed) {
        if (touches_.size() == 1 && state_ == TState::Idle) {
            state_ = TState::PanPending;
            pan_id_ = touches_.front().id;
            pan_anchor_ = touches_.front().pos;
            pan_last_reported_ = pan_anchor_;
            samples_.clear();
            AddSample(now, pan_anchor_);
        } else if (touches_.size() >= 2 &&
                   (state_ == TState::Idle || state_ == TState::PanPending ||
                    state_ == TState::Panning || state_ == TState::Spent)) {
            // A second finger turns a pan into a two-finger gesture; no glide.
            EndGesture(false, now);
            StartPair();
        }
    }

    for (int id : released) {
        const bool ends_gesture =
            ((state_ == TState::PanPending || state_ == TState::Panning) && id == pan_id_) ||
            ((state_ == TState::PairPending || state_ == TState::Zooming ||
              state_ == TState::Rotating) &&
             (id == pair_a_ || id == pair_b_));
        if (ends_gesture) {
            EndGesture(true, now);
            state_ = TState::Spent;
        }
        // The finger is removed only after EndGesture, which looks up its final position for the
        // closing pan event and the glide speed.
        std::erase_if(touches_, [id](const TTouch& t) { return t.id == id; });
    }
    // Qt sends TouchEnd when the whole sequence is over, so a finger whose release went unnoticed
    // must not linger and block the return to Idle.
    if (event->type() == QEvent::TouchEnd)
        touches_.clear();
    if (touches_.empty())
        state_ = TState::Idle;
    return true;
}

// The pointer leads into touches_, so use it before a finger is added or removed.
TGestureRecognizer::TTouch* TGestureRecognizer::FindTouch(int id)
{
    auto it = std::find_if(touches_.begin(), touches_.end(),
                           [id](const TTouch& t) { return t.id == id; });
    return it == touches_.end() ? nullptr : &*it;
}

void TGestureRecognizer::AdvanceMovement(std::int64_t now)
{
    switch (state_) {
    case TState::PanPending:
    case TState::Panning: {
        const TTouch* finger = FindTouch(pan_id_);
        if (!finger)
            return;
        const QPointF pos = finger->pos;
        // A resting finger adds no samples. Its newest sample thus grows old, which is how
        // EndGesture recognises a pause before the lift.
        if (!samples_.empty() && samples_.back().pos == pos)
            return;
        // Sampled before the pixel test below, so the speed is measured from every change of
        // position, including those too small to report.
        AddSample(now, pos);
        if (state_ == TState::PanPending) {
            if (Length(pos - pan_anchor_) <= PAN_SLOP)
                return;
            // Begin where the finger went down, so the page follows the finger
            // from that point and the slop is not lost.
            state_ = TState::Panning;
            EmitPan(pan_anchor_, true, false);
            EmitPan(pos, false, false);
        } else if (pos.toPoint() != pan_last_reported_.toPoint()) {
            // Moves within one rounded pixel are not reported: going from 10.2 to 10.4 rounds to
            // 10 both times.
            EmitPan(pos, false, false);
        }
        return;
    }
    case TState::PairPending:
    case TState::Zooming:
    case TState::Rotating: {
        if (!FindTouch(pair_a_) || !FindTouch(pair_b_))
            return;
        double delta = PairRawAngle() - pair_last_raw_angle_;
        if (delta > std::numbers::pi)
            delta -= 2 * std::numbers::pi;
        else if (delta < -std::numbers::pi)
            delta += 2 * std::numbers::pi;
        pair_last_raw_angle_ += delta;
        pair_turned_ += delta;

        if (state_ == TState::PairPending) {
            const double spread = std::abs(PairDistance() - pair_start_distance_);
            const double turn = std::abs(pair_turned_);
            const bool zoom = spread > ZOOM_THRESHOLD;
            const bool rotate = turn > ROTATE_THRESHOLD;
            // Until one threshold is passed nothing is sent, so a pair that lifts earlier leaves
            // no trace. The choice then holds until the gesture ends: a zoom does not turn into a
            // rotation.
            if (!zoom && !rotate)
                return;
            // Both crossed within one move: the one further past its threshold wins.
            if (zoom && (!rotate || spread / ZOOM_THRESHOLD >= turn / ROTATE_THRESHOLD)) {
                state_ = TState::Zooming;
                // The begin event carries the midpoint and distance from when the pair formed,
                // giving receivers the base to scale from. EmitZoom would report the current ones,
                // so it is used only for the update that follows.
                TGestureEventInfo info;
                info.kind = TGestureKind::Zoom;
                info.x = pair_start_mid_.toPoint().x();
                info.y = pair_start_mid_.toPoint().y();
                info.begin = true;
                info.distance = static_cast<int>(std::lround(pair_start_distance_));
                emit GestureEvent(info);
                EmitZoom(false, false);
            } else {
                state_ = TState::Rotating;
                TGestureEventInfo info;
                info.kind = TGestureKind::Rotate;
                info.x = pair_start_mid_.toPoint().x();
                info.y = pair_start_mid_.toPoint().y();
                info.begin = true;
                info.angle = 0.0;
                emit GestureEvent(info);
                EmitRotate(false, false);
            }
        } else if (state_ == TState::Zooming) {
            // Integer division groups distances into steps. If the step were 4, distances 100 to
            // 103 would all give 25 and only 104 would be reported. EmitZoom computes
            // zoom_last_step_ the same way, and the two must stay alike.
            const int step = static_cast<int>(std::lround(PairDistance())) / ZOOM_REPORT_STEP;
            if (step != zoom_last_step_)
                EmitZoom(false, false);
        } else if (std::abs(pair_turned_ - rotate_last_reported_) > 1e-9) {
            EmitRotate(false, false);
        }
        return;
    }
    case TState::Idle:
    case TState::Spent:
        return;
    }
}

// Needs at least two entries in touches_ and takes the two that have been down longest. The ids
// must be set first, because the distance, midpoint and angle are looked up through them.
void TGestureRecognizer::StartPair()
{
    state_ = TState::PairPending;
    pair_a_ = touches_[0].id;
    pair_b_ = touches_[1].id;
    pair_start_distance_ = PairDistance();
    pair_start_mid_ = PairMidpoint();
    pair_last_raw_angle_ = PairRawAngle();
    pair_turned_ = 0.0;
}

// Closes whatever runs and leaves the state at Spent; callers that want Idle or a new pair set it
// afterwards. allow_inertia is true only for a real lift, and it permits the tap as well as the
// glide.
void TGestureRecognizer::EndGesture(bool allow_inertia, std::int64_t now)
{
    switch (state_) {
    case TState::Panning: {
        const TTouch* finger = FindTouch(pan_id_);
        const QPointF pos = finger ? finger->pos : pan_last_reported_;
        EmitPan(pos, false, true);
        if (!allow_inertia || samples_.empty())
            break;
        // Speed over the last stretch before the release; a finger that rested
        // before lifting leaves nothing in the stretch and no glide.
        const TSample last{now, pos};
        const TSample* first = nullptr;
        // Samples are stored oldest first, so the first one young enough spans the longest stretch
        // within the window. The age is tested again because AddSample drops old samples only when
        // a new one arrives.
        for (const TSample& s : samples_) {
            if (now - s.time <= FLICK_WINDOW_MS) {
                first = &s;
                break;
            }
        }
        // Equal times would mean dividing by zero below.
        if (!first || last.time <= first->time)
            break;
        const QPointF velocity = (last.pos - first->pos) / double(last.time - first->time);
        if (Length(velocity) < FLICK_MIN_SPEED)
            break;
        // Converts pixels per millisecond to pixels per frame: 30 pixels in 20 ms is 1.5, which
        // becomes 25 per frame.
        inertia_velocity_ = velocity * kFrameMs;
        inertia_pos_ = pos;
        inertia_active_ = true;
        if (timer_enabled_)
            inertia_timer_.start();
        break;
    }
    case TState::Zooming:
        EmitZoom(false, true);
        break;
    case TState::Rotating:
        EmitRotate(false, true);
        break;
    case TState::PanPending:
        // The finger lifted before it travelled: a tap, unless the gesture
        // was cut short (a second finger came).
        if (allow_inertia) {
            TGestureEventInfo info;
            info.kind = TGestureKind::Tap;
            info.x = pan_anchor_.toPoint().x();
            info.y = pan_anchor_.toPoint().y();
            emit GestureEvent(info);
        }
        break;
    // No begin event was sent in these states, so there is no end to report.
    case TState::Idle:
    case TState::PairPending:
    case TState::Spent:
        break;
    }
    state_ = TState::Spent;
}

void TGestureRecognizer::AddSample(std::int64_t now, QPointF pos)
{
    samples_.push_back({now, pos});
    // The newest sample is kept whatever its age, so the list is not empty after a call.
    while (samples_.size() > 1 && now - samples_.front().time > FLICK_WINDOW_MS)
        samples_.pop_front();
}

// Gives both finger positions or nothing. When one is gone, the three methods below return the
// stored starting or last value, so a closing event still has usable numbers.
std::optional<std::pair<QPointF, QPointF>> TGestureRecognizer::PairPoints() const
{
    auto find = [this](int id) {
        return std::find_if(touches_.begin(), touches_.end(),
                            [id](const TTouch& t) { return t.id == id; });
    };
    auto a = find(pair_a_);
    auto b = find(pair_b_);
    if (a == touches_.end() || b == touches_.end())
        return std::nullopt;
    return std::pair{a->pos, b->pos};
}

double TGestureRecognizer::PairDistance() const
{
    const auto pair = PairPoints();
    return pair ? Length(pair->second - pair->first) : pair_start_distance_;
}

double TGestureRecognizer::PairRawAngle() const
{
    const auto pair = PairPoints();
    if (!pair)
        return pair_last_raw_angle_;
    // y grows downwards, so a growing atan2 turns clockwise on screen.
    const QPointF d = pair->second - pair->first;
    return std::atan2(d.y(), d.x());
}

QPointF TGestureRecognizer::PairMidpoint() const
{
    const auto pair = PairPoints();
    return pair ? (pair->first + pair->second) / 2.0 : pair_start_mid_;
}

void TGestureRecognizer::EmitPan(QPointF pos, bool begin, bool end)
{
    TGestureEventInfo info;
    info.kind = TGestureKind::Pan;
    info.x = pos.toPoint().x();
    info.y = pos.toPoint().y();
    info.begin = begin;
    info.end = end;
    // Stored before emitting, so that AdvanceMovement compares the next move with this position.
    pan_last_reported_ = pos;
    emit GestureEvent(info);
}

void TGestureRecognizer::EmitZoom(bool begin, bool end)
{
    TGestureEventInfo info;
    info.kind = TGestureKind::Zoom;
    const QPoint mid = PairMidpoint().toPoint();
    info.x = mid.x();
    info.y = mid.y();
    info.begin = begin;
    info.end = end;
    info.distance = static_cast<int>(std::lround(PairDistance()));
    zoom_last_step_ = info.distance / ZOOM_REPORT_STEP;
    emit GestureEvent(info);
}

void TGestureRecognizer::EmitRotate(bool begin, bool end)
{
    TGestureEventInfo info;
    info.kind = TGestureKind::Rotate;
    const QPoint mid = PairMidpoint().toPoint();
    info.x = mid.x();
    info.y = mid.y();
    info.begin = begin;
    info.end = end;
    info.angle = pair_turned_;
    rotate_last_reported_ = pair_turned_;
    emit GestureEvent(info);
}

// Sends one glide step as a pan event marked as inertia, moving the point and then slowing the
// speed. These steps follow the pan's own end event.
void TGestureRecognizer::StepInertia()
{
    if (!inertia_active_)
        return;
    TGestureEventInfo info;
    info.kind = TGestureKind::Pan;
    info.inertia = true;
    info.inertia_x = ToInt16(inertia_velocity_.x());
    info.inertia_y = ToInt16(inertia_velocity_.y());
    // A speed below half a pixel per frame in both directions rounds to 0, and such a step would
    // move nothing.
    if (info.inertia_x == 0 && info.inertia_y == 0) {
        StopInertia();
        return;
    }
    // The glide carries the touch point on as the finger would have.
    inertia_pos_ += inertia_velocity_;
    info.x = inertia_pos_.toPoint().x();
    info.y = inertia_pos_.toPoint().y();
    inertia_velocity_ *= INERTIA_DECAY;
    // Looks ahead so the timer stops with the last step that moves, not one tick later.
    // StopInertia clears the stored speed, but info already holds this step's values.
    if (ToInt16(inertia_velocity_.x()) == 0 && ToInt16(inertia_velocity_.y()) == 0)
        StopInertia();
    // Emitted last, when the glide's state is up to date, so a receiver that presses on into this
    // object finds it consistent.
    emit GestureEvent(info);
}

void TGestureRecognizer::StopInertia()
{
    inertia_active_ = false;
    inertia_velocity_ = {};
    inertia_timer_.stop();
}
