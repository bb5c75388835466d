// Moving through a document in the window: keys wherever the focus is in it,
// the wheel, dragging, touch gestures, the direction switch and zoom.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "session/page_input.h"
#include "shell/reader_window.h"

#include "../support/document_writer.h"
#include "../support/qt_application.h"
#include "../support/qt_printers.h"
#include "../support/recording_window.h"
#include "../support/temp_folder.h"
#include "../support/window_driver.h"

namespace {

using Pos = WindowDriver::LinePosition;

QPointingDevice* TouchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// Finger positions that put the pair's midpoint at centre, radius from it,
// at angle radians (clockwise on screen).
std::pair<QPoint, QPoint> PairAt(QPoint centre, double radius, double angle)
{
    const QPointF arm(radius * std::cos(angle), radius * std::sin(angle));
    return {(QPointF(centre) - arm).toPoint(), (QPointF(centre) + arm).toPoint()};
}

// Two fingers side by side, distance pixels apart, around centre.
std::pair<QPoint, QPoint> PairApart(QPoint centre, int distance)
{
    return {centre - QPoint(distance / 2, 0), centre + QPoint(distance - distance / 2, 0)};
}

class Navigation : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        path_ = WriteDocument(docs_.qFile("neko.txt"), NovelText(300));
    }

    // A shown window with the document open in the given direction.
    RecordingWindow& Open(bool vertical)
    {
        driver_.reset();
        window_ = std::make_unique<RecordingWindow>(config_.qPath());
        // Lines counted from the view's edges: no margin.
        window_->setMarginSetting(0);
        driver_.emplace(*window_);
        driver_->show();
        EXPECT_TRUE(driver_->open(path_));
        if (window_->session().Vertical() != vertical) {
            window_->widgets().directionButton->click();
            driver_->settle();
        }
        return *window_;
    }
    WindowDriver& D() { return *driver_; }

    // Somewhere in the middle of the document, a whole display line at the top.
    void ToTheMiddle(int lines = 30)
    {
        window_->session().JumpTo(0);
        ASSERT_TRUE(window_->session().StepLines(lines));
    }

    TempFolder config_;
    TempFolder docs_;
    QString path_;
    std::unique_ptr<RecordingWindow> window_;
    std::optional<WindowDriver> driver_;
};

struct KeyCase {
    bool vertical;
    Qt::Key key;
    int lines; // display lines moved; kPage = one page
};
constexpr int kPage = 1000;

// Columns run right to left: in vertical writing Left leads on, and the
// horizontal bar's page keys are turned round to match its arrows.
constexpr KeyCase kKeyCases[] = {
    {false, Qt::Key_Down, 1},  {false, Qt::Key_Up, -1},          {false, Qt::Key_Right, 1},
    {false, Qt::Key_Left, -1}, {false, Qt::Key_PageDown, kPage}, {false, Qt::Key_PageUp, -kPage},
    {true, Qt::Key_Left, 1},   {true, Qt::Key_Down, 1},          {true, Qt::Key_PageDown, kPage},
    {true, Qt::Key_Right, -1}, {true, Qt::Key_Up, -1},           {true, Qt::Key_PageUp, -kPage},
};

// A key moves the page the same wherever it lands in the window: on the bar
// of the direction, the page, a tool button or the window itself.
TEST_F(Navigation, KeysMoveByDisplayLinesAndPagesWhereverTheFocusIs)
{
    for (const bool vertical : {false, true}) {
        RecordingWindow& window = Open(vertical);
        const int page = window.session().PageLines();
        ASSERT_GT(page, 1);
        const std::pair<const char*, QWidget*> targets[] = {
            {"bar of the direction", D().bar()},
            {"page", window.widgets().pageView},
            {"tool button", window.widgets().openButton},
            {"window", &window},
        };
        for (const KeyCase& c : kKeyCases) {
            if (c.vertical != vertical)
                continue;
            for (const auto& [where, target] : targets) {
                SCOPED_TRACE(testing::Message()
                             << (vertical ? "vertical, key " : "horizontal, key ") << c.key
                             << " at " << where);
                ToTheMiddle();
                const int n = c.lines == kPage ? page : c.lines == -kPage ? -page : c.lines;
                const Pos expected = D().after(n);
                D().press(c.key, target);
                EXPECT_EQ(D().start(), expected);
                // The page starts with a whole display line: the bars show its first offset.
                EXPECT_EQ(D().offset(), D().offsetOf(expected));
                EXPECT_EQ(window.widgets().verticalScrollBar->value(), D().offset());
                EXPECT_EQ(window.widgets().horizontalScrollBar->value(), -D().offset());
            }
        }
    }
}

