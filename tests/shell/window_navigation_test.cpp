// Moving through a document in the window: keys on the focused bar, the
// wheel, dragging, gestures, the direction switch and zoom.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "platform/cp932.h"
#include "shell/mainwindow.h"

#include "../support/qt_application.h"

namespace {

class QuietForm : public TForm1 {
public:
    using TForm1::TForm1;
    QStringList messages;

protected:
    void ShowMessageBox(QMessageBox::Icon, const QString& text) override { messages << text; }
};

class Navigation : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        std::u16string text;
        for (int i = 0; i < 300; ++i) {
            text += u"　吾輩《わがはい》は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。";
            text += (i % 7 == 0) ? u"\r\n\r\n" : u"\r\n";
        }
        const std::string bytes = EncodeCp932(text);
        path_ = docs_.filePath("neko.txt");
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    // A window showing the document in the given direction.
    std::unique_ptr<QuietForm> Open(bool vertical)
    {
        auto form = std::make_unique<QuietForm>(config_.path());
        form->resize(640, 480);
        form->show();
        EXPECT_TRUE(form->OpenSelectedFile(path_));
        if (form->isvertwrite != vertical)
            form->ChangeVertHorz();
        QScrollBar* bar = vertical ? form->ScrollBar2 : form->ScrollBar1;
        bar->setFocus();
        return form;
    }

    using Pos = std::pair<int, int>;
    static Pos Start(TForm1& form)
    {
        return {form.Position.displstartidx, form.Position.displstartline};
    }
    static Pos After(TForm1& form, int n)
    {
        std::int32_t idx = 0;
        const int line = n >= 0 ? form.Position.GetLogicalLineOffsetInc(
                                      form.Position.displstartidx, form.Position.displstartline,
                                      n, idx)
                                : form.Position.GetLogicalLineOffsetDec(
                                      form.Position.displstartidx, form.Position.displstartline,
                                      -n, idx);
        return {idx, line};
    }
    static void Wheel(TForm1& form, int units)
    {
        QWheelEvent event(QPointF(50, 50), form.PaintBox1->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, units), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(form.PaintBox1, &event);
    }

    QTemporaryDir config_;
    QTemporaryDir docs_;
    QString path_;
};

struct KeyCase {
    bool vertical;
    Qt::Key key;
    int lines;  // display lines moved; kPage = one page
};
constexpr int kPage = 1000;

TEST_F(Navigation, KeysOnTheFocusedBarMoveByDisplayLinesAndPages)
{
    const KeyCase cases[] = {
        {false, Qt::Key_Down, 1},        {false, Qt::Key_Up, -1},  {false, Qt::Key_Right, 1},
        {false, Qt::Key_Left, -1},       {false, Qt::Key_PageDown, kPage},
        {false, Qt::Key_PageUp, -kPage}, {true, Qt::Key_Left, 1},  {true, Qt::Key_Down, 1},
        {true, Qt::Key_PageDown, kPage}, {true, Qt::Key_Right, -1}, {true, Qt::Key_Up, -1},
        {true, Qt::Key_PageUp, -kPage},
    };
    for (const KeyCase& c : cases) {
        auto form = Open(c.vertical);
        form->ScrollDown(30);  // somewhere in the middle
        const int page = form->PageLines();
        ASSERT_GT(page, 1);
        const int n = c.lines == kPage ? page : c.lines == -kPage ? -page : c.lines;
        const Pos expected = After(*form, n);
        QScrollBar* bar = c.vertical ? form->ScrollBar2 : form->ScrollBar1;
        QTest::keyClick(bar, c.key);
        EXPECT_EQ(Start(*form), expected) << (c.vertical ? "vertical " : "horizontal ") << c.key;
        // The next page starts with a whole display line: the bar shows its first offset.
        EXPECT_EQ(form->Position.dispstartchar,
                  form->Position.GetByteOffset(expected.first, expected.second));
        EXPECT_EQ(form->ScrollBar1->value(), form->Position.dispstartchar);
        EXPECT_EQ(form->ScrollBar2->value(), -form->Position.dispstartchar);
    }
}

TEST_F(Navigation, HomeAndEndReachTheEndsInBothDirections)
{
    for (bool vertical : {false, true}) {
        auto form = Open(vertical);
        QScrollBar* bar = vertical ? form->ScrollBar2 : form->ScrollBar1;
        QTest::keyClick(bar, Qt::Key_End);
        EXPECT_EQ(form->Position.dispstartchar, form->FileAllChars);
        EXPECT_EQ(form->Position.displstartidx, static_cast<int>(form->OrvelList->size()) - 1);
        EXPECT_EQ(form->StatusPanels[1]->text(),
                  QStringLiteral("表示位置: %1 バイト").arg(form->FileAllChars));
        QTest::keyClick(bar, Qt::Key_Home);
        EXPECT_EQ(Start(*form), Pos(0, 0));
        EXPECT_EQ(form->Position.dispstartchar, 0);
        EXPECT_EQ(bar->value(), 0);
    }
}

