// Finding one's way in a book: the shortcuts of the reading commands, full
// screen, turning pages by a click or tap, the page's context menu, the go-to
// dialog and the window title.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>

#include "dialogs/go_to_dialog.h"
#include "dialogs/search_bar.h"
#include "shell/reader_window.h"

namespace {

// Sets the shortcuts of action and lets them work wherever the focus is in
// the window, also while the menu bar is hidden (full screen).
void Bind(QWidget* window, QAction* action, const QList<QKeySequence>& keys)
{
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
}

} // namespace

void ReaderWindow::createReadingActions()
{
    Bind(this, openAction, {QKeySequence(Qt::CTRL | Qt::Key_O)});
    Bind(this, exitAction, {QKeySequence(Qt::CTRL | Qt::Key_Q)});
    // Ctrl and the key of + on its own key, or on the = key without Shift.
    Bind(this, zoomInAction,
         {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus)});
    Bind(this, zoomOutAction, {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    Bind(this, zoomResetAction, {QKeySequence(Qt::CTRL | Qt::Key_0)});
    Bind(this, fullScreenAction, {QKeySequence(Qt::Key_F11)});
    Bind(this, nextPageAction, {QKeySequence(Qt::Key_Space)});
    Bind(this, previousPageAction, {QKeySequence(Qt::SHIFT | Qt::Key_Space)});
    Bind(this, goToAction, {QKeySequence(Qt::CTRL | Qt::Key_G)});
    Bind(this, contentsAction, {QKeySequence(Qt::CTRL | Qt::Key_T)});
    Bind(this, findAction, {QKeySequence(Qt::CTRL | Qt::Key_F)});
    Bind(this, findNextAction, {QKeySequence(Qt::Key_F3)});
    Bind(this, findPreviousAction, {QKeySequence(Qt::SHIFT | Qt::Key_F3)});
    Bind(this, addBookmarkAction, {QKeySequence(Qt::CTRL | Qt::Key_D)});
    Bind(this, bookmarksAction, {QKeySequence(Qt::CTRL | Qt::Key_B)});

    connect(zoomResetAction, &QAction::triggered, this, &ReaderWindow::zoomReset);
    connect(fullScreenAction, &QAction::triggered, this, &ReaderWindow::toggleFullScreen);
    connect(nextPageAction, &QAction::triggered, this, [this] { turnPage(true); });
    connect(previousPageAction, &QAction::triggered, this, [this] { turnPage(false); });
    connect(goToAction, &QAction::triggered, this, &ReaderWindow::showGoTo);
    connect(contentsAction, &QAction::triggered, this, &ReaderWindow::popUpContents);

    // Esc closes the search bar while typing in it, else leaves full screen.
    auto* escape = new QAction(this);
    escape->setObjectName(QStringLiteral("escapeAction"));
    Bind(this, escape, {QKeySequence(Qt::Key_Escape)});
    connect(escape, &QAction::triggered, this, [this] {
        if (searchBar->isVisible() && searchBar->isAncestorOf(QApplication::focusWidget()))
            closeSearch();
        else if (isFullScreen())
            toggleFullScreen();
    });
}

void ReaderWindow::zoomReset()
{
    session_.ZoomReset();
}

void ReaderWindow::setBarsShown(bool shown)
{
    menuBar()->setVisible(shown);
    toolBar->setVisible(shown && showToolBarAction->isChecked());
    statusBar()->setVisible(shown);
    barOfDirection()->setVisible(shown);
}

void ReaderWindow::toggleFullScreen()
{
    if (!isFullScreen()) {
        maximizedBeforeFullScreen_ = isMaximized();
        frameBeforeFullScreen_ = frameGeometry();
        setBarsShown(false);
        showFullScreen();
    } else {
        setBarsShown(true);
        if (maximizedBeforeFullScreen_)
            showMaximized();
        else
            showNormal();
    }
    fullScreenAction->setChecked(isFullScreen());
    pageView->setFocus();
}

void ReaderWindow::toggleBarsInFullScreen()
{
    if (isFullScreen())
        setBarsShown(menuBar()->isHidden());
}

void ReaderWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The window manager may end full screen on its own.
    if (event->type() == QEvent::WindowStateChange && fullScreenAction) {
        fullScreenAction->setChecked(isFullScreen());
        if (!isFullScreen() && menuBar()->isHidden())
            setBarsShown(true);
    }
}

void ReaderWindow::pageTapped(int x)
{
    switch (PageZoneAt(x, pageView->width(), session_.Vertical())) {
    case TPageZone::Forward:
        turnPage(true);
        break;
    case TPageZone::Back:
        turnPage(false);
        break;
    case TPageZone::Middle:
        toggleBarsInFullScreen();
        break;
    }
}

void ReaderWindow::showPageMenu(const QPoint& global)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("pageMenu"));
    menu.addAction(nextPageAction);
    menu.addAction(previousPageAction);
    menu.addSeparator();
    QMenu* contents = menu.addMenu(QStringLiteral("目次"));
    refreshContentsMenu();
    for (QAction* a : contentsMenu->actions())
        contents->addAction(a);
    menu.addAction(goToAction);
    menu.addAction(findAction);
    menu.addAction(addBookmarkAction);
    menu.addAction(bookmarksAction);
    menu.addSeparator();
    syncWritingDirectionMenu();
    menu.addAction(verticalWritingAction);
    menu.addAction(horizontalWritingAction);
    menu.addSeparator();
    menu.addAction(zoomInAction);
    menu.addAction(zoomOutAction);
    menu.addAction(zoomResetAction);
    menu.addAction(fullScreenAction);
    menu.exec(global);
}

void ReaderWindow::showGoTo()
{
    if (!session_.HasDocument())
        return;
    GoToDialog dlg(this);
    const TSessionStatus status = session_.Status();
    const std::vector<THeading>& headings = session_.Headings();
    QStringList captions;
    for (const THeading& h : headings)
        captions << QString(h.level > 1 ? h.level - 1 : 0, QChar(0x3000)) +
                        QString::fromStdU16String(h.text);
    const THeading* current = session_.HeadingAt(status.offset);
    const int percent =
        static_cast<int>(std::int64_t(status.offset) * 100 / std::max(session_.FileAllChars(), 1));
    dlg.setChoices(status.page, status.pages, percent, captions,
                   current ? static_cast<int>(current - headings.data()) : 0);
    if (dlg.exec() != QDialog::Accepted)
        return;
    switch (dlg.target()) {
    case GoToDialog::Target::Page:
        session_.GoToPage(dlg.pageBox->value());
        break;
    case GoToDialog::Target::Percent:
        session_.GoToPercent(dlg.percentBox->value());
        break;
    case GoToDialog::Target::Heading:
        if (const int k = dlg.headingBox->currentIndex();
            k >= 0 && static_cast<std::size_t>(k) < headings.size())
            session_.JumpTo(headings[static_cast<std::size_t>(k)].offset);
        break;
    }
}

void ReaderWindow::updateTitle()
{
    if (!session_.HasDocument()) {
        setWindowTitle(QString::fromUtf8(ORVEL_TITLE));
        return;
    }
    const QString file =
        QFileInfo(QString::fromStdU16String(session_.Status().fileName)).fileName();
    const QString title = QString::fromStdU16String(session_.DocumentTitle());
    setWindowTitle(title.isEmpty() || title == file ? file : title + QStringLiteral(" — ") + file);
}
