/*
 * Feeds synthetic touches to a recognizer attached to a real widget and compares the gesture
 * events it emits with expected lists. Touch sets a fake clock and sends one touch event; the
 * recognizer's signal appends to events_, which tests clear between phases. Time moves only
 * through Touch, and a glide advances only through StepInertia, so speeds and event counts do not
 * depend on how fast the machine runs. The tests cover one-finger pans, taps and flicks first,
 * then two-finger zoom and rotation, then the change from one finger to two and back.
 */
#include "shell/gesture_recognizer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <vector>

#include "../support/qt_application.h"

namespace {

// One device serves the whole run. It is created on first use, so the first call has to come after
// the application exists.
QPointingDevice* TouchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// Counts the mouse presses that reach it, to see whether touches were turned
// into mouse events.
class TPage : public QWidget {
public:
    // Qt makes mouse events out of touches that nobody accepts, so a count of zero shows that the
    // recognizer took them.
    int mouse_presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++mouse_presses;
        QWidget::mousePressEvent(event);
    }
};

// Still is for a finger that rests while another one moves, since each event lists every finger on
// the screen.
enum class TAct { Press, Move, Release, Still };

struct TFinger {
    int id;
    TAct act;
    QPoint pos;
};

// The application is made in SetUpTestSuite and not in SetUp, because page_ is a widget member and
// is constructed with the fixture, before SetUp runs.
class GestureRecognizerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override
    {
        page_.resize(640, 480);
        page_.show();
        // The touches go through the page's window, so they have to wait until it is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page_));
        // The clock reads now_ at each call, so a test sets the speed of a stroke by the times it
        // passes to Touch.
        recognizer_.SetClock([this] { return now_; });
        // With the timer running, frames could arrive between a test's own steps and upset the
        // event counts.
        recognizer_.SetInertiaTimerEnabled(false);
        recognizer_.Attach(&page_);
        QObject::connect(&recognizer_, &TGestureRecognizer::GestureEvent,
                         [this](const TGestureEventInfo& info) { events_.push_back(info); });
    }

    // One touch event at time `at` (milliseconds).
    void Touch(std::int64_t at, std::initializer_list<TFinger> fingers)
    {
        // Set before the sequence exists, because the event is delivered when the sequence is
        // destroyed at the end of this function, and the recognizer reads the clock then.
        now_ = at;
        auto sequence = QTest::touchEvent(&page_, TouchScreen());
        for (const TFinger& f : fingers) {
            switch (f.act) {
            case TAct::Press:
                sequence.press(f.id, f.pos);
                break;
            case TAct::Move:
                sequence.move(f.id, f.pos);
                break;
            case TAct::Release:
                sequence.release(f.id, f.pos);
                break;
            case TAct::Still:
                // A fresh sequence knows no earlier points, so a resting finger
                // is sent as a move to where it already is.
                sequence.move(f.id, f.pos);
                break;
            }
        }
    }

    // A quick upward-or-sideways stroke of `delta` over 30 ms, released moving.
    void Flick(QPoint from, QPoint delta)
    {
        // Three equal steps 10 ms apart give a steady speed. A delta of (0, -90) moves 30 px per
        // step, or 3 px per ms.
        Touch(0, {{0, TAct::Press, from}});
        Touch(10, {{0, TAct::Move, from + delta / 3}});
        Touch(20, {{0, TAct::Move, from + delta * 2 / 3}});
        Touch(30, {{0, TAct::Move, from + delta}});
        // Lifted at the same time and place as the last move, so the finger has not rested and its
        // speed carries over into a glide.
        Touch(30, {{0, TAct::Release, from + delta}});
    }

    // Steps the glide until it stops and returns its events.
    std::vector<TGestureEventInfo> Glide()
    {
        // Drops the events of the stroke itself, so that front() is the first frame of the glide.
        events_.clear();
        // The limit keeps a glide that never decays from hanging the run; the caller then sees
        // that it is still active.
        for (int i = 0; i < 1000 && recognizer_.IsInertiaActive(); ++i)
            recognizer_.StepInertia();
        return events_;
    }

    // Declared before recognizer_ and so destroyed after it: the recognizer never outlives the
    // page it is attached to.
    TPage page_;
    TGestureRecognizer recognizer_;
    std::int64_t now_ = 0;
    std::vector<TGestureEventInfo> events_;
};