TEST_F(Navigation, StatusBarShowsThePageStart)
{
    auto form = Open(false);
    EXPECT_EQ(form->StatusPanels[1]->text(), QStringLiteral("表示位置: 0 バイト"));
    EXPECT_EQ(form->StatusPanels[3]->text(),
              QStringLiteral("全行数: %1 行").arg(form->OrvelList->size()));
    form->ScrollBar1->setValue(1000);  // a thumb stop mid line: the offset itself is shown
    EXPECT_EQ(form->Position.dispstartchar, 1000);
    EXPECT_EQ(form->StatusPanels[1]->text(), QStringLiteral("表示位置: 1000 バイト"));
    EXPECT_EQ(form->StatusPanels[2]->text(),
              QStringLiteral("表示行: %1 行").arg(form->Position.displstartidx + 1));
    EXPECT_EQ(form->ScrollBar2->value(), -1000);
}

TEST_F(Navigation, WheelStepsAccumulateToDisplayLines)
{
    auto form = Open(false);
    form->ScrollDown(10);
    Pos expected = After(*form, 2);
    Wheel(*form, -240);
    EXPECT_EQ(Start(*form), expected);
    expected = After(*form, 1);
    Wheel(*form, -60);
    Wheel(*form, -60);
    EXPECT_EQ(Start(*form), expected);
    expected = After(*form, -1);
    Wheel(*form, 120);
    EXPECT_EQ(Start(*form), expected);
}

TEST_F(Navigation, DraggingPullsTheTextByLineSlots)
{
    auto form = Open(false);
    form->ScrollDown(20);
    const int feed = form->Fonts.GetFeedPixels();
    const Pos before = Start(*form);
    const Pos back2 = After(*form, -2);
    form->PaintBox1MouseDown(Qt::LeftButton, 10, 3 * feed + 5);
    form->PaintBox1MouseMove(Qt::LeftButton, 10, 5 * feed + 5);
    EXPECT_EQ(Start(*form), back2);
    form->PaintBox1MouseMove(Qt::RightButton, 10, 1 * feed + 5);  // only the left button drags
    EXPECT_EQ(Start(*form), back2);
    form->PaintBox1MouseMove(Qt::LeftButton, 10, 3 * feed + 5);
    EXPECT_EQ(Start(*form), before);
    form->PaintBox1MouseUp();
    EXPECT_EQ(form->prev_scroll_y, -1);

    // Vertical writing: dragging to the right shows later text.
    auto vert = Open(true);
    vert->ScrollDown(20);
    const int vfeed = vert->Fonts.GetFeedPixels();
    const int width = vert->PaintBox1->width();
    const Pos forward3 = After(*vert, 3);
    vert->PaintBox1MouseDown(Qt::LeftButton, width - 3 * vfeed - 5, 10);
    vert->PaintBox1MouseMove(Qt::LeftButton, width - 5, 10);
    EXPECT_EQ(Start(*vert), forward3);
}

TEST_F(Navigation, PanInertiaPinchAndRotation)
{
    auto form = Open(false);
    form->ScrollDown(20);
    auto gesture = [&](TGestureKind kind, bool begin, bool inertia, bool end) {
        TGestureEventInfo info{};
        info.kind = kind;
        info.begin = begin;
        info.inertia = inertia;
        info.end = end;
        return info;
    };
    TGestureEventInfo flick = gesture(TGestureKind::Pan, false, true, false);
    flick.inertia_y = -23;  // upwards: four lines forward
    Pos expected = After(*form, 4);
    EXPECT_TRUE(form->PaintBox1Gesture(flick));
    EXPECT_EQ(Start(*form), expected);
    flick.inertia_y = 4;  // too slow to move
    EXPECT_TRUE(form->PaintBox1Gesture(flick));
    EXPECT_EQ(Start(*form), expected);

    const int size = form->Fonts.MainFont.Size;
    const int distances[] = {200, 215, 230, 229};
    for (int i = 0; i < 4; ++i) {
        TGestureEventInfo pinch = gesture(TGestureKind::Zoom, i == 0, false, false);
        pinch.distance = distances[i];
        EXPECT_TRUE(form->PaintBox1Gesture(pinch));
    }
    EXPECT_EQ(form->Fonts.MainFont.Size, size + 1);  // in, in, out

    const bool vertical = form->isvertwrite;
    int switches = 0;
    bool was = vertical;
    TGestureEventInfo begin = gesture(TGestureKind::Rotate, true, false, false);
    form->PaintBox1Gesture(begin);
    for (double angle : {1.0, 1.6, 2.0, 3.2, 1.5}) {
        TGestureEventInfo turn = gesture(TGestureKind::Rotate, false, false, false);
        turn.angle = angle;
        form->PaintBox1Gesture(turn);
        if (form->isvertwrite != was)
            ++switches;
        was = form->isvertwrite;
    }
    EXPECT_EQ(switches, 3);

    // Without a document gestures are left to others.
    QuietForm empty(config_.path());
    EXPECT_FALSE(empty.PaintBox1Gesture(flick));
}

