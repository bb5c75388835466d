// The window's moving handlers: scroll bars and their keys, the wheel, drag
// and touch gestures, the writing-direction switch and zoom. Each maps a Qt
// event to the reading session, which redraws through its listener.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <optional>

#include "shell/reader_window.h"

namespace {

// Qt's slider actions as scroll requests; none for the rest.
std::optional<TScrollRequest> RequestOfAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return TScrollRequest::LineUp;
    case QAbstractSlider::SliderSingleStepAdd:
        return TScrollRequest::LineDown;
    case QAbstractSlider::SliderPageStepSub:
        return TScrollRequest::PageUp;
    case QAbstractSlider::SliderPageStepAdd:
        return TScrollRequest::PageDown;
    case QAbstractSlider::SliderToMinimum:
        return TScrollRequest::Top;
    case QAbstractSlider::SliderToMaximum:
        return TScrollRequest::Bottom;
    case QAbstractSlider::SliderMove:
        return TScrollRequest::ThumbTrack;
    default:
        return std::nullopt;
    }
}

// Keys as a scroll bar turns them into scroll requests; none for other keys.
std::optional<TScrollRequest> RequestOfKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        return TScrollRequest::LineUp;
    case Qt::Key_Down:
    case Qt::Key_Right:
        return TScrollRequest::LineDown;
    case Qt::Key_PageUp:
        return TScrollRequest::PageUp;
    case Qt::Key_PageDown:
        return TScrollRequest::PageDown;
    case Qt::Key_Home:
        return TScrollRequest::Top;
    case Qt::Key_End:
        return TScrollRequest::Bottom;
    default:
        return std::nullopt;
    }
}

// The horizontal bar exchanges Page Up/Down and Up/Down before it sees them.
int KeyForBar(TScrollBarKind bar, int key)
{
    if (bar != TScrollBarKind::Horizontal)
        return key;
    switch (key) {
    case Qt::Key_PageUp:
        return Qt::Key_PageDown;
    case Qt::Key_PageDown:
        return Qt::Key_PageUp;
    case Qt::Key_Up:
        return Qt::Key_Down;
    case Qt::Key_Down:
        return Qt::Key_Up;
    default:
        return key;
    }
}

} // namespace

TScrollBarKind ReaderWindow::barKind(const QScrollBar* bar) const
{
    return bar == horizontalScrollBar ? TScrollBarKind::Horizontal : TScrollBarKind::Vertical;
}

QScrollBar* ReaderWindow::barOfDirection() const
{
    return session_.Vertical() ? horizontalScrollBar : verticalScrollBar;
}

void ReaderWindow::scrollBarValueChanged(QScrollBar* bar)
{
    session_.JumpTo(TReadingSession::OffsetOfBar(barKind(bar), bar->value()));
}

void ReaderWindow::scrollBarAction(QScrollBar* bar, int action)
{
    const std::optional<TScrollRequest> request = RequestOfAction(action);
    if (!request)
        return;
    bar->setSliderPosition(session_.ResolveScroll(barKind(bar), *request, bar->sliderPosition()));
}

// A key in the window: the request the bar of the writing direction makes of
// it, answered like a click on that bar. Space and Shift+Space turn the page
// as Page Down and Page Up do.
bool ReaderWindow::scrollBarKeyPressed(QScrollBar* bar, QKeyEvent* event)
{
    int key = event->key();
    if (key == Qt::Key_Space)
        key = event->modifiers() & Qt::ShiftModifier ? Qt::Key_PageUp : Qt::Key_PageDown;
    return moveByKey(bar, key);
}

bool ReaderWindow::moveByKey(QScrollBar* bar, int key)
{
    const TScrollBarKind kind = barKind(bar);
    const std::optional<TScrollRequest> request = RequestOfKey(KeyForBar(kind, key));
    if (!request)
        return false;
    int pos = bar->value();
    switch (*request) {
    case TScrollRequest::LineUp:
        pos -= bar->singleStep();
        break;
    case TScrollRequest::LineDown:
        pos += bar->singleStep();
        break;
    case TScrollRequest::PageUp:
        pos -= bar->pageStep();
        break;
    case TScrollRequest::PageDown:
        pos += bar->pageStep();
        break;
    case TScrollRequest::Top:
        pos = bar->minimum();
        break;
    case TScrollRequest::Bottom:
        pos = bar->maximum();
        break;
    default:
        break;
    }
    pos = std::clamp(pos, bar->minimum(), bar->maximum());
    bar->setValue(session_.ResolveScroll(kind, *request, pos));
    return true;
}

