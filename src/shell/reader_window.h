// The reader's main window: a thin shell around the reading session. It
// builds the widgets and menus, turns Qt events into session calls and shows
// what the session reports; the page and its moving are the page area's, the
// search the search controller's.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <memory>

#include "render/font_set.h"
#include "session/reading_session.h"
#include "shell/page_area.h"
#include "shell/reader_widgets.h"
#include "shell/search_controller.h"

// The open failure box's text: its sentence, and on a second line the path
// and why, from what the loader said (error).
QString OpenFailureText(const QString& path, const std::string& error);

// Caption of the window and name of the application.
inline constexpr char ORVEL_TITLE[] = "Orvel File Viewer";
// Environment variable naming the folder of the settings and list files.
inline constexpr char ORVEL_CONFIG_DIR_ENV[] = "ORVEL_CONFIG_DIR";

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
    // The page with its bars, the page drawn in it, the window's widgets and
    // the search.
    PageArea& pageArea() { return *pageArea_; }
    TPageView& page() { return pageArea_->page(); }
    const ReaderWidgets& widgets() const { return ui_; }
    SearchController& search() { return *search_; }
    // The 文書フォルダ setting: empty when unset.
    QString documentFolder() const { return documentFolder_; }
    // Where the open dialog starts: the 文書フォルダ setting, else the folder of
    // the document open or read last, else the home folder.
    QString openDialogFolder() const;

    // Opens the document at the full path; true on success. A failure shows
    // the open failure and leaves everything as it was.
    bool openDocument(const QString& path);
    // Started without a file: opens the last document read, at its place,
    // when the settings ask for it and it is still there; true if it opened.
    bool reopenLastDocument();
    // Opens the first local .TXT file of a drop.
    void openDroppedFiles(const QList<QUrl>& urls);
    // The table of contents, made anew from the headings.
    void refreshContentsMenu();

    // The margin setting: pixels, or -1 for half the font's em.
    int marginSetting() const { return session_.View().margin; }
    void setMarginSetting(int pixels);

    // Closes the window for a signal (a logout, a shutdown, kill), with
    // nobody to answer a box: an open dialog is dismissed, every file that
    // can be kept is kept, and what fails goes to standard error.
    void closeUnattended();

protected:
    // Every message box of the window goes through here (tests record them).
    virtual void showMessageBox(QMessageBox::Icon icon, const QString& text);
    // A failure or warning: a box, or a line on standard error once the
    // window closes unattended. A file reported as too large at the start
    // is not reported again when it cannot be saved.
    void report(QMessageBox::Icon icon, const QString& text, const QString& file = QString());

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // TReadingSessionListener
    void PageChanged(const TPageStart& start) override;
    void ScrollRangeChanged(std::int32_t maximum) override;
    void WritingDirectionChanged(bool vertical) override;
    void StatusChanged(const TSessionStatus& status) override;
    void RecordNotStored(const std::string& listPath, const std::string& error) override;
    void DocumentLoaded() override;
    void DocumentChangedWhileLoading() override;
    void ViewChanged(const TViewChange& change) override;

    // Building (reader_window.cpp, window_reading.cpp): what the widgets do.
    void connectWidgets();
    void connectReadingActions();
    void finishSession();

    // Settings (window_settings.cpp).
    void loadSettings();
    bool saveSettings();

    // Files and menus (reader_window.cpp, recent_files_menu.cpp).
    void openDocumentFromDialog();
    void refreshRecentFilesMenu();
    void chooseEncoding(TTextEncoding encoding);
    void syncWritingDirectionMenu();
    // Sizes the status panels to their texts and the bar's width.
    void fitStatusPanels();
    // The window title: the document's title and file name.
    void updateTitle();

    // Reading (window_reading.cpp).
    // Full screen: the page fills the screen, menus and bars hidden.
    void toggleFullScreen();
    // Shows the menus, tool bar, status bar and the bar of the direction, or
    // hides them for full screen.
    void setBarsShown(bool shown);
    // The go-to dialog: a page, a percentage or a heading.
    void showGoTo();
    // The table of contents as a tree beside the page.
    void showContents();
    // The page's context menu at the global point.
    void showPageMenu(const QPoint& global);

    // Bookmarks (window_bookmarks.cpp): one at the page start, and the list.
    void addBookmarkHere();
    void showBookmarks();

    // Reports the settings, list and bookmark files too large to be read.
    void reportOversizedFiles();

    QString configDir_;
    bool closed_ = false;
    bool unattended_ = false;    // closing for a signal
    QStringList oversizedFiles_; // reported at the start
    QString documentFolder_;     // the 文書フォルダ setting
    QString refusedPath_;        // the file last refused as not text
    // The outer size the settings stored, until the window frame is known and
    // the window can be given exactly that size; empty once done.
    QSize storedFrameSize_;
    // Full screen: whether the window was maximised before, for coming back,
    // and its normal frame then, for the settings.
    bool maximizedBeforeFullScreen_ = false;
    QRect frameBeforeFullScreen_;

    TFontSet fonts_;
    TReadingSession session_{fonts_};
    ReaderWidgets ui_;
    PageArea* pageArea_ = nullptr;             // owned by the window as a widget
    std::unique_ptr<SearchController> search_; // made with the search bar
};
