// The window's navigation handlers: the scroll bars and their keys, the wheel,
// the writing-direction switch and zoom.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "shell/mainwindow.h"

namespace {

constexpr int SB_LINEUP = TForm1::SB_LINEUP;
constexpr int SB_LINEDOWN = TForm1::SB_LINEDOWN;
constexpr int SB_PAGEUP = TForm1::SB_PAGEUP;
constexpr int SB_PAGEDOWN = TForm1::SB_PAGEDOWN;
constexpr int SB_THUMBTRACK = TForm1::SB_THUMBTRACK;
constexpr int SB_TOP = TForm1::SB_TOP;
constexpr int SB_BOTTOM = TForm1::SB_BOTTOM;

constexpr double kQuarterTurn = 1.5707963267948966;

// Qt's slider actions as scroll requests; -1 for those that are none.
int ScrollCodeOfAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd:
        return SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return SB_PAGEDOWN;
    case QAbstractSlider::SliderToMinimum:
        return SB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return SB_BOTTOM;
    case QAbstractSlider::SliderMove:
        return SB_THUMBTRACK;
    default:
        return -1;
    }
}

// Keys as a focused bar turns them into scroll requests; -1 for other keys.
int ScrollCodeOfKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        return SB_LINEUP;
    case Qt::Key_Down:
    case Qt::Key_Right:
        return SB_LINEDOWN;
    case Qt::Key_PageUp:
        return SB_PAGEUP;
    case Qt::Key_PageDown:
        return SB_PAGEDOWN;
    case Qt::Key_Home:
        return SB_TOP;
    case Qt::Key_End:
        return SB_BOTTOM;
    default:
        return -1;
    }
}

} // namespace

void TForm1::ScrollUp(int n)
{
    if (!OrvelList || OrvelList->empty())
        return;
    std::int32_t idx = 0;
    const std::int32_t line = Position.GetLogicalLineOffsetDec(Position.displstartidx,
                                                               Position.displstartline, n, idx);
    if (idx != Position.displstartidx || line != Position.displstartline)
        Renderer.Redrawbitmap(false, idx, line, -1);
}

void TForm1::ScrollDown(int n)
{
    if (!OrvelList || OrvelList->empty())
        return;
    std::int32_t idx = 0;
    const std::int32_t line = Position.GetLogicalLineOffsetInc(Position.displstartidx,
                                                               Position.displstartline, n, idx);
    if (idx != Position.displstartidx || line != Position.displstartline)
        Renderer.Redrawbitmap(false, idx, line, -1);
}

void TForm1::UpdateStatusPanels()
{
    if (OrvelList) {
        StatusPanels[1]->setText(QStringLiteral("表示位置: %1 バイト").arg(Position.dispstartchar));
        StatusPanels[2]->setText(QStringLiteral("表示行: %1 行").arg(Position.displstartidx + 1));
        StatusPanels[3]->setText(
            QStringLiteral("全行数: %1 行").arg(static_cast<qlonglong>(OrvelList->size())));
    } else {
        StatusPanels[1]->setText(QStringLiteral("表示位置"));
        StatusPanels[2]->setText(QStringLiteral("表示行"));
        StatusPanels[3]->setText(QStringLiteral("全行数"));
    }
}

void TForm1::ScrollBar1Change(QScrollBar* Sender)
{
    UpdateStatusPanels();
    if (disable_chgevent)
        return;
    // Mirror the other bar; its own change event then finds both in agreement.
    if (Sender == ScrollBar1)
        ScrollBar2->setValue(-ScrollBar1->value());
    else
        ScrollBar1->setValue(-ScrollBar2->value());
    Renderer.Redrawbitmap(false, -1, -1, ScrollBar1->value());
    PaintBox1->repaint();
}