void ReaderWindow::turnPage(bool forward)
{
    moveByKey(barOfDirection(), forward ? Qt::Key_PageDown : Qt::Key_PageUp);
}

// Wheels and touchpads send rotations in eighths of a degree: every notch
// moves the page one display line, away from the user going back.
bool ReaderWindow::wheelTurned(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    int units = delta.y() != 0 ? delta.y() : delta.x();
    if (units == 0 && !event->pixelDelta().isNull())
        units = event->pixelDelta().y();
    for (int notches = wheel_.Add(units); notches != 0; notches += notches < 0 ? 1 : -1)
        stepLines(notches < 0 ? 1 : -1);
    return session_.HasDocument();
}

void ReaderWindow::stepLines(int lines)
{
    session_.StepLines(lines);
}

void ReaderWindow::pagePressed(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    clickCandidate_ = QPoint(x, y);
    const QRect area = pageArea();
    if (session_.HasDocument())
        gestures_.Drag().Begin(TDragTracker::LineSlot(x - area.x(), y - area.y(), area.width(),
                                                      fonts_.GetFeedPixels(), session_.Vertical()));
}

void ReaderWindow::pageDragged(Qt::MouseButtons buttons, int x, int y)
{
    if (!(buttons & Qt::LeftButton))
        return;
    // A press that travels is a drag, never a click.
    if (clickCandidate_ &&
        (QPoint(x, y) - *clickCandidate_).manhattanLength() >= QApplication::startDragDistance())
        clickCandidate_.reset();
    if (!gestures_.Drag().Active())
        return;
    const QRect area = pageArea();
    const int lines = gestures_.Drag().MoveTo(TDragTracker::LineSlot(
        x - area.x(), y - area.y(), area.width(), fonts_.GetFeedPixels(), session_.Vertical()));
    if (lines != 0)
        clickCandidate_.reset();
    stepLines(lines);
}

void ReaderWindow::pageReleased(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    gestures_.Drag().End();
    const bool click = clickCandidate_ && (QPoint(x, y) - *clickCandidate_).manhattanLength() <
                                              QApplication::startDragDistance();
    clickCandidate_.reset();
    if (click)
        pageTapped(x);
}

bool ReaderWindow::gestureArrived(const TGestureEventInfo& event)
{
    if (!session_.HasDocument())
        return false;
    // Lines are counted inside the margins.
    const QRect area = pageArea();
    TGestureEventInfo inArea = event;
    inArea.x -= area.x();
    inArea.y -= area.y();
    const TGestureAction action =
        gestures_.Interpret(inArea, area.width(), fonts_.GetFeedPixels(), session_.Vertical());
    if (action.tapped)
        pageTapped(event.x);
    stepLines(action.lines);
    if (action.zoom > 0)
        zoomIn();
    else if (action.zoom < 0)
        zoomOut();
    if (action.switchDirection)
        toggleWritingDirection();
    return action.handled;
}

void ReaderWindow::toggleWritingDirection()
{
    session_.SwitchWritingDirection();
}

void ReaderWindow::chooseWritingDirection(QAction* action)
{
    // The group has already moved the check mark; the direction in force says
    // whether this item was the checked one.
    const bool wasChecked = (action == verticalWritingAction) == session_.Vertical();
    action->setChecked(true);
    if (!wasChecked)
        toggleWritingDirection();
}

void ReaderWindow::syncWritingDirectionMenu()
{
    (session_.Vertical() ? verticalWritingAction : horizontalWritingAction)->setChecked(true);
}

void ReaderWindow::zoomIn()
{
    session_.ZoomIn();
}

void ReaderWindow::zoomOut()
{
    session_.ZoomOut();
}

bool ReaderWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool inThisWindow =
        watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this;
    // Typing in the search bar keeps its keys.
    const bool typing = inThisWindow && qobject_cast<QLineEdit*>(watched);
    if (inThisWindow && !typing && event->type() == QEvent::KeyPress)
        return scrollBarKeyPressed(barOfDirection(), static_cast<QKeyEvent*>(event));
    if (watched == statusRow && event->type() == QEvent::Resize)
        fitStatusPanels();
    if (watched == static_cast<QObject*>(statusPanels[4]) &&
        event->type() == QEvent::MouseButtonRelease && session_.HasDocument()) {
        // The page panel opens the go-to dialog.
        QMetaObject::invokeMethod(this, &ReaderWindow::showGoTo, Qt::QueuedConnection);
        return true;
    }
    if (inThisWindow && event->type() == QEvent::Wheel)
        return wheelTurned(static_cast<QWheelEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
}