TEST_F(Navigation, KeysFollowTheDirectionAfterASwitch)
{
    RecordingWindow& window = Open(false);
    const struct {
        const char* what;
        std::function<void()> switchDirection;
    } switches[] = {
        {"tool button", [&] { window.widgets().directionButton->click(); }},
        {"menu",
         [&] {
             (window.session().Vertical() ? window.widgets().horizontalWritingAction
                                          : window.widgets().verticalWritingAction)
                 ->trigger();
         }},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.what);
        for (const bool vertical : {true, false}) {
            s.switchDirection();
            D().settle();
            ASSERT_EQ(window.session().Vertical(), vertical);
            for (const KeyCase& c : kKeyCases) {
                if (c.vertical != vertical || std::abs(c.lines) != 1)
                    continue;
                SCOPED_TRACE(testing::Message() << "key " << c.key);
                ToTheMiddle();
                const Pos expected = D().after(c.lines);
                D().press(c.key, window.widgets().pageView);
                EXPECT_EQ(D().start(), expected);
            }
        }
    }
}

// Other windows keep their keys: a text field elsewhere, a dialog of the
// window, and another reader window.
// The offset of the page that ends with the document.
// The start of the last page as the pages are counted from the top.
std::int32_t LastPageOffset(RecordingWindow& window)
{
    TReadingSession& session = window.session();
    while (session.PaginateSome(1 << 20)) {
    }
    return session.Pages().PageStarts().back();
}

TEST_F(Navigation, KeysInOtherWindowsLeaveThePageAlone)
{
    RecordingWindow& window = Open(false);
    ToTheMiddle();
    const Pos before = D().start();

    QLineEdit elsewhere(QStringLiteral("some text"));
    elsewhere.setCursorPosition(0);
    elsewhere.show();
    D().press(Qt::Key_End, &elsewhere);
    EXPECT_EQ(elsewhere.cursorPosition(), 9);
    EXPECT_EQ(D().start(), before);

    QDialog dialog(&window);
    QLineEdit field(QStringLiteral("abc"), &dialog);
    field.setCursorPosition(0);
    dialog.show();
    D().press(Qt::Key_End, &field);
    EXPECT_EQ(field.cursorPosition(), 3);
    // A key the field leaves goes up to the dialog, not to the window behind.
    D().press(Qt::Key_PageDown, &field);
    EXPECT_EQ(D().start(), before);

    RecordingWindow other(config_.qPath());
    WindowDriver otherDriver(other);
    otherDriver.show();
    ASSERT_TRUE(otherDriver.open(path_));
    otherDriver.press(Qt::Key_End, other.widgets().pageView);
    EXPECT_EQ(otherDriver.offset(), LastPageOffset(other));
    EXPECT_EQ(D().start(), before);
}

TEST_F(Navigation, HomeAndEndReachTheEndsInBothDirections)
{
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical);
        RecordingWindow& window = Open(vertical);
        const TReadingSession& session = window.session();
        // The end is the last page, whole: it ends with the document.
        D().press(Qt::Key_End);
        EXPECT_EQ(D().offset(), LastPageOffset(window));
        EXPECT_TRUE(window.session()
                        .Position()
                        .PlanPage(D().start().first, D().start().second, session.PageLines())
                        .last);
        EXPECT_EQ(D().status()[1], QStringLiteral("表示位置: %1 バイト").arg(D().offset()));
        // Page Down on the last page goes nowhere.
        D().press(Qt::Key_PageDown);
        EXPECT_EQ(D().offset(), LastPageOffset(window));
        D().press(Qt::Key_Home);
        EXPECT_EQ(D().start(), Pos(0, 0));
        EXPECT_EQ(D().offset(), 0);
        EXPECT_EQ(D().bar()->value(), 0);
    }
}

