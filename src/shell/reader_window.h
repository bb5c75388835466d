// The reader's main window: a thin shell around the reading session. It
// builds the widgets and menus, turns Qt events into session calls and shows
// what the session reports; the page itself is drawn by the page renderer.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <QUrl>
#include <array>
#include <cstdint>

#include "render/font_set.h"
#include "render/page_renderer.h"
#include "session/page_input.h"
#include "session/reading_session.h"
#include "shell/gesture_recognizer.h"

class QAction;
class QActionGroup;
class QFileDialog;
class QKeyEvent;
class QLabel;
class QMenu;
class QScrollBar;
class QTimer;
class QToolBar;
class QToolButton;
class QWheelEvent;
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

    TReadingSession& session() { return session_; }
    TFontSet& fonts() { return fonts_; }
    TPageRenderer& renderer() { return renderer_; }
    QString documentFolder() const { return documentFolder_; }

    // Opens the document at the full path; true on success. A failure shows
    // the open failure and leaves everything as it was.
    bool openDocument(const QString& path);
    // Opens the first local .TXT file of a drop.
    void openDroppedFiles(const QList<QUrl>& urls);

    // --- widgets, named for tests and style sheets alike ---
    QToolBar* toolBar = nullptr;
    QToolButton* openButton = nullptr;
    QToolButton* fontButton = nullptr;
    QToolButton* directionButton = nullptr;
    QWidget* pagePanel = nullptr;
    PageView* pageView = nullptr;
    // The offsets of the text: the vertical bar in horizontal writing, the
    // horizontal bar (negated offsets) in vertical writing.
    QScrollBar* verticalScrollBar = nullptr;
    QScrollBar* horizontalScrollBar = nullptr;
    // File name, page position, logical line, line count, page number,
    // heading.
    std::array<QLabel*, 7> statusPanels{};
    // Counts the pages a slice at a time while the window is idle.
    QTimer* paginationTimer = nullptr;

    QMenu* fileMenu = nullptr;
    QAction* openAction = nullptr;
    QMenu* recentFilesMenu = nullptr;
    QAction* exitAction = nullptr;
    QMenu* viewMenu = nullptr;
    QAction* showToolBarAction = nullptr;
    QAction* zoomInAction = nullptr;
    QAction* zoomOutAction = nullptr;
    QActionGroup* writingDirectionGroup = nullptr;
    QAction* verticalWritingAction = nullptr;
    QAction* horizontalWritingAction = nullptr;
    QMenu* encodingMenu = nullptr; // 文字コード: the choice for the open document
    QMenu* contentsMenu = nullptr; // the headings, made anew each time it opens
    QMenu* settingsMenu = nullptr;
    QAction* generalSettingsAction = nullptr;
    QAction* fontSettingsAction = nullptr;
    QAction* lineBreakingSettingsAction = nullptr;
    QAction* colourSettingsAction = nullptr;
    QMenu* helpMenu = nullptr;
    QAction* aboutAction = nullptr;
    QFileDialog* openDialog = nullptr;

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

private:
    friend class PageView;

    // TReadingSessionListener
    void PageChanged(const TPageStart& start) override;
    void ScrollRangeChanged(std::int32_t maximum) override;
    void WritingDirectionChanged(bool vertical) override;
    void StatusChanged(const TSessionStatus& status) override;
    void RecordNotStored(const std::string& listPath, const std::string& error) override;
    void DocumentLoaded() override;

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

    // Moving (window_navigation.cpp).
    void scrollBarValueChanged(QScrollBar* bar);
    void scrollBarAction(QScrollBar* bar, int action);
    bool scrollBarKeyPressed(QScrollBar* bar, QKeyEvent* event);
    bool wheelTurned(QWheelEvent* event);
    void stepLines(int lines);
    void pagePressed(int x, int y);
    void pageDragged(Qt::MouseButtons buttons, int x, int y);
    void pageReleased();
    bool gestureArrived(const TGestureEventInfo& event);
    TScrollBarKind barKind(const QScrollBar* bar) const;
    QScrollBar* barOfDirection() const;

    QString configDir_;
    bool closed_ = false;
    QString documentFolder_; // where the open dialog starts
    // The outer size the settings stored, until the window frame is known and
    // the window can be given exactly that size; empty once done.
    QSize storedFrameSize_;

    TFontSet fonts_;
    TReadingSession session_{fonts_};
    TPageRenderer renderer_{fonts_, session_.Engine(), session_.Position()};
    TWheelAccumulator wheel_;
    TGestureInterpreter gestures_;
    TGestureRecognizer touch_;
};