TEST_F(Navigation, FingerPanOnThePagePullsTheText)
{
    auto form = Open(false);
    form->ScrollDown(20);
    const int feed = form->Fonts.GetFeedPixels();
    const Pos back3 = After(*form, -3);
    static QPointingDevice* touch = QTest::createTouchDevice();
    const QPoint from(100, feed + feed / 2);
    QTest::touchEvent(form->PaintBox1, touch).press(0, from);
    QTest::touchEvent(form->PaintBox1, touch).move(0, from + QPoint(0, feed));
    QTest::touchEvent(form->PaintBox1, touch).move(0, from + QPoint(0, 3 * feed));
    QTest::touchEvent(form->PaintBox1, touch).release(0, from + QPoint(0, 3 * feed));
    EXPECT_EQ(Start(*form), back3);
    EXPECT_EQ(form->prev_scroll_y, -1);
}

TEST_F(Navigation, DirectionSwitchAndZoomKeepTheReadingPlace)
{
    auto form = Open(false);
    form->ScrollBar1->setValue(2345);
    const int start = form->Position.dispstartchar;
    const Pos line = Start(*form);

    form->Button3Click();
    EXPECT_TRUE(form->isvertwrite);
    EXPECT_TRUE(form->ScrollBar2->isVisible());
    EXPECT_FALSE(form->ScrollBar1->isVisible());
    EXPECT_EQ(form->ScrollBar2->value(), -start);
    EXPECT_EQ(form->Position.dispstartchar, start);
    form->N4Click();
    EXPECT_TRUE(form->VertWriteMenu->isChecked());

    form->VertWriteMenuClick(form->VertWriteMenu);  // the direction in force: nothing
    EXPECT_TRUE(form->isvertwrite);
    form->HorzWriteMenu->setChecked(true);          // as the radio group does on a click
    form->VertWriteMenuClick(form->HorzWriteMenu);
    EXPECT_FALSE(form->isvertwrite);
    EXPECT_TRUE(form->HorzWriteMenu->isChecked());
    EXPECT_EQ(Start(*form), line);
    EXPECT_EQ(form->Position.dispstartchar, start);

    form->acFontZoomin->trigger();
    EXPECT_EQ(form->Fonts.MainFont.Size, 17);
    EXPECT_EQ(form->Position.dispstartchar, start);
    form->acFontZoomout->trigger();
    EXPECT_EQ(Start(*form), line);
}

TEST_F(Navigation, ZoomStopsAtItsLimits)
{
    QuietForm form(config_.path());
    struct Case {
        int from;
        bool in;
        int to;
    } cases[] = {{64, true, 65}, {65, true, 65}, {9, false, 8}, {8, false, 8}, {70, false, 69},
                 {5, true, 6}};
    for (const Case& c : cases) {
        TFontDesc font = form.Fonts.MainFont;
        font.Size = c.from;
        form.Fonts.FontChange(font, form.ruby_mainfntratio);
        (c.in ? form.acFontZoomin : form.acFontZoomout)->trigger();
        EXPECT_EQ(form.Fonts.MainFont.Size, c.to) << c.from;
    }
}

TEST_F(Navigation, SettingsComeBackAtTheNextStart)
{
    int start = 0;
    {
        auto form = Open(false);
        form->ScrollBar1->setValue(3000);
        start = form->Position.dispstartchar;
        form->acFontZoomin->trigger();
        form->ChangeVertHorz();
        form->close();
    }
    QuietForm again(config_.path());
    EXPECT_EQ(again.Fonts.MainFont.Size, 17);
    again.resize(640, 480);
    again.show();
    ASSERT_TRUE(again.OpenSelectedFile(path_));
    EXPECT_TRUE(again.isvertwrite);
    EXPECT_EQ(again.Position.dispstartchar, start);
    ASSERT_FALSE(again.FileHist.isEmpty());
    EXPECT_EQ(again.FileHist.first(), path_);
}

} // namespace
