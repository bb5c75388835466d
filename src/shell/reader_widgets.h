// The widgets and actions of the reader's window, named for tests and style
// sheets alike. The window makes them and owns them through Qt's parents;
// others see them read-only through ReaderWindow::widgets().
#pragma once

#include <QString>
#include <array>

class PageWidget;
class QAction;
class QActionGroup;
class QFileDialog;
class QLabel;
class QMenu;
class QScrollBar;
class QToolBar;
class QToolButton;
class QWidget;
class SearchBar;

struct ReaderWidgets {
    QToolBar* toolBar = nullptr;
    QToolButton* openButton = nullptr;
    QToolButton* fontButton = nullptr;
    QToolButton* directionButton = nullptr;
    QWidget* pagePanel = nullptr;
    // Below the page while searching (Ctrl+F).
    SearchBar* searchBar = nullptr;
    PageWidget* pageView = nullptr;
    // The offsets of the text: the vertical bar in horizontal writing, the
    // horizontal bar (negated offsets) in vertical writing.
    QScrollBar* verticalScrollBar = nullptr;
    QScrollBar* horizontalScrollBar = nullptr;
    // File name, page position, logical line, line count, page number,
    // heading, encoding.
    std::array<QLabel*, 7> statusPanels{};
    QWidget* statusRow = nullptr; // holds the panels

    QMenu* fileMenu = nullptr;
    QAction* openAction = nullptr;
    QMenu* recentFilesMenu = nullptr;
    QAction* exitAction = nullptr;
    QMenu* viewMenu = nullptr;
    QAction* showToolBarAction = nullptr;
    QAction* fullScreenAction = nullptr;
    QAction* zoomInAction = nullptr;
    QAction* zoomOutAction = nullptr;
    QAction* zoomResetAction = nullptr; // back to the size the settings give
    QActionGroup* writingDirectionGroup = nullptr;
    QAction* verticalWritingAction = nullptr;
    QAction* horizontalWritingAction = nullptr;
    QMenu* encodingMenu = nullptr; // 文字コード: the choice for the open document
    QMenu* contentsMenu = nullptr; // the headings, made anew each time it opens
    // 移動: turning pages, go to, search, bookmarks, the contents.
    QMenu* goMenu = nullptr;
    QAction* nextPageAction = nullptr;
    QAction* previousPageAction = nullptr;
    QAction* goToAction = nullptr;
    QAction* findAction = nullptr;
    QAction* findNextAction = nullptr;
    QAction* findPreviousAction = nullptr;
    QAction* addBookmarkAction = nullptr;
    QAction* bookmarksAction = nullptr;
    QAction* contentsAction = nullptr;
    QMenu* settingsMenu = nullptr;
    QAction* generalSettingsAction = nullptr;
    QAction* fontSettingsAction = nullptr;
    QAction* lineBreakingSettingsAction = nullptr;
    QAction* colourSettingsAction = nullptr;
    QMenu* helpMenu = nullptr;
    QAction* aboutAction = nullptr;
    QFileDialog* openDialog = nullptr; // made when first opened
};
