// The main window: owns the document, every control and all window state, and
// opens documents from the dialog, a drop, the recent files or the command line.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <cstdint>
#include <optional>

#include "document/char_classes.h"
#include "document/document_model.h"
#include "document/line_reader.h"
#include "layout/layout_engine.h"
#include "layout/position_model.h"
#include "shell/gesture_recognizer.h"
#include "render/font_set.h"
#include "render/page_renderer.h"
#include "storage/reading_positions.h"

class QAction;
class QActionGroup;
class QFileDialog;
class QLabel;
class QMenu;
class QScrollBar;
class QToolBar;
class QToolButton;
class TForm1;

// Caption of the window and name of the application.
inline constexpr char ORVEL_TITLE[] = "Orvel File Viewer";
// Environment variable naming the folder of the settings and list files.
inline constexpr char ORVEL_CONFIG_DIR_ENV[] = "ORVEL_CONFIG_DIR";

// The page surface filling Panel1; the window does its painting.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    TPaintBox(TForm1& form, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TForm1& form_;
};

class TForm1 : public QMainWindow, private TPageHost {
    Q_OBJECT
public:
    // configDir overrides the folder of orvelflist.cfg and orvelview.ini;
    // when empty, ORVEL_CONFIG_DIR names it, else the executable's folder.
    explicit TForm1(const QString& configDir = QString(), QWidget* parent = nullptr);
    ~TForm1() override;

    QString ConfigDir() const { return configDir_; }
    QString FileInfoListPath() const; // orvelflist.cfg
    QString IniFilePath() const;      // orvelview.ini

    // Opens the document at the full path fname; true on success.
    bool OpenSelectedFile(const QString& fname);
    // Discards the loaded document; OrvelList becomes null.
    void FreeAllinfo();

    bool CheckFileInfo(const QString& fname, std::uint32_t crc32, TFileInfo& info);
    // Stores the record of the loaded document; nothing while none is loaded.
    void AddFileInfo(const QString& fname, const TFileInfo& info);
    QString ConvInfo2String(const TFileInfo& info) const;

    // Handles the paths of one drop: opens the first local .TXT file.
    void WMDropFiles(const QList<QUrl>& urls);

    void PaintBox1Paint();
    // The paint box was resized: the layout follows its size, then the page.
    void PaintBox1Resize();

    // --- navigation ---
    // Scroll requests as a bar reports them.
    enum : int {
        SB_LINEUP = 0,
        SB_LINEDOWN = 1,
        SB_PAGEUP = 2,
        SB_PAGEDOWN = 3,
        SB_THUMBPOSITION = 4,
        SB_THUMBTRACK = 5,
        SB_TOP = 6,
        SB_BOTTOM = 7,
        SB_ENDSCROLL = 8,
    };
    // Moves the page n display lines back / forward; redraws the page bitmap
    // (the caller repaints).
    void ScrollUp(int n);
    void ScrollDown(int n);
    // A bar's scroll request; ScrollPos is the proposed position and may be
    // replaced before the bar takes it.
    void ScrollBar1Scroll(QScrollBar* Sender, int ScrollCode, int& ScrollPos);
    // The horizontal bar exchanges Page Up/Down and Up/Down before it sees them.
    void ScrollBar2KeyDown(QScrollBar* Sender, int& Key);
    bool FormMouseWheelDown();
    bool FormMouseWheelUp();
    void ChangeVertHorz();
    void PaintBox1MouseDown(Qt::MouseButton Button, int X, int Y);
    void PaintBox1MouseMove(Qt::MouseButtons Buttons, int X, int Y);
    void PaintBox1MouseUp();
    // Returns whether the event was handled.
    bool PaintBox1Gesture(const TGestureEventInfo& EventInfo);
    // Display lines on a page.
    int PageLines() const;

    // --- settings ---
    void LoadIniFile();
    // False (and a message shown) when the file could not be written.
    bool SaveIniFile();

    std::int32_t ruby_mainfntratio = 50;
    bool is_alph90rot = false;
    bool is_savefilepos = true;
    std::int32_t PrevZoomDistance = 0;
    double gesture_rotateoffset = 0;

