// The reader's main window: a thin shell around the reading session. It
// builds the widgets and menus, turns Qt events into session calls and shows
// what the session reports; the page itself is drawn by the page renderer.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <QUrl>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "document/text_search.h"

#include "render/font_set.h"
#include "render/page_renderer.h"
#include "render/page_view.h"
#include "session/page_input.h"
#include "session/reading_session.h"
#include "shell/gesture_recognizer.h"

class QAction;
class QActionGroup;
class QFileDialog;
class QContextMenuEvent;
class QKeyEvent;
class QLabel;
class QMenu;
class QScrollBar;
class QTimer;
class QToolBar;
class QToolButton;
class QWheelEvent;
class SearchBar;
// The open failure box's text: its sentence, and on a second line the path
// and why, from what the loader said (error).
QString OpenFailureText(const QString& path, const std::string& error);

class ReaderWindow;

// Caption of the window and name of the application.
inline constexpr char ORVEL_TITLE[] = "Orvel File Viewer";
// Environment variable naming the folder of the settings and list files.
inline constexpr char ORVEL_CONFIG_DIR_ENV[] = "ORVEL_CONFIG_DIR";

// The widget the page is shown in; the window answers its events.
class PageView : public QWidget {
    Q_OBJECT
public:
    PageView(ReaderWindow& window, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ReaderWindow& window_;
};

class ReaderWindow : public QMainWindow, private TReadingSessionListener {
    Q_OBJECT
public:
    // configDir overrides the folder of orvelflist.cfg and orvelview.ini;
    // when empty, ORVEL_CONFIG_DIR names it, else the usual rules do.
    explicit ReaderWindow(const QString& configDir = QString(), QWidget* parent = nullptr);
    ~ReaderWindow() override;

    QString configDir() const { return configDir_; }
    QString readingPositionsPath() const; // orvelflist.cfg
    QString settingsPath() const;         // orvelview.ini
    QString bookmarksPath() const;        // orvelmarks.cfg

    TReadingSession& session() { return session_; }
    TFontSet& fonts() { return fonts_; }
    TPageRenderer& renderer() { return page_.Renderer(); }
    QString documentFolder() const { return documentFolder_; }

    // Opens the document at the full path; true on success. A failure shows
    // the open failure and leaves everything as it was.
    bool openDocument(const QString& path);
    // Started without a file: opens the last document read, at its place,
    // when the settings ask for it and it is still there; true if it opened.
    bool reopenLastDocument();
    // Opens the first local .TXT file of a drop.
    void openDroppedFiles(const QList<QUrl>& urls);

    // --- widgets, named for tests and style sheets alike ---
    QToolBar* toolBar = nullptr;
    QToolButton* openButton = nullptr;
    QToolButton* fontButton = nullptr;
    QToolButton* directionButton = nullptr;
    QWidget* pagePanel = nullptr;
    // Below the page while searching (Ctrl+F).
    SearchBar* searchBar = nullptr;
    PageView* pageView = nullptr;
    // The offsets of the text: the vertical bar in horizontal writing, the
    // horizontal bar (negated offsets) in vertical writing.
    QScrollBar* verticalScrollBar = nullptr;
    QScrollBar* horizontalScrollBar = nullptr;
    // File name, page position, logical line, line count, page number,
    // heading.
    std::array<QLabel*, 7> statusPanels{};
    QWidget* statusRow = nullptr; // holds the panels
    // Counts the pages a slice at a time while the window is idle.
    QTimer* paginationTimer = nullptr;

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

public slots:
    void openDocumentFromDialog();
    void refreshRecentFilesMenu();
    void refreshContentsMenu();
    // Opens the table of contents below the top of the page (Ctrl+T).
    void popUpContents();
    void paginateSome();
    void openRecentFile(int index);
    void toggleToolBar();
    void zoomIn();
    void zoomOut();
    // Back to the font size the settings give (or the font dialog last set).
    void zoomReset();
    // Full screen: the page fills the screen, menus and bars hidden.
    void toggleFullScreen();
    // In full screen: shows or hides the menus and bars over the page.
    void toggleBarsInFullScreen();
    // One page forward or back, as Page Down / Page Up do.
    void turnPage(bool forward);
    // The go-to dialog: a page, a percentage or a heading.
    void showGoTo();
    // The page's context menu at the global point.
    void showPageMenu(const QPoint& global);