void TForm1::ScrollBar1Scroll(QScrollBar* Sender, int ScrollCode, int& ScrollPos)
{
    if (!OrvelList || OrvelList->empty())
        return;
    const bool horizontalBar = Sender == ScrollBar2;
    if (horizontalBar) {
        // Its left end and left arrow lead forward through the text.
        switch (ScrollCode) {
        case SB_LINEUP: ScrollCode = SB_LINEDOWN; break;
        case SB_LINEDOWN: ScrollCode = SB_LINEUP; break;
        case SB_PAGEUP: ScrollCode = SB_PAGEDOWN; break;
        case SB_PAGEDOWN: ScrollCode = SB_PAGEUP; break;
        case SB_TOP: ScrollCode = SB_BOTTOM; break;
        case SB_BOTTOM: ScrollCode = SB_TOP; break;
        default: break;
        }
    }
    auto offsetAfter = [this](bool forward, int n) {
        std::int32_t idx = 0;
        const std::int32_t line =
            forward ? Position.GetLogicalLineOffsetInc(Position.displstartidx,
                                                       Position.displstartline, n, idx)
                    : Position.GetLogicalLineOffsetDec(Position.displstartidx,
                                                       Position.displstartline, n, idx);
        return Position.GetByteOffset(idx, line);
    };
    switch (ScrollCode) {
    case SB_LINEUP: ScrollPos = offsetAfter(false, 1); break;
    case SB_LINEDOWN: ScrollPos = offsetAfter(true, 1); break;
    case SB_PAGEUP: ScrollPos = offsetAfter(false, PageLines()); break;
    case SB_PAGEDOWN: ScrollPos = offsetAfter(true, PageLines()); break;
    case SB_TOP: ScrollPos = horizontalBar ? Sender->minimum() : 0; break;
    case SB_BOTTOM: ScrollPos = horizontalBar ? 0 : Sender->maximum(); break;
    default: break;  // the thumb: its position stands
    }
    if (horizontalBar && ScrollCode != SB_TOP && ScrollCode != SB_BOTTOM && ScrollPos >= 0)
        ScrollPos = -ScrollPos;
}

int TForm1::PageLines() const
{
    return Fonts.GetYLines(Engine.GetAreaHeight());
}

void TForm1::OnScrollBarAction(QScrollBar* bar, int action)
{
    const int code = ScrollCodeOfAction(action);
    if (code < 0)
        return;
    int pos = bar->sliderPosition();
    ScrollBar1Scroll(bar, code, pos);
    bar->setSliderPosition(pos);
}

void TForm1::ScrollBar2KeyDown(QScrollBar* Sender, int& Key)
{
    if (Sender != ScrollBar2)
        return;
    switch (Key) {
    case Qt::Key_PageUp: Key = Qt::Key_PageDown; break;
    case Qt::Key_PageDown: Key = Qt::Key_PageUp; break;
    case Qt::Key_Up: Key = Qt::Key_Down; break;
    case Qt::Key_Down: Key = Qt::Key_Up; break;
    default: break;
    }
}

// A key on a focused bar: the bar's own request for it, answered like a click.
bool TForm1::ScrollBarKeyPress(QScrollBar* bar, QKeyEvent* event)
{
    int key = event->key();
    ScrollBar2KeyDown(bar, key);
    const int code = ScrollCodeOfKey(key);
    if (code < 0)
        return false;
    int pos = bar->value();
    switch (code) {
    case SB_LINEUP: pos -= bar->singleStep(); break;
    case SB_LINEDOWN: pos += bar->singleStep(); break;
    case SB_PAGEUP: pos -= bar->pageStep(); break;
    case SB_PAGEDOWN: pos += bar->pageStep(); break;
    case SB_TOP: pos = bar->minimum(); break;
    case SB_BOTTOM: pos = bar->maximum(); break;
    default: break;
    }
    pos = std::clamp(pos, bar->minimum(), bar->maximum());
    ScrollBar1Scroll(bar, code, pos);
    bar->setValue(pos);
    return true;
}

bool TForm1::FormMouseWheelDown()
{
    if (!OrvelList)
        return false;
    ScrollDown(1);
    PaintBox1->repaint();
    return true;
}

bool TForm1::FormMouseWheelUp()
{
    if (!OrvelList)
        return false;
    ScrollUp(1);
    PaintBox1->repaint();
    return true;
}

// Wheels and touchpads send rotations in eighths of a degree, some in small
// steps: they add up, and every 120 units make one wheel event.
bool TForm1::WheelTurned(QWheelEvent* event)
{
    QPoint delta = event->angleDelta();
    int units = delta.y() != 0 ? delta.y() : delta.x();
    if (units == 0 && !event->pixelDelta().isNull())
        units = event->pixelDelta().y();
    wheelAccumulator_ += units;
    bool handled = false;
    while (wheelAccumulator_ <= -120) {
        wheelAccumulator_ += 120;
        handled |= FormMouseWheelDown();
    }
    while (wheelAccumulator_ >= 120) {
        wheelAccumulator_ -= 120;
        handled |= FormMouseWheelUp();
    }
    return handled || OrvelList.has_value();
}

void TForm1::ChangeVertHorz()
{
    isvertwrite = !isvertwrite;
    RefreshFontPitch();
    if (isvertwrite) {
        ScrollBar2->setVisible(true);
        ScrollBar1->setVisible(false);
        ScrollBar2->setEnabled(true);
        ScrollBar1->setEnabled(false);
    } else {
        ScrollBar2->setVisible(false);
        ScrollBar1->setVisible(true);
        ScrollBar2->setEnabled(false);
        ScrollBar1->setEnabled(true);
    }
    Panel1Resize();
    PaintBox1->repaint();
}

