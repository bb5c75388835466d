// Finding one's way in a book: the shortcuts of the reading commands, keys
// and the wheel wherever they arrive, full screen, the page's context menu,
// the go-to dialog and the window title.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QWheelEvent>

#include "dialogs/contents_dialog.h"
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
    // Qt honours an action's shortcut only through a visible widget that holds the action, so the
    // window itself has to hold it once the bars are hidden.
    window->addAction(action);
}

} // namespace

// The actions in ui_ and the controller in search_ must exist before this runs, because their
// pointers are taken here and not looked up later. Open, exit, zoom in and zoom out get only their
// shortcuts here; the other actions are also connected to what they do.
void ReaderWindow::connectReadingActions()
{
    Bind(this, ui_.openAction, {QKeySequence(Qt::CTRL | Qt::Key_O)});
    Bind(this, ui_.exitAction, {QKeySequence(Qt::CTRL | Qt::Key_Q)});
    // Ctrl and the key of + on its own key, or on the = key without Shift.
    Bind(this, ui_.zoomInAction,
         {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus)});
    Bind(this, ui_.zoomOutAction, {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    Bind(this, ui_.zoomResetAction, {QKeySequence(Qt::CTRL | Qt::Key_0)});
    Bind(this, ui_.fullScreenAction, {QKeySequence(Qt::Key_F11)});
    // A focused line edit claims plain printable keys before shortcuts are tried, so Space still
    // types a space in the search field and turns the page elsewhere.
    Bind(this, ui_.nextPageAction, {QKeySequence(Qt::Key_Space)});
    Bind(this, ui_.previousPageAction, {QKeySequence(Qt::SHIFT | Qt::Key_Space)});
    Bind(this, ui_.goToAction, {QKeySequence(Qt::CTRL | Qt::Key_G)});
    Bind(this, ui_.contentsAction, {QKeySequence(Qt::CTRL | Qt::Key_T)});
    Bind(this, ui_.findAction, {QKeySequence(Qt::CTRL | Qt::Key_F)});
    Bind(this, ui_.findNextAction, {QKeySequence(Qt::Key_F3)});
    Bind(this, ui_.findPreviousAction, {QKeySequence(Qt::SHIFT | Qt::Key_F3)});
    Bind(this, ui_.addBookmarkAction, {QKeySequence(Qt::CTRL | Qt::Key_D)});
    Bind(this, ui_.bookmarksAction, {QKeySequence(Qt::CTRL | Qt::Key_B)});

    connect(ui_.zoomResetAction, &QAction::triggered, this, [this] { session_.ZoomReset(); });
    connect(ui_.fullScreenAction, &QAction::triggered, this, &ReaderWindow::toggleFullScreen);
    connect(ui_.nextPageAction, &QAction::triggered, this, [this] { pageArea_->turnPage(true); });
    connect(ui_.previousPageAction, &QAction::triggered, this,
            [this] { pageArea_->turnPage(false); });
    connect(ui_.goToAction, &QAction::triggered, this, &ReaderWindow::showGoTo);
    // The table of contents (Ctrl+T), over the window's side.
    connect(ui_.contentsAction, &QAction::triggered, this, &ReaderWindow::showContents);
    connect(ui_.findAction, &QAction::triggered, search_.get(), &SearchController::show);
    connect(ui_.findNextAction, &QAction::triggered, search_.get(), &SearchController::findNext);
    connect(ui_.findPreviousAction, &QAction::triggered, search_.get(),
            &SearchController::findPrevious);
    connect(ui_.addBookmarkAction, &QAction::triggered, this, &ReaderWindow::addBookmarkHere);
    connect(ui_.bookmarksAction, &QAction::triggered, this, &ReaderWindow::showBookmarks);

    // Esc closes the search bar while typing in it, else leaves full screen.
    auto* escape = new QAction(this);
    escape->setObjectName(QStringLiteral("escapeAction"));
    Bind(this, escape, {QKeySequence(Qt::Key_Escape)});
    // Focus decides, not only visibility. In full screen with the search bar open but the focus on
    // the page, Esc leaves full screen and the bar stays. Outside full screen, with the focus on
    // the page, it does nothing.
    connect(escape, &QAction::triggered, this, [this] {
        if (ui_.searchBar->isVisible() && ui_.searchBar->isAncestorOf(QApplication::focusWidget()))
            search_->close();
        else if (isFullScreen())
            toggleFullScreen();
    });
}

void ReaderWindow::setBarsShown(bool shown)
{
    menuBar()->setVisible(shown);
    // The tool bar returns only if its menu entry is checked, so leaving full screen does not
    // bring back a bar the reader had switched off.
    ui_.toolBar->setVisible(shown && ui_.showToolBarAction->isChecked());
    statusBar()->setVisible(shown);
    pageArea_->barOfDirection()->setVisible(shown);
}

// State and frame are noted before anything changes, since both describe the full screen
// afterwards. saveSettings stores these two values when the window is closed in full screen.
void ReaderWindow::toggleFullScreen()
{
    if (!isFullScreen()) {
        maximizedBeforeFullScreen_ = isMaximized();
        frameBeforeFullScreen_ = frameGeometry();
        setBarsShown(false);
        showFullScreen();
    } else {
        // The bars come back before the window state changes, so that changeEvent finds the menu
        // bar shown and has nothing left to restore.
        setBarsShown(true);
        if (maximizedBeforeFullScreen_)
            showMaximized();
        else
            showNormal();
    }
    // Esc gets here without going through the action, so its check mark is set from the real
    // state. setChecked does not emit triggered, hence this cannot start another toggle.
    ui_.fullScreenAction->setChecked(isFullScreen());
    ui_.pageView->setFocus();
}

void ReaderWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The window manager may end full screen on its own.
    if (event->type() == QEvent::WindowStateChange && ui_.fullScreenAction) {
        ui_.fullScreenAction->setChecked(isFullScreen());
        // A hidden menu bar outside full screen means that the state changed without
        // toggleFullScreen, which would have shown the bars first.
        if (!isFullScreen() && menuBar()->isHidden())
            setBarsShown(true);
    }
}