// Finger positions that put the pair's midpoint at `center`, `radius` from it,
// at `angle` radians (clockwise on screen).
std::pair<QPoint, QPoint> PairAt(QPoint center, double radius, double angle)
{
    // With y pointing down, a growing angle moves the second finger downward from the right, which
    // is clockwise. Angle 0 around (320, 240) with radius 150 gives (170, 240) and (470, 240).
    // Rounding to whole pixels shifts each finger by up to 0.71 px, about 0.007 rad at radius 100,
    // which is why the tests allow 0.01.
    const QPointF arm(radius * std::cos(angle), radius * std::sin(angle));
    return {(QPointF(center) - arm).toPoint(), (QPointF(center) + arm).toPoint()};
}

TEST_F(GestureRecognizerTest, PanBeginsAtTheTouchPointOncePastTheSlopAndFollowsTheFinger)
{
    Touch(0, {{0, TAct::Press, {100, 100}}});
    Touch(300, {{0, TAct::Move, {104, 103}}}); // within the slop
    // The first move was 5 px from the press and sent nothing. This one is 30 px away and sends
    // two events: a begin at the press point (100, 100), then a move to (100, 130).
    Touch(600, {{0, TAct::Move, {100, 130}}});
    Touch(900, {{0, TAct::Move, {100, 160}}});
    // Lifted 500 ms after the last move, in the same place, so there is no speed left to glide
    // with.
    Touch(1400, {{0, TAct::Release, {100, 160}}});

    struct Expected {
        bool begin, end;
        int x, y;
    };
    const Expected expected[] = {
        {true, false, 100, 100},
        {false, false, 100, 130},
        {false, false, 100, 160},
        {false, true, 100, 160},
    };
    // Has to be an ASSERT, since the loop uses the index of events_ to read expected.
    ASSERT_EQ(events_.size(), std::size(expected));
    for (size_t i = 0; i < events_.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events_[i].kind, TGestureKind::Pan);
        EXPECT_EQ(events_[i].begin, expected[i].begin);
        EXPECT_EQ(events_[i].end, expected[i].end);
        EXPECT_FALSE(events_[i].inertia);
        EXPECT_EQ(events_[i].x, expected[i].x);
        EXPECT_EQ(events_[i].y, expected[i].y);
    }
    // The finger rested before lifting: no glide.
    EXPECT_FALSE(recognizer_.IsInertiaActive());
    // The touches were taken, so no mouse drag runs beside the pan.
    EXPECT_EQ(page_.mouse_presses, 0);
}

TEST_F(GestureRecognizerTest, TapWithinTheSlopIsATapWhereTheFingerWentDown)
{
    Touch(0, {{0, TAct::Press, {200, 200}}});
    // About 6.4 px from the press. The tap is still reported at (200, 200), not where the finger
    // was lifted.
    Touch(50, {{0, TAct::Move, {205, 204}}});
    Touch(100, {{0, TAct::Release, {205, 204}}});
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].kind, TGestureKind::Tap);
    EXPECT_EQ(events_[0].x, 200);
    EXPECT_EQ(events_[0].y, 200);
    EXPECT_FALSE(recognizer_.IsInertiaActive());

    // A second finger makes it a two-finger gesture, never a tap.
    events_.clear();
    Touch(200, {{0, TAct::Press, {200, 200}}});
    Touch(210, {{0, TAct::Still, {200, 200}}, {1, TAct::Press, {260, 200}}});
    // Both fingers leave together after a short touch without movement, which would pass for a tap
    // if only one finger were counted. The loop below also accepts no events at all.
    Touch(260, {{0, TAct::Release, {200, 200}}, {1, TAct::Release, {260, 200}}});
    for (const TGestureEventInfo& e : events_)
        EXPECT_NE(e.kind, TGestureKind::Tap);
}