void TForm1::Button3Click()
{
    ChangeVertHorz();
}

void TForm1::VertWriteMenuClick(QAction* Sender)
{
    // The group has already moved the check mark; the direction in force says
    // whether this item was the checked one.
    const bool wasChecked = (Sender == VertWriteMenu) == isvertwrite;
    Sender->setChecked(true);
    if (!wasChecked)
        ChangeVertHorz();
}

void TForm1::N4Click()
{
    (isvertwrite ? VertWriteMenu : HorzWriteMenu)->setChecked(true);
}

void TForm1::ZoominClick()
{
    acFontZoomin->trigger();
}

void TForm1::ZoomoutClick()
{
    acFontZoomout->trigger();
}

void TForm1::acFontZoominExecute()
{
    if (Fonts.MainFont.Size > 64)
        return;
    TFontDesc copy = Fonts.MainFont;
    copy.Size += 1;
    Fonts.FontChange(copy, ruby_mainfntratio);
    Panel1Resize();
    PaintBox1->repaint();
}

void TForm1::acFontZoomoutExecute()
{
    if (Fonts.MainFont.Size < 9)
        return;
    TFontDesc copy = Fonts.MainFont;
    copy.Size -= 1;
    Fonts.FontChange(copy, ruby_mainfntratio);
    Panel1Resize();
    PaintBox1->repaint();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress &&
        (watched == ScrollBar1 || watched == ScrollBar2))
        return ScrollBarKeyPress(static_cast<QScrollBar*>(watched),
                                 static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::Wheel && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this)
        return WheelTurned(static_cast<QWheelEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
}

// --- drag and gestures ---

int TForm1::LineSlot(int x, int y) const
{
    const int feed = Fonts.GetFeedPixels();
    if (feed <= 0)
        return 0;
    return isvertwrite ? (PaintBox1->width() - x) / feed : y / feed;
}

void TForm1::DragStep(int slot)
{
    if (slot > prev_scroll_y) {
        ScrollUp(slot - prev_scroll_y);
        PaintBox1->repaint();
    } else if (slot < prev_scroll_y) {
        ScrollDown(prev_scroll_y - slot);
        PaintBox1->repaint();
    }
    prev_scroll_y = slot;
}

void TForm1::PaintBox1MouseDown(Qt::MouseButton, int X, int Y)
{
    if (OrvelList)
        prev_scroll_y = LineSlot(X, Y);
}

void TForm1::PaintBox1MouseMove(Qt::MouseButtons Buttons, int X, int Y)
{
    if (prev_scroll_y < 0 || !(Buttons & Qt::LeftButton))
        return;
    DragStep(LineSlot(X, Y));
}

void TForm1::PaintBox1MouseUp()
{
    prev_scroll_y = -1;
}

bool TForm1::PaintBox1Gesture(const TGestureEventInfo& EventInfo)
{
    if (!OrvelList)
        return false;
    switch (EventInfo.kind) {
    case TGestureKind::Pan: {
        if (EventInfo.end)
            prev_scroll_y = -1;
        if (EventInfo.inertia) {
            const int v = isvertwrite ? -EventInfo.inertia_x : EventInfo.inertia_y;
            int k = 0;
            if (v < 0) {
                k = -v / 5;
                if (k > 0)
                    ScrollDown(k);
            } else {
                k = v / 5;
                if (k > 0)
                    ScrollUp(k);
            }
            if (k > 0)
                PaintBox1->repaint();
        } else if (EventInfo.begin) {
            prev_scroll_y = LineSlot(EventInfo.x, EventInfo.y);
        } else if (prev_scroll_y >= 0) {
            DragStep(LineSlot(EventInfo.x, EventInfo.y));
        }
        return true;
    }
    case TGestureKind::Zoom: {
        const int d = EventInfo.distance / 10;
        if (!EventInfo.begin && !EventInfo.end) {
            if (d < PrevZoomDistance)
                acFontZoomout->trigger();
            else
                acFontZoomin->trigger();
        }
        PrevZoomDistance = d;
        return true;
    }
    case TGestureKind::Rotate:
        if (EventInfo.begin) {
            gesture_rotateoffset = 0;
        } else if (!EventInfo.end) {
            const double q = std::trunc((EventInfo.angle - gesture_rotateoffset) / kQuarterTurn);
            if (std::fabs(q) >= 1) {
                // The switch point snaps to the quarter turn nearest the angle.
                gesture_rotateoffset = std::nearbyint(EventInfo.angle / kQuarterTurn) * kQuarterTurn;
                ChangeVertHorz();
            }
        }
        return true;
    }
    return false;
}