    // --- document and window state ---
    std::optional<TOrvelList> OrvelList;
    std::int32_t FileAllChars = 0;
    TFileInfo CurrentOrvelInfo;
    bool isvertwrite = false;
    bool disable_chgevent = false;
    std::int32_t prev_scroll_y = -1;
    QStringList FileHist;  // recent files, most recent first
    QString CurrentFolder; // where the open dialog starts
    bool is_defaultvert = true;
    TCharClasses CharClasses; // holds the live kinsoku table WDRPTBL2
    TLineReader LineReader;

    // --- fonts, layout, page ---
    TFontSet Fonts;
    TLayoutEngine Engine{Fonts};
    TPositionModel Position{Engine}; // its document follows OrvelList
    TPageRenderer Renderer{Fonts, Engine, Position, this};

    // --- controls ---
    QToolBar* CoolBar1 = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* ToolButton3 = nullptr;
    QWidget* Panel1 = nullptr;
    TPaintBox* PaintBox1 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QScrollBar* ScrollBar2 = nullptr;
    std::array<QLabel*, 4> StatusPanels{};

    QMenu* FileMenu = nullptr;
    QAction* FileOpen = nullptr;
    QMenu* Recentfile = nullptr;
    QAction* ExitProg = nullptr;
    QMenu* N4 = nullptr;
    QAction* ShowToolbar = nullptr;
    QAction* Zoomin = nullptr;
    QAction* Zoomout = nullptr;
    QActionGroup* WritingGroup = nullptr;
    QAction* VertWriteMenu = nullptr;
    QAction* HorzWriteMenu = nullptr;
    QMenu* ConfigMenu = nullptr;
    QAction* N11 = nullptr;
    QAction* FontConfig = nullptr;
    QAction* ProhConf = nullptr;
    QAction* N10 = nullptr;
    QMenu* HelpMenu = nullptr;
    QAction* N3 = nullptr;

    QAction* acFontZoomin = nullptr;
    QAction* acFontZoomout = nullptr;

    QFileDialog* OpenTextFileDialog1 = nullptr;

public slots:
    void Button1Click();
    void ExitProgClick();
    void FileMenuClick();
    void RecentfileClick(QAction* Sender);
    void N4Click();
    void ShowToolbarClick();
    void ZoominClick();
    void ZoomoutClick();
    void acFontZoominExecute();
    void acFontZoomoutExecute();
    void VertWriteMenuClick(QAction* Sender);
    void Button3Click();
    void N11Click();
    void FontConfigClick();
    void ProhConfClick();
    void N10Click();
    void N3Click();
    void ScrollBar1Change(QScrollBar* Sender);
    void Panel1Resize();

protected:
    // Every message box of the window goes through here (tests record them).
    virtual void ShowMessageBox(QMessageBox::Icon icon, const QString& text);

    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // TPageHost: what a page draw records in the window.
    void SetDisableChgevent(bool disabled) override;
    void SetScrollPositions(std::int32_t dispstartchar) override;
    void SetReadingRecord(std::int32_t readpos, bool isvertmode) override;

    void CreateControls();
    void CreateMenus();
    void FormCreate();
    void FormClose();
    void ShowScrollBarOfDirection();
    // Pitches for the document's direction; every line layout goes stale.
    void RefreshFontPitch();
    // The layout works against the paint box's client size.
    void SyncPaintArea();
    void AddToFileHist(const QString& fname);

    QString configDir_;
    bool closed_ = false;
    int wheelAccumulator_ = 0;  // wheel rotation not yet turned into steps
    TGestureRecognizer Gestures;

    void OnScrollBarAction(QScrollBar* bar, int action);
    bool ScrollBarKeyPress(QScrollBar* bar, QKeyEvent* event);
    bool WheelTurned(QWheelEvent* event);
    void UpdateStatusPanels();
    // The display line slot under a point of the page area.
    int LineSlot(int x, int y) const;
    void DragStep(int slot);
};