TEST_F(GestureRecognizerTest, FlickGlidesInTheFingersSenseWithADecayingVectorUntilItStops)
{
    // The stroke lasts 30 ms; the vector is pixels per 1/60 s.
    struct Case {
        const char* name;
        QPoint delta;
        // The expected first vector is delta / 30 ms * 16.67 ms, rounded. For 120 px that is 4 px
        // per ms, or 66.7, giving 67; for (-60, 45) it is (-33.3, 25), giving (-33, 25).
        int first_x, first_y;
    };
    const Case cases[] = {
        {"up", {0, -90}, 0, -50},
        {"right", {120, 0}, 67, 0},
        {"down and left", {-60, 45}, -33, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events_.clear();
        Flick({320, 240}, c.delta);
        ASSERT_FALSE(events_.empty());
        // The release closes the pan before the glide starts, so glide frames carry neither begin
        // nor end.
        EXPECT_TRUE(events_.back().end);
        ASSERT_TRUE(recognizer_.IsInertiaActive());

        const std::vector<TGestureEventInfo> glide = Glide();
        ASSERT_GT(glide.size(), 2u);
        EXPECT_FALSE(recognizer_.IsInertiaActive());
        EXPECT_EQ(glide.front().inertia_x, c.first_x);
        EXPECT_EQ(glide.front().inertia_y, c.first_y);
        for (size_t i = 0; i < glide.size(); ++i) {
            SCOPED_TRACE(i);
            const TGestureEventInfo& e = glide[i];
            EXPECT_EQ(e.kind, TGestureKind::Pan);
            EXPECT_TRUE(e.inertia);
            EXPECT_FALSE(e.begin);
            EXPECT_FALSE(e.end);
            // A frame that would move nothing is not sent; the glide stops instead.
            EXPECT_TRUE(e.inertia_x != 0 || e.inertia_y != 0);
            // Never against the flick, never faster than the frame before.
            EXPECT_GE(e.inertia_x * c.first_x, 0);
            // Zero is allowed because one component can be zero from the start, as x is for the
            // upward flick, or can fade out before the other.
            EXPECT_GE(e.inertia_y * c.first_y, 0);
            if (i > 0) {
                EXPECT_LE(std::abs(e.inertia_x), std::abs(glide[i - 1].inertia_x));
                EXPECT_LE(std::abs(e.inertia_y), std::abs(glide[i - 1].inertia_y));
            }
        }
        // The comparison between frames permits equal values, so a glide that never slowed would
        // pass it. This one demands a real loss of speed over the whole glide.
        EXPECT_LT(std::abs(glide.back().inertia_x) + std::abs(glide.back().inertia_y),
                  std::abs(c.first_x) + std::abs(c.first_y));

        events_.clear();
        // Stepping after the glide has stopped has to be harmless and silent.
        recognizer_.StepInertia();
        EXPECT_TRUE(events_.empty());
    }
}

TEST_F(GestureRecognizerTest, NewTouchOrMousePressStopsTheGlide)
{
    for (const bool by_mouse : {false, true}) {
        SCOPED_TRACE(by_mouse ? "mouse" : "finger");
        Flick({320, 300}, {0, -90});
        events_.clear();
        // One frame is taken first, to prove that the glide was really running before it is
        // interrupted.
        recognizer_.StepInertia();
        ASSERT_EQ(events_.size(), 1u);
        ASSERT_TRUE(recognizer_.IsInertiaActive());

        if (by_mouse)
            QTest::mousePress(&page_, Qt::LeftButton, {}, {50, 50});
        else
            Touch(100, {{1, TAct::Press, {50, 50}}});
        EXPECT_FALSE(recognizer_.IsInertiaActive());
        events_.clear();
        // Even a frame that comes late, after the interruption, must not move the page.
        recognizer_.StepInertia();
        EXPECT_TRUE(events_.empty());

        if (by_mouse) {
            QTest::mouseRelease(&page_, Qt::LeftButton, {}, {50, 50});
        } else {
            // The new finger pans on its own.
            Touch(400, {{1, TAct::Move, {50, 90}}});
            // The 40 px move sends the begin at the press point, y 50, and then the move to y 90.
            ASSERT_EQ(events_.size(), 2u);
            EXPECT_TRUE(events_[0].begin);
            EXPECT_EQ(events_[0].y, 50);
            // Lifted 500 ms after the last move, so no new glide runs on into the next pass.
            Touch(900, {{1, TAct::Release, {50, 90}}});
        }
    }
}

TEST_F(GestureRecognizerTest, PinchReportsTheDistanceAtEachTenPixelStep)
{
    const QPoint a(100, 200);
    Touch(0, {{0, TAct::Press, a}, {1, TAct::Press, {300, 200}}});
    int t = 0;
    // The first finger stays at x 100, so the distances are 205, 215, 230, 229 and 228. Steps are
    // counted in whole tens: 230 is in step 23, while 229 and 228 are both in step 22. A single
    // pixel from 230 to 229 is therefore reported, and the next one is not.
    for (int x : {305, 315, 330, 329, 328})
        Touch(t += 10, {{0, TAct::Still, a}, {1, TAct::Move, {x, 200}}});
    // The end event carries the latest distance, 228, although the move to it was not reported.
    Touch(t + 10, {{0, TAct::Still, a}, {1, TAct::Release, {328, 200}}});

    struct Expected {
        bool begin, end;
        int distance;
    };
    // 205 is within the threshold; 228 stays in the step of 229.
    const Expected expected[] = {
        {true, false, 200},  {false, false, 215}, {false, false, 230},
        {false, false, 229}, {false, true, 228},
    };
    ASSERT_EQ(events_.size(), std::size(expected));
    for (size_t i = 0; i < events_.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events_[i].kind, TGestureKind::Zoom);
        EXPECT_EQ(events_[i].begin, expected[i].begin);
        EXPECT_EQ(events_[i].end, expected[i].end);
        EXPECT_EQ(events_[i].distance, expected[i].distance);
        EXPECT_EQ(events_[i].y, 200);
    }
    EXPECT_EQ(events_[0].x, 200);
    // The position is the midpoint of the fingers: (100 + 330) / 2 = 215, up from (100 + 300) / 2
    // = 200 at the start.
    EXPECT_EQ(events_[2].x, 215);
}

