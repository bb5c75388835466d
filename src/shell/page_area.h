// The page with its scroll bars: the page drawn by the page view inside its
// margins, the vertical bar at the right edge for horizontal writing and the
// horizontal bar along the bottom for vertical writing, and everything that
// moves the page — bars and their keys, the wheel, drags, clicks and touch
// gestures — turned into reading-session calls.
#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <optional>

#include "render/page_view.h"
#include "session/page_input.h"
#include "session/reading_session.h"
#include "shell/gesture_recognizer.h"

class PageArea;
class QPainter;
class QKeyEvent;
class QScrollBar;
class QWheelEvent;

// The widget the page is shown in; the page area answers its events.
class PageWidget : public QWidget {
    Q_OBJECT
public:
    PageWidget(PageArea& area, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    PageArea& area_;
};

class PageArea : public QWidget {
    Q_OBJECT
public:
    // fonts are the metrics session measures with; both stay the caller's.
    PageArea(TFontSet& fonts, TReadingSession& session, QWidget* parent);
    // The hint an empty window shows: how to open a document.
    static QString startHint();

    QWidget* panel() const { return panel_; }
    PageWidget* pageWidget() const { return pageWidget_; }
    QScrollBar* verticalBar() const { return verticalBar_; }
    QScrollBar* horizontalBar() const { return horizontalBar_; }
    // The bar of the writing direction in force.
    QScrollBar* barOfDirection() const;
    TPageView& page() { return page_; }
    // bar goes below the page and its scroll bars, across the whole width.
    void placeBelow(QWidget* bar);

    // What the session reports, shown: the page at start (bars moved to it,
    // drawn), the range of offsets, the bar of a direction (shown unless
    // barsShown is false, as in full screen with the bars hidden).
    void showPage(const TPageStart& start);
    void setRange(std::int32_t maximum);
    void showDirection(bool vertical, bool barsShown);
    // Draws the page anew and shows it.
    void redraw();
    // The page margin and where the page lies in the page widget, inside it.
    int margin() const { return page_.Margin(); }
    QRect pageRect() const;
    // The margin or the widget changed: the layout follows at the same place.
    void fitPage();

    // Keys and the wheel wherever they arrive in the window: true when used.
    bool keyPressed(QKeyEvent* event);
    bool wheelTurned(QWheelEvent* event);
    // One page forward or back, as Page Down / Page Up do.
    void turnPage(bool forward);

signals:
    // A click or tap in the middle third of the page.
    void middleTapped();
    void contextMenuRequested(const QPoint& global);
    // A pinch (in: larger) and a quarter turn of two fingers.
    void zoomRequested(bool in);
    void directionSwitchRequested();

private:
    friend class PageWidget;

    void paint();
    // Shows startHint on an empty window.
    void paintStartHint(QPainter& painter);

    // Draws the session's page into the bitmap, made for the page's size.
    void drawPage();
    void pressed(Qt::MouseButton button, int x, int y);
    void dragged(Qt::MouseButtons buttons, int x, int y);
    void released(Qt::MouseButton button, int x, int y);
    void tapped(int x);
    bool gestureArrived(const TGestureEventInfo& event);
    bool moveByKey(QScrollBar* bar, int key);
    void barAction(QScrollBar* bar, int action);
    TScrollBarKind barKind(const QScrollBar* bar) const;

    TFontSet& fonts_;
    TReadingSession& session_;
    TPageView page_;
    QWidget* panel_ = nullptr;
    PageWidget* pageWidget_ = nullptr;
    QScrollBar* verticalBar_ = nullptr;
    QScrollBar* horizontalBar_ = nullptr;
    TWheelAccumulator wheel_;
    TGestureInterpreter gestures_;
    TGestureRecognizer touch_;
    // A left press on the page that may become a click: where it went down;
    // cleared once it drags the text.
    std::optional<QPoint> clickCandidate_;
};