TEST_F(Navigation, StatusBarShowsThePageStart)
{
    RecordingWindow& window = Open(false);
    EXPECT_EQ(D().status()[1], QStringLiteral("表示位置: 0 バイト"));
    EXPECT_EQ(D().status()[3],
              QStringLiteral("全行数: %1 行").arg(window.session().Document()->size()));
    window.widgets().verticalScrollBar->setValue(
        1000); // a thumb stop mid line: the offset itself is shown
    EXPECT_EQ(D().offset(), 1000);
    EXPECT_EQ(D().status()[1], QStringLiteral("表示位置: 1000 バイト"));
    EXPECT_EQ(D().status()[2], QStringLiteral("表示行: %1 行").arg(D().start().first + 1));
    EXPECT_EQ(window.widgets().horizontalScrollBar->value(), -1000);
}

TEST_F(Navigation, WheelStepsAccumulateToDisplayLinesAnywhereInTheWindow)
{
    RecordingWindow& window = Open(false);
    ASSERT_TRUE(window.session().StepLines(10));
    Pos expected = D().after(2);
    D().wheel(-240);
    EXPECT_EQ(D().start(), expected);
    expected = D().after(1);
    D().wheel(-60);
    D().wheel(-60);
    EXPECT_EQ(D().start(), expected);
    expected = D().after(-1);
    D().wheel(120);
    EXPECT_EQ(D().start(), expected);

    // Over the bar and the tool bar too: display lines, not the bar's own steps.
    for (QWidget* over : {static_cast<QWidget*>(window.widgets().verticalScrollBar),
                          static_cast<QWidget*>(window.widgets().toolBar)}) {
        SCOPED_TRACE(over->objectName().toStdString());
        expected = D().after(3);
        D().wheel(-360, over);
        EXPECT_EQ(D().start(), expected);
    }
}

TEST_F(Navigation, DraggingPullsTheTextByLineSlots)
{
    RecordingWindow& window = Open(false);
    ASSERT_TRUE(window.session().StepLines(20));
    const int feed = window.page().Fonts().GetFeedPixels();
    const Pos before = D().start();
    const Pos back2 = D().after(-2);
    D().pressPage({10, 3 * feed + 5});
    D().movePage({10, 5 * feed + 5});
    EXPECT_EQ(D().start(), back2);
    D().movePage({10, 1 * feed + 5}, Qt::RightButton); // only the left button drags
    EXPECT_EQ(D().start(), back2);
    D().movePage({10, 3 * feed + 5});
    EXPECT_EQ(D().start(), before);
    D().releasePage({10, 3 * feed + 5});
    // Released: a move with the button down again but no press on the page drags nothing.
    D().movePage({10, 6 * feed + 5});
    EXPECT_EQ(D().start(), before);

    // Vertical writing: dragging to the right shows later text.
    RecordingWindow& vert = Open(true);
    ASSERT_TRUE(vert.session().StepLines(20));
    const int vfeed = vert.page().Fonts().GetFeedPixels();
    const int width = vert.widgets().pageView->width();
    const Pos forward3 = D().after(3);
    D().pressPage({width - 3 * vfeed - 5, 10});
    D().movePage({width - 5, 10});
    EXPECT_EQ(D().start(), forward3);
    D().releasePage({width - 5, 10});
}

TEST_F(Navigation, FingerPanOnThePagePullsTheText)
{
    RecordingWindow& window = Open(false);
    ASSERT_TRUE(window.session().StepLines(20));
    const int feed = window.page().Fonts().GetFeedPixels();
    const Pos back3 = D().after(-3);
    const QPoint from(100, feed + feed / 2);
    QTest::touchEvent(window.widgets().pageView, TouchScreen()).press(0, from);
    QTest::touchEvent(window.widgets().pageView, TouchScreen()).move(0, from + QPoint(0, feed));
    QTest::touchEvent(window.widgets().pageView, TouchScreen()).move(0, from + QPoint(0, 3 * feed));
    QTest::touchEvent(window.widgets().pageView, TouchScreen())
        .release(0, from + QPoint(0, 3 * feed));
    EXPECT_EQ(D().start(), back3);
    // The pan's end ended the drag as well.
    D().movePage(from + QPoint(0, 5 * feed));
    EXPECT_EQ(D().start(), back3);
}