TEST_F(GestureRecognizerTest, RotationReportsTheAngleTurnedSinceItBegan)
{
    const QPoint center(320, 240);
    const double radius = 150;
    auto [a, b] = PairAt(center, radius, 0.0);
    Touch(0, {{0, TAct::Press, a}, {1, TAct::Press, b}});
    // 3.2 lies past π: the angle must keep counting rather than wrap.
    const double angles[] = {1.0, 1.6, 2.0, 3.2, 1.5};
    int t = 0;
    for (double angle : angles) {
        // Only the angle changes. The fingers stay about 300 px apart, so no zoom can win over the
        // rotation.
        std::tie(a, b) = PairAt(center, radius, angle);
        Touch(t += 10, {{0, TAct::Move, a}, {1, TAct::Move, b}});
    }
    Touch(t + 10, {{0, TAct::Release, a}, {1, TAct::Release, b}});

    // The first move sends both the begin, with angle 0, and its own turn. Five angles therefore
    // give seven events, and angles[i] belongs to events_[i + 1].
    ASSERT_EQ(events_.size(), std::size(angles) + 2);
    for (const TGestureEventInfo& e : events_) {
        EXPECT_EQ(e.kind, TGestureKind::Rotate);
        EXPECT_NEAR(e.x, center.x(), 1);
        EXPECT_NEAR(e.y, center.y(), 1);
    }
    EXPECT_TRUE(events_.front().begin);
    EXPECT_EQ(events_.front().angle, 0.0);
    for (size_t i = 0; i < std::size(angles); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(events_[i + 1].begin);
        EXPECT_FALSE(events_[i + 1].end);
        // An angle taken afresh from the finger positions would give 3.2 - 2π, about -3.08, for
        // the fourth one.
        EXPECT_NEAR(events_[i + 1].angle, angles[i], 0.01);
    }
    EXPECT_TRUE(events_.back().end);
    EXPECT_NEAR(events_.back().angle, 1.5, 0.01);
}

