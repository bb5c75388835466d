// Drives a reader window as a person would, through real Qt events (keys, the
// wheel, the mouse on the page, resizing, drops), and reads back what the
// window shows: the status panels, the page, where the page starts.
#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStringList>
#include <QUrl>
#include <QWheelEvent>
#include <cstdint>
#include <utility>

#include "shell/reader_window.h"

// Whether any pixel of the image is dark: text was drawn on a light page.
inline bool HasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

class WindowDriver {
public:
    // A display position: logical line and display line within it.
    using LinePosition = std::pair<int, int>;

    explicit WindowDriver(ReaderWindow& window) : window_(window) {}
    ReaderWindow& window() const { return window_; }

    // Lets posted layout, resize and paint work happen.
    static void settle() { QCoreApplication::processEvents(); }

    void show(QSize size = QSize(640, 480))
    {
        window_.resize(size);
        window_.show();
        settle();
    }
    void resize(QSize size)
    {
        window_.resize(size);
        settle();
    }
    // Opens the document and lets the bar of its direction take its room.
    bool open(const QString& path)
    {
        const bool ok = window_.openDocument(path);
        settle();
        return ok;
    }

    // A key pressed and released at target, else where the window's focus is.
    void press(Qt::Key key, QWidget* target = nullptr)
    {
        QWidget* to = target ? target : window_.focusWidget() ? window_.focusWidget() : &window_;
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(to, &up);
    }

    // The wheel turned by units eighths of a degree (positive away from the
    // user) over the middle of a widget, the page by default.
    void wheel(int units, QWidget* over = nullptr)
    {
        QWidget* to = over ? over : window_.widgets().pageView;
        const QPointF at(to->width() / 2.0, to->height() / 2.0);
        QWheelEvent event(at, to->mapToGlobal(at), QPoint(), QPoint(0, units), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(to, &event);
    }

    // The mouse on the page, in its coordinates; a move carries the buttons held.
    void pressPage(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, at, button, button);
    }
    void movePage(QPoint at, Qt::MouseButtons held = Qt::LeftButton)
    {
        mouse(QEvent::MouseMove, at, Qt::NoButton, held);
    }
    void releasePage(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }

    // Files dragged onto the window and dropped there.
    void drop(const QList<QUrl>& urls)
    {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&window_, &enter);
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window_, &dropped);
    }

    // --- what the window shows ---

    QStringList status() const
    {
        QStringList texts;
        for (const QLabel* panel : window_.widgets().statusPanels)
            texts << panel->text();
        return texts;
    }
    // The page as painted on screen.
    QImage grabPage() const { return window_.widgets().pageView->grab().toImage(); }
    // The bar that serves the writing direction in force.
    QScrollBar* bar() const
    {
        return window_.session().Vertical() ? window_.widgets().horizontalScrollBar
                                            : window_.widgets().verticalScrollBar;
    }
    QStringList recentFiles() const
    {
        QStringList paths;
        for (const std::u16string& p : window_.session().RecentFiles().Entries())
            paths << QString::fromStdU16String(p);
        return paths;
    }

    // --- where the page starts ---

    LinePosition start() const
    {
        const TPageStart s = window_.session().PageStart();
        return {s.line, s.displayLine};
    }
    std::int32_t offset() const { return window_.session().PageStart().offset; }
    // The display position `lines` display lines after (before, if negative)
    // the page start, stopping at either end of the document.
    LinePosition after(int lines) const
    {
        TPositionModel& position = window_.session().Position();
        const LinePosition from = start();
        std::int32_t idx = 0;
        const std::int32_t line =
            lines >= 0 ? position.DisplayLinesForward(from.first, from.second, lines, idx)
                       : position.DisplayLinesBack(from.first, from.second, -lines, idx);
        return {idx, line};
    }
    std::int32_t offsetOf(LinePosition p) const
    {
        return window_.session().Position().GetCharOffset(p.first, p.second);
    }

private:
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget* page = window_.widgets().pageView;
        const QPointF local(at);
        QMouseEvent event(type, local, page->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(page, &event);
    }

    ReaderWindow& window_;
};