// Two fingers spread 200 → 215 → 230 → 229 pixels: in, in, out.
TEST_F(Navigation, PinchZoomsAtTheSamePlace)
{
    RecordingWindow& window = Open(false);
    ToTheMiddle();
    const std::int32_t offset = D().offset();
    const int size = window.page().Fonts().Desc(FONT_NORMAL).Size;
    const QPoint centre(window.widgets().pageView->width() / 2,
                        window.widgets().pageView->height() / 2);
    auto [a, b] = PairApart(centre, 200);
    QTest::touchEvent(window.widgets().pageView, TouchScreen()).press(0, a).press(1, b);
    for (const int distance : {215, 230, 229}) {
        std::tie(a, b) = PairApart(centre, distance);
        QTest::touchEvent(window.widgets().pageView, TouchScreen()).move(0, a).move(1, b);
    }
    QTest::touchEvent(window.widgets().pageView, TouchScreen()).release(0, a).release(1, b);
    EXPECT_EQ(window.page().Fonts().Desc(FONT_NORMAL).Size, size + 1);
    EXPECT_EQ(D().offset(), offset);
}

// Every quarter turn past the last switch point switches the direction; the
// switch point snaps to the quarter turn nearest the angle.
TEST_F(Navigation, RotationSwitchesTheDirectionByQuarterTurns)
{
    RecordingWindow& window = Open(false);
    ToTheMiddle();
    const std::int32_t offset = D().offset();
    const QPoint centre(window.widgets().pageView->width() / 2,
                        window.widgets().pageView->height() / 2);
    const double radius = 150;
    auto [a, b] = PairAt(centre, radius, 0.0);
    QTest::touchEvent(window.widgets().pageView, TouchScreen()).press(0, a).press(1, b);
    std::vector<bool> directions;
    for (const double angle : {1.0, 1.6, 2.0, 3.2, 1.5}) {
        std::tie(a, b) = PairAt(centre, radius, angle);
        QTest::touchEvent(window.widgets().pageView, TouchScreen()).move(0, a).move(1, b);
        directions.push_back(window.session().Vertical());
    }
    QTest::touchEvent(window.widgets().pageView, TouchScreen()).release(0, a).release(1, b);
    EXPECT_EQ(directions, (std::vector<bool>{false, true, true, false, true}));
    EXPECT_EQ(D().offset(), offset);
}

TEST_F(Navigation, TouchGesturesWithoutADocumentChangeNothing)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    driver.show();
    const int size = window.page().Fonts().Desc(FONT_NORMAL).Size;
    const QPoint centre(window.widgets().pageView->width() / 2,
                        window.widgets().pageView->height() / 2);
    auto [a, b] = PairApart(centre, 100);
    QTest::touchEvent(window.widgets().pageView, TouchScreen()).press(0, a).press(1, b);
    std::tie(a, b) = PairApart(centre, 200);
    QTest::touchEvent(window.widgets().pageView, TouchScreen()).move(0, a).move(1, b);
    QTest::touchEvent(window.widgets().pageView, TouchScreen()).release(0, a).release(1, b);
    EXPECT_EQ(window.page().Fonts().Desc(FONT_NORMAL).Size, size);

    std::tie(a, b) = PairAt(centre, 150, 0.0);
    QTest::touchEvent(window.widgets().pageView, TouchScreen()).press(0, a).press(1, b);
    std::tie(a, b) = PairAt(centre, 150, 2.0);
    QTest::touchEvent(window.widgets().pageView, TouchScreen()).move(0, a).move(1, b);
    QTest::touchEvent(window.widgets().pageView, TouchScreen()).release(0, a).release(1, b);
    EXPECT_FALSE(window.session().Vertical());
    EXPECT_FALSE(window.session().HasDocument());
}