TEST_F(GestureRecognizerTest, RotationSignFollowsTheScreen)
{
    // Clockwise on screen (y down) is positive.
    struct Case {
        const char* name;
        double turn;
    };
    for (const Case c : {Case{"clockwise", 0.5}, Case{"anticlockwise", -0.5}}) {
        SCOPED_TRACE(c.name);
        events_.clear();
        // These are the positions of PairAt for angle 0 and radius 100, so the move that follows
        // turns the pair by exactly c.turn.
        Touch(0, {{0, TAct::Press, {220, 240}}, {1, TAct::Press, {420, 240}}});
        auto [a, b] = PairAt({320, 240}, 100, c.turn);
        Touch(10, {{0, TAct::Move, a}, {1, TAct::Move, b}});
        Touch(20, {{0, TAct::Release, a}, {1, TAct::Release, b}});
        ASSERT_EQ(events_.size(), 3u);
        EXPECT_NEAR(events_[1].angle, c.turn, 0.01);
    }
}

TEST_F(GestureRecognizerTest, TwoFingerJitterBelowBothThresholdsIsNoGesture)
{
    Touch(0, {{0, TAct::Press, {220, 240}}, {1, TAct::Press, {420, 240}}});
    Touch(10, {{0, TAct::Still, {220, 240}}, {1, TAct::Move, {426, 250}}}); // +6 px, 0.05 rad
    // Now 209 px apart and turned by about 0.05 rad. The distance has grown by 9 px since the
    // press, and that is still no zoom.
    Touch(20, {{0, TAct::Move, {215, 236}}, {1, TAct::Move, {424, 246}}});
    Touch(30, {{0, TAct::Release, {215, 236}}, {1, TAct::Release, {424, 246}}});
    EXPECT_TRUE(events_.empty());
}

TEST_F(GestureRecognizerTest, SecondFingerEndsThePanAndTheFingerLeftAfterAPinchDoesNotPan)
{
    Touch(0, {{0, TAct::Press, {100, 100}}});
    Touch(10, {{0, TAct::Move, {100, 140}}});
    // The begin and the first move. They show that a pan is running when the second finger lands.
    ASSERT_EQ(events_.size(), 2u);

    // The second finger lands while the first moves fast: the pan ends, no glide.
    events_.clear();
    // One touch event carries both the move and the new finger. The move is reported before the
    // pan is closed, so the last stretch to y 180 is not lost.
    Touch(20, {{0, TAct::Move, {100, 180}}, {1, TAct::Press, {300, 180}}});
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[0].kind, TGestureKind::Pan);
    EXPECT_FALSE(events_[0].end);
    EXPECT_EQ(events_[1].kind, TGestureKind::Pan);
    EXPECT_TRUE(events_[1].end);
    EXPECT_FALSE(recognizer_.IsInertiaActive());

    events_.clear();
    Touch(30, {{0, TAct::Still, {100, 180}}, {1, TAct::Move, {330, 180}}});
    Touch(40, {{0, TAct::Still, {100, 180}}, {1, TAct::Release, {330, 180}}});
    // The distance grows from 200 to 230, which gives a begin, one step and the end that comes
    // when the second finger lifts.
    ASSERT_EQ(events_.size(), 3u);
    EXPECT_EQ(events_[0].kind, TGestureKind::Zoom);
    EXPECT_TRUE(events_[0].begin);
    EXPECT_TRUE(events_[2].end);

    events_.clear();
    // The finger that is left moves 120 px and then 100 px and lifts while still fast. On its own
    // that would be a pan with a glide, but here it has to stay silent until it leaves the screen.
    Touch(200, {{0, TAct::Move, {100, 300}}});
    Touch(210, {{0, TAct::Move, {100, 400}}});
    Touch(220, {{0, TAct::Release, {100, 400}}});
    EXPECT_TRUE(events_.empty());
    EXPECT_FALSE(recognizer_.IsInertiaActive());
}

} // namespace