void ReaderWindow::showPageMenu(const QPoint& global)
{
    // The menu lives on the stack and ends with this call. It borrows the window's own actions
    // without owning them, so their check marks and enabled state are the same here as in the menu
    // bar.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("pageMenu"));
    menu.addAction(ui_.nextPageAction);
    menu.addAction(ui_.previousPageAction);
    menu.addSeparator();
    QMenu* contents = menu.addMenu(QStringLiteral("目次"));
    // The entries are copied from the window's contents menu just below, so that menu has to be
    // brought up to date first.
    refreshContentsMenu();
    for (QAction* a : ui_.contentsMenu->actions())
        contents->addAction(a);
    menu.addAction(ui_.goToAction);
    menu.addAction(ui_.findAction);
    menu.addAction(ui_.addBookmarkAction);
    menu.addAction(ui_.bookmarksAction);
    menu.addSeparator();
    syncWritingDirectionMenu();
    menu.addAction(ui_.verticalWritingAction);
    menu.addAction(ui_.horizontalWritingAction);
    menu.addSeparator();
    menu.addAction(ui_.zoomInAction);
    menu.addAction(ui_.zoomOutAction);
    menu.addAction(ui_.zoomResetAction);
    menu.addAction(ui_.fullScreenAction);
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
    // Each level below the first is indented by one full-width space: level 1 gets none, level 3
    // gets two.
    for (const THeading& h : headings)
        captions << QString(h.level > 1 ? h.level - 1 : 0, QChar(0x3000)) +
                        QString::fromStdU16String(h.text);
    // The heading is a pointer into the vector behind headings, so subtracting data() gives its
    // index, which is also its row in captions. Without a current heading row 0 is preselected.
    const THeading* current = session_.HeadingAt(status.offset);
    // The product is taken in 64 bits, since an offset of 30,000,000 times 100 no longer fits in
    // 32. The divisor is at least 1, so an empty document gives no division by zero.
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
        // The box has index -1 when nothing is selected, as with a document without headings; then
        // no jump is made.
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
    // The file name stands alone if the document has no title or the title merely repeats it;
    // otherwise title T and file a.txt give "T — a.txt".
    setWindowTitle(title.isEmpty() || title == file ? file : title + QStringLiteral(" — ") + file);
}

bool ReaderWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Not every watched object is a widget, so the type is checked before the cast. Dialogs are
    // windows of their own and therefore keep their keys and wheel.
    const bool inThisWindow =
        watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this;
    // Typing in the search bar keeps its keys.
    const bool typing = inThisWindow && qobject_cast<QLineEdit*>(watched);
    // The answer of keyPressed decides whether the key goes on to the widget: true ends it here.
    if (inThisWindow && !typing && event->type() == QEvent::KeyPress)
        return pageArea_->keyPressed(static_cast<QKeyEvent*>(event));
    // There is no return here, so the status row still handles its own resize.
    if (watched == ui_.statusRow && event->type() == QEvent::Resize)
        fitStatusPanels();
    if (watched == static_cast<QObject*>(ui_.statusPanels[4]) &&
        event->type() == QEvent::MouseButtonRelease && session_.HasDocument()) {
        // The page panel opens the go-to dialog.
        QMetaObject::invokeMethod(this, &ReaderWindow::showGoTo, Qt::QueuedConnection);
        return true;
    }
    if (inThisWindow && event->type() == QEvent::Wheel)
        return pageArea_->wheelTurned(static_cast<QWheelEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
}

void ReaderWindow::showContents()
{
    const std::vector<THeading>& headings = session_.Headings();
    if (!session_.HasDocument())
        return;
    std::vector<ContentsDialog::Heading> entries;
    entries.reserve(headings.size());
    // The heading in force at the top of the page is the one preselected.
    const THeading* current = session_.HeadingAt(session_.PageStart().offset);
    int chosen = -1;
    for (const THeading& h : headings) {
        // Addresses are compared, not texts, so two headings with the same words are told apart.
        // If the page lies under no heading, chosen stays -1.
        if (&h == current)
            chosen = static_cast<int>(entries.size());
        entries.push_back({h.level, QString::fromStdU16String(h.text), h.offset});
    }
    ContentsDialog dlg(this);
    dlg.setHeadings(entries, chosen);
    // Anchored to the window: along its side, as tall as its page.
    const QRect page(ui_.pageView->mapToGlobal(QPoint(0, 0)), ui_.pageView->size());
    // A third of the page, but at least 320 and no wider than the page, which itself counts as at
    // least 240: a page of 1200 gives 400, one of 600 gives 320, one of 280 gives 280 and one of
    // 200 gives 240.
    const int width = std::min(std::max(page.width() / 3, 320), std::max(page.width(), 240));
    dlg.resize(width, std::max(page.height(), 240));
    dlg.move(page.topLeft() + QPoint(8, 0));
    dlg.findEdit->setFocus();
    if (headings.empty())
        dlg.tree->addTopLevelItem(
            new QTreeWidgetItem(QStringList{QStringLiteral("（見出しがありません）")}));
    if (dlg.exec() != QDialog::Accepted)
        return;
    // A negative offset stands for no heading, and the page then stays where it is.
    if (const std::int32_t offset = dlg.chosenOffset(); offset >= 0)
        session_.JumpTo(offset);
}