// The glide after a flick: its speed, in pixels per frame in the finger's
// sense, moves the text a display line per 5 pixels, across lines only.
TEST(GlideSpeed, TurnsIntoDisplayLinesAcrossTheWritingDirection)
{
    const struct {
        bool vertical;
        std::int16_t x;
        std::int16_t y;
        int lines;
    } cases[] = {
        {false, 0, -23, 4}, // upwards: later text comes up
        {false, 0, 23, -4}, {false, 0, -5, 1},
        {false, 0, 5, -1},  {false, 0, 4, 0},   // too slow to move
        {false, 0, -4, 0},  {false, -40, 0, 0}, // along the lines: nothing
        {true, 23, 0, 4},                       // to the right: later columns come in from the left
        {true, -23, 0, -4}, {true, 0, -40, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.vertical ? "vertical " : "horizontal ") << c.x << "," << c.y);
        TGestureInterpreter interpreter;
        TGestureEventInfo glide;
        glide.kind = TGestureKind::Pan;
        glide.inertia = true;
        glide.inertia_x = c.x;
        glide.inertia_y = c.y;
        const TGestureAction action = interpreter.Interpret(glide, 600, 30, c.vertical);
        EXPECT_TRUE(action.handled);
        EXPECT_EQ(action.lines, c.lines);
        EXPECT_EQ(action.zoom, 0);
        EXPECT_FALSE(action.switchDirection);
    }
}

TEST_F(Navigation, DirectionSwitchAndZoomKeepTheReadingPlace)
{
    RecordingWindow& window = Open(false);
    window.widgets().verticalScrollBar->setValue(2345);
    const std::int32_t start = D().offset();
    const Pos line = D().start();

    window.widgets().directionButton->click();
    EXPECT_TRUE(window.session().Vertical());
    EXPECT_TRUE(window.widgets().horizontalScrollBar->isVisible());
    EXPECT_FALSE(window.widgets().verticalScrollBar->isVisible());
    EXPECT_EQ(window.widgets().horizontalScrollBar->value(), -start);
    EXPECT_EQ(D().offset(), start);
    emit window.widgets().viewMenu->aboutToShow();
    EXPECT_TRUE(window.widgets().verticalWritingAction->isChecked());

    window.widgets().verticalWritingAction->trigger(); // the direction in force: nothing
    EXPECT_TRUE(window.session().Vertical());
    EXPECT_TRUE(window.widgets().verticalWritingAction->isChecked());
    window.widgets().horizontalWritingAction->trigger();
    EXPECT_FALSE(window.session().Vertical());
    EXPECT_TRUE(window.widgets().horizontalWritingAction->isChecked());
    EXPECT_EQ(D().start(), line);
    EXPECT_EQ(D().offset(), start);

    window.widgets().zoomInAction->trigger();
    EXPECT_EQ(window.page().Fonts().Desc(FONT_NORMAL).Size, 17);
    EXPECT_EQ(D().offset(), start);
    window.widgets().zoomOutAction->trigger();
    EXPECT_EQ(window.page().Fonts().Desc(FONT_NORMAL).Size, 16);
    EXPECT_EQ(D().start(), line);
}

TEST_F(Navigation, ZoomStopsAtItsLimits)
{
    RecordingWindow window(config_.qPath());
    const struct {
        int from;
        bool in;
        int to;
    } cases[] = {{64, true, 65}, {65, true, 65},  {9, false, 8},
                 {8, false, 8},  {70, false, 69}, {5, true, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        TViewSettings view = window.session().View();
        view.size = c.from;
        window.session().SetView(view);
        (c.in ? window.widgets().zoomInAction : window.widgets().zoomOutAction)->trigger();
        EXPECT_EQ(window.page().Fonts().Desc(FONT_NORMAL).Size, c.to);
    }
}

TEST_F(Navigation, SettingsComeBackAtTheNextStart)
{
    std::int32_t start = 0;
    {
        RecordingWindow& window = Open(false);
        window.widgets().verticalScrollBar->setValue(3000);
        start = D().offset();
        window.widgets().zoomInAction->trigger();
        window.widgets().directionButton->click();
        window.close();
        driver_.reset();
        window_.reset();
    }
    RecordingWindow again(config_.qPath());
    EXPECT_EQ(again.page().Fonts().Desc(FONT_NORMAL).Size, 17);
    WindowDriver driver(again);
    driver.show();
    ASSERT_TRUE(driver.open(path_));
    EXPECT_TRUE(again.session().Vertical());
    EXPECT_EQ(driver.offset(), start);
    ASSERT_FALSE(driver.recentFiles().isEmpty());
    EXPECT_EQ(driver.recentFiles().first(), path_);
}

} // namespace