    // Search (window_search.cpp): the bar opens with its field focused; the
    // hits are counted on a worker and marked on the page.
    void showSearch();
    void closeSearch();
    void findNext();
    void findPrevious();
    // Bookmarks (window_search.cpp): one at the page start, and the list.
    void addBookmarkHere();
    void showBookmarks();

public:
    // The hits of the search in force, in offset order, and the one the
    // page was last moved to (-1: none yet); nothing while counting.
    const std::vector<TSearchHit>& searchHits() const { return hits_; }
    int currentSearchHit() const { return currentHit_; }
    bool searchPending() const { return search_.Pending(); }
    void toggleWritingDirection();
    void chooseWritingDirection(QAction* action);
    void syncEncodingMenu();
    void chooseEncoding(TTextEncoding encoding);
    void syncWritingDirectionMenu();
    void showGeneralSettings();
    void showFontSettings();
    void showLineBreakingSettings();
    void showColourSettings();
    void showAbout();

protected:
    // Every message box of the window goes through here (tests record them).
    virtual void showMessageBox(QMessageBox::Icon icon, const QString& text);

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class PageView;

    // TReadingSessionListener
    void PageChanged(const TPageStart& start) override;
    void ScrollRangeChanged(std::int32_t maximum) override;
    void WritingDirectionChanged(bool vertical) override;
    void StatusChanged(const TSessionStatus& status) override;
    void RecordNotStored(const std::string& listPath, const std::string& error) override;
    void DocumentLoaded() override;
    void ViewChanged(const TViewChange& change) override;

    // Sizes the status panels to their texts and the bar's width.
    void fitStatusPanels();

    // Building (reader_window.cpp).
    void createToolBar();
    void createPageArea();
    void createStatusBar();
    void createOpenDialog();
    void createMenus();
    void finishSession();

    // Settings (window_settings.cpp).
    void loadSettings();
    bool saveSettings();

    // The page (reader_window.cpp).
    void paintPage();
    void pageViewResized();
    void drawPage();

    // Reading (window_reading.cpp).
    void createReadingActions();
    // The window title: the document's title and file name.
    void updateTitle();

public:
    // The page margin in force, in device-independent pixels: the setting,
    // or half the configured font's em when it says 自動 (-1).
    int pageMargin() const;
    // The margin setting: pixels, or -1 for half the font's em.
    int marginSetting() const { return session_.View().margin; }
    void setMarginSetting(int pixels);
    // Where the page is drawn in the page view: inside the margins.
    QRect pageArea() const;

private:
    // Shows the menus, tool bar, status bar and the bar of the direction, or
    // hides them for full screen.
    void setBarsShown(bool shown);
    // A click or tap at x on the page: turns it by the third it lands in.
    void pageTapped(int x);

    // Search (window_search.cpp).
    void createSearchBar();
    void restartSearch();
    void stopSearch();
    // No hits and no marks on the page.
    void forgetHits();
    // findNext and findPrevious: round at the ends, with a note.
    void findAdjacent(bool forward);
    void searchFinished(std::vector<TSearchHit> hits);
    void goToHit(int k);
    void showHitCount();
    // The hit after or before the current one when it is on the page; else
    // the first hit from the page on (forward) or the last before it. May be
    // -1 or the number of hits: none that way.
    int neighbourHit(bool forward) const;

    // Moving (window_navigation.cpp).
    bool moveByKey(QScrollBar* bar, int key);
    void scrollBarValueChanged(QScrollBar* bar);
    void scrollBarAction(QScrollBar* bar, int action);
    bool scrollBarKeyPressed(QScrollBar* bar, QKeyEvent* event);
    bool wheelTurned(QWheelEvent* event);
    void stepLines(int lines);
    void pagePressed(Qt::MouseButton button, int x, int y);
    void pageDragged(Qt::MouseButtons buttons, int x, int y);
    void pageReleased(Qt::MouseButton button, int x, int y);
    bool gestureArrived(const TGestureEventInfo& event);
    TScrollBarKind barKind(const QScrollBar* bar) const;
    QScrollBar* barOfDirection() const;

    QString configDir_;
    bool closed_ = false;
    QString documentFolder_; // where the open dialog starts
    // The outer size the settings stored, until the window frame is known and
    // the window can be given exactly that size; empty once done.
    QSize storedFrameSize_;
    // Full screen: whether the window was maximised before, for coming back,
    // and its normal frame then, for the settings.
    bool maximizedBeforeFullScreen_ = false;
    QRect frameBeforeFullScreen_;
    // A left press on the page that may become a click: where it went down;
    // cleared once it drags the text.
    std::optional<QPoint> clickCandidate_;

    std::vector<TSearchHit> hits_;
    int currentHit_ = -1;

    TFontSet fonts_;
    TReadingSession session_{fonts_};
    TPageView page_{fonts_, session_};
    TWheelAccumulator wheel_;
    TGestureInterpreter gestures_;
    TGestureRecognizer touch_;
    // The search counting its hits on a worker (declared last: it goes first,
    // dropping a count in progress).
    TBackgroundJob search_{session_.ResultPoster()};
};
