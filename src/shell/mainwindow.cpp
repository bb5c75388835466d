/*
 * Runs the main window of a text reader: it builds the menus, tool bar, scroll bars and status
 * panels, opens documents and puts the page on screen. The constructor makes the controls first
 * and then lets FormCreate load the settings and lay out the first page. A file chosen in the
 * dialog or dropped on the window ends in OpenSelectedFile, which stores the old reading position,
 * loads the text into OrvelList, restores the position recorded for the new file and has Renderer
 * draw a bitmap. The paint box forwards its events to the form, and painting just copies that
 * bitmap. isvertwrite selects the writing direction and the scroll bar in use, while
 * disable_chgevent holds back the new layout a resize would cause.
 */
#include "shell/mainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "document/document_loader.h"
#include "platform/byte_stream.h"
#include "storage/config_dir.h"

// A resource file compiled into a static library needs an explicit start.
static void InitOrvelResources()
{
    // The macro declares a function at the point of use, so it has to expand outside any
    // namespace; inside the anonymous one below, the link would fail.
    Q_INIT_RESOURCE(orvelview);
}

namespace {

constexpr int kDesignClientWidth = 662;
// Excludes the menu bar, whose height CreateControls adds when it sizes the window.
constexpr int kDesignClientHeight = 531;
constexpr int kCoolBarHeight = 64;
constexpr int kToolButtonWidth = 64;
constexpr int kToolButtonHeight = 60;
constexpr int kToolIconSize = 48;
// Stored on both bars as a dynamic property, which Qt itself ignores; the bars' own page steps are
// set separately.
constexpr int kLargeChange = 256;
constexpr int kRecentFilesMax = 5;


// Initial texts and widths of the four status panels.
struct StatusPanelDesign {
    const char* text;
    int width;
};
// Indexed in step with StatusPanels when the labels are made, so this table must have an entry for
// each of those slots.
constexpr std::array<StatusPanelDesign, 4> kStatusPanels{{
    {"ファイル名", 200},
    {"表示位置", 150},
    {"表示行", 100},
    {"全行数", 100},
}};

// An explicit directory wins; an empty one is resolved from the folder of the executable, which Qt
// can report only once the application object exists.
QString ConfigDirFor(const QString& configDir)
{
    if (!configDir.isEmpty())
        return configDir;
    // The path goes out and comes back in the file system's own encoding, so a folder name with
    // non-ASCII characters survives the round trip.
    return QFile::decodeName(
        ResolveConfigDir(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString())
            .c_str());
}

// Extension of the last path component from its last dot, ASCII letters
// upper-cased; empty when the name has no dot.
QString DropExtension(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and keeps the whole string.
    // Cutting first keeps a dot in a folder name out of the search: "/a.b/novel" yields an empty
    // result, "/a.b/novel.txt" yields ".TXT".
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    QString ext = name.mid(dot);
    for (QChar& c : ext) {
        // Restricted to a-z so that the result does not depend on Unicode case rules; other
        // characters pass through unchanged.
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return ext;
}

std::string LocalPath(const QString& path)
{
    // Converts to the bytes the file system uses, as the storage and stream functions take
    // std::string paths.
    return QFile::encodeName(path).toStdString();
}

} // namespace

TPaintBox::TPaintBox(TForm1& form, QWidget* parent) : QWidget(parent), form_(form)
{
    // Qt then does not clear the box before a paint, which avoids flicker but obliges
    // PaintBox1Paint to cover each pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::paintEvent(QPaintEvent*)
{
    form_.PaintBox1Paint();
}

void TPaintBox::resizeEvent(QResizeEvent*)
{
    form_.PaintBox1Resize();
}

void TPaintBox::mousePressEvent(QMouseEvent* event)
{
    // Positions arrive as fractions of a pixel and are rounded to whole ones. A press passes the
    // one button that went down, whereas a move passes the set of buttons still held.
    form_.PaintBox1MouseDown(event->button(), qRound(event->position().x()),
                             qRound(event->position().y()));
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event)
{
    form_.PaintBox1MouseMove(event->buttons(), qRound(event->position().x()),
                             qRound(event->position().y()));
}

void TPaintBox::mouseReleaseEvent(QMouseEvent*)
{
    form_.PaintBox1MouseUp();
}

// The order is fixed: configDir_ is resolved before the settings are read, the resources are
// registered before the icons are loaded, and the controls exist before FormCreate uses them.
TForm1::TForm1(const QString& configDir, QWidget* parent)
    : QMainWindow(parent), configDir_(ConfigDirFor(configDir))
{
    InitOrvelResources();
    CreateControls();
    FormCreate();
}

TForm1::~TForm1() = default;

QString TForm1::FileInfoListPath() const
{
    return QDir(configDir_).filePath(QString::fromLatin1(ORVEL_FILEINFO_LIST_NAME));
}

QString TForm1::IniFilePath() const
{
    return QDir(configDir_).filePath(QString::fromLatin1(ORVEL_INI_FILE_NAME));
}

void TForm1::CreateControls()
{
    setWindowTitle(QString::fromUtf8(ORVEL_TITLE));
    setWindowIcon(QIcon(QStringLiteral(":/icons/orvelview.svg")));
    QFont designFont(QStringLiteral("ＭＳ 明朝"));
    designFont.setPixelSize(16);
    // Children inherit this font, which is why the menu bar and the status bar are given the
    // application font explicitly.
    setFont(designFont);

    CreateMenus();
    // The window chrome keeps the desktop's own face; the design face is for the page.
    menuBar()->setFont(QApplication::font());

    // The cool bar: one fixed band holding the three picture buttons.
    CoolBar1 = new QToolBar(this);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    CoolBar1->setMovable(false);
    CoolBar1->setFloatable(false);
    CoolBar1->setFixedHeight(kCoolBarHeight);
    CoolBar1->setIconSize(QSize(kToolIconSize, kToolIconSize));
    CoolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Keeps the bar out of the window's built-in context menu, which would otherwise offer a
    // second way to hide it beside ShowToolbar.
    CoolBar1->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, CoolBar1);
    // Makes a button owned by the tool bar. The fixed 64 x 60 size leaves room around the 48 pixel
    // icon and fits the 64 pixel band.
    const auto makeToolButton = [this](const char* name, const char* icon, const char* tip) {
        auto* button = new QToolButton(CoolBar1);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(QIcon(QString::fromLatin1(icon)));
        button->setIconSize(QSize(kToolIconSize, kToolIconSize));
        button->setFixedSize(kToolButtonWidth, kToolButtonHeight);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setToolTip(QString::fromUtf8(tip));
        CoolBar1->addWidget(button);
        return button;
    };
    ToolButton1 = makeToolButton("ToolButton1", ":/icons/open_document.svg", "開く");
    ToolButton2 = makeToolButton("ToolButton2", ":/icons/font.svg", "フォント");
    ToolButton3 = makeToolButton("ToolButton3", ":/icons/writing_direction.svg", "縦書き・横書き");
    connect(ToolButton1, &QToolButton::clicked, this, &TForm1::Button1Click);
    connect(ToolButton2, &QToolButton::clicked, this, &TForm1::FontConfigClick);
    connect(ToolButton3, &QToolButton::clicked, this, &TForm1::Button3Click);

    // The page area with its scroll bars: ScrollBar1 at the right edge for
    // horizontal writing, ScrollBar2 along the bottom for vertical writing.
    auto* client = new QWidget(this);
    auto* grid = new QGridLayout(client);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    Panel1 = new QWidget(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);
    Panel1->setAutoFillBackground(true);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    PaintBox1 = new TPaintBox(*this, Panel1);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    panelLayout->addWidget(PaintBox1);

    ScrollBar1 = new QScrollBar(Qt::Vertical, client);
    ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
    ScrollBar1->setProperty("tag", 1);
    ScrollBar1->setProperty("largeChange", kLargeChange);
    // A provisional range; OpenSelectedFile replaces the maximum with the document's length.
    ScrollBar1->setRange(0, 100);
    ScrollBar1->setPageStep(10);

    ScrollBar2 = new QScrollBar(Qt::Horizontal, client);
    ScrollBar2->setObjectName(QStringLiteral("ScrollBar2"));
    ScrollBar2->setProperty("tag", 2);
    ScrollBar2->setProperty("largeChange", kLargeChange);
    // Vertical writing runs from right to left, so this bar counts in negative offsets: 0 at the
    // right end is the start of the text, and moving left goes further into it.
    ScrollBar2->setRange(-100, 0);
    ScrollBar2->setPageStep(0);
    ScrollBar2->setVisible(false);

    for (QScrollBar* bar : {ScrollBar1, ScrollBar2}) {
        // valueChanged fires for changes made by code as well as by the user. Each lambda captures
        // its own bar so one handler can serve both.
        connect(bar, &QScrollBar::valueChanged, this, [this, bar] { ScrollBar1Change(bar); });
        // Qt emits this after moving the slider position but before the value follows, so the
        // handler can still adjust the step.
        connect(bar, &QScrollBar::actionTriggered, this,
                [this, bar](int action) { OnScrollBarAction(bar, action); });
        // Keys reach the bar's requests through the window (see eventFilter).
        bar->installEventFilter(this);
    }

    grid->addWidget(Panel1, 0, 0);
    grid->addWidget(ScrollBar1, 0, 1);
    grid->addWidget(ScrollBar2, 1, 0, 1, 2);
    // The page takes all the room the visible bar leaves.
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(0, 1);
    setCentralWidget(client);

    QStatusBar* bar = statusBar();
    bar->setFont(QApplication::font());
    for (std::size_t i = 0; i < StatusPanels.size(); ++i) {
        auto* label = new QLabel(QString::fromUtf8(kStatusPanels[i].text), bar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFixedWidth(kStatusPanels[i].width);
        bar->addWidget(label);
        StatusPanels[i] = label;
    }

    // Created once as a child of the window and reused for each opening, with the start folder set
    // anew by Button1Click.
    OpenTextFileDialog1 = new QFileDialog(this);
    OpenTextFileDialog1->setObjectName(QStringLiteral("OpenTextFileDialog1"));
    OpenTextFileDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenTextFileDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenTextFileDialog1->setOption(QFileDialog::HideNameFilterDetails, true);
    OpenTextFileDialog1->setSizeGripEnabled(true);
    // Names on this platform are case-sensitive, so the pattern spells out
    // every case of .TXT.
    OpenTextFileDialog1->setNameFilters({QStringLiteral("テキストファイル (*.[tT][xX][tT])"),
                                         QStringLiteral("すべてのファイル (*)")});

    // The menu bar has not been laid out yet, so its size hint stands in for its height. With a
    // hint of 24 the window becomes 662 x 555.
    const int menuHeight = menuBar()->sizeHint().height();
    resize(kDesignClientWidth, kDesignClientHeight + menuHeight);
}

void TForm1::CreateMenus()
{
    QMenuBar* bar = menuBar();
    // The object name is the control's identifier, in Latin-1; the caption is the text on display,
    // in UTF-8. The menu owns the action.
    const auto item = [this](QMenu* menu, const char* name, const char* caption) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };

    FileMenu = bar->addMenu(QStringLiteral("ファイル"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    FileOpen = item(FileMenu, "FileOpen", "開く");
    FileMenu->addSeparator();
    Recentfile = FileMenu->addMenu(QStringLiteral("最近開いたファイル"));
    Recentfile->setObjectName(QStringLiteral("Recentfile"));
    FileMenu->addSeparator();
    ExitProg = item(FileMenu, "ExitProg", "終了");
    // aboutToShow is emitted just before the menu opens, so the handler can still bring its items
    // up to date.
    connect(FileMenu, &QMenu::aboutToShow, this, &TForm1::FileMenuClick);
    connect(FileOpen, &QAction::triggered, this, &TForm1::Button1Click);
    connect(ExitProg, &QAction::triggered, this, &TForm1::ExitProgClick);

    N4 = bar->addMenu(QStringLiteral("表示"));
    N4->setObjectName(QStringLiteral("N4"));
    ShowToolbar = item(N4, "ShowToolbar", "ツールバーを表示");
    ShowToolbar->setCheckable(true);
    ShowToolbar->setChecked(true);
    N4->addSeparator();
    Zoomin = item(N4, "Zoomin", "拡大");
    Zoomout = item(N4, "Zoomout", "縮小");
    N4->addSeparator();
    VertWriteMenu = item(N4, "VertWriteMenu", "縦書き");
    HorzWriteMenu = item(N4, "HorzWriteMenu", "横書き");
    VertWriteMenu->setProperty("tag", 0);
    HorzWriteMenu->setProperty("tag", 1);
    // The exclusive group unchecks one direction when the other is checked, so the two entries
    // cannot disagree.
    WritingGroup = new QActionGroup(this);
    WritingGroup->setExclusive(true);
    for (QAction* a : {VertWriteMenu, HorzWriteMenu}) {
        a->setCheckable(true);
        WritingGroup->addAction(a);
        // triggered reports a user's choice and is not emitted by setChecked. The initial check
        // below therefore does not run the handler, which matters as the scroll bars do not exist
        // yet at this point.
        connect(a, &QAction::triggered, this, [this, a] { VertWriteMenuClick(a); });
    }
    HorzWriteMenu->setChecked(true);
    connect(N4, &QMenu::aboutToShow, this, &TForm1::N4Click);
    connect(ShowToolbar, &QAction::triggered, this, &TForm1::ShowToolbarClick);
    connect(Zoomin, &QAction::triggered, this, &TForm1::ZoominClick);
    connect(Zoomout, &QAction::triggered, this, &TForm1::ZoomoutClick);

    ConfigMenu = bar->addMenu(QStringLiteral("設定"));
    ConfigMenu->setObjectName(QStringLiteral("ConfigMenu"));
    N11 = item(ConfigMenu, "N11", "一般");
    FontConfig = item(ConfigMenu, "FontConfig", "フォント");
    ProhConf = item(ConfigMenu, "ProhConf", "禁則・ワードラップ");
    N10 = item(ConfigMenu, "N10", "配色");
    connect(N11, &QAction::triggered, this, &TForm1::N11Click);
    connect(FontConfig, &QAction::triggered, this, &TForm1::FontConfigClick);
    connect(ProhConf, &QAction::triggered, this, &TForm1::ProhConfClick);
    connect(N10, &QAction::triggered, this, &TForm1::N10Click);

    HelpMenu = bar->addMenu(QStringLiteral("ヘルプ"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    N3 = item(HelpMenu, "N3", "バージョン情報");
    connect(N3, &QAction::triggered, this, &TForm1::N3Click);

    // The zoom commands; the menu items and the pinch gesture execute them.
    acFontZoomin = new QAction(QStringLiteral("FontZoomIn"), this);
    acFontZoomin->setObjectName(QStringLiteral("acFontZoomin"));
    acFontZoomout = new QAction(QStringLiteral("acFontZoomout"), this);
    acFontZoomout->setObjectName(QStringLiteral("acFontZoomout"));
    connect(acFontZoomin, &QAction::triggered, this, &TForm1::acFontZoominExecute);
    connect(acFontZoomout, &QAction::triggered, this, &TForm1::acFontZoomoutExecute);
}

void TForm1::FormCreate()
{
    // Order matters: the settings need the fonts, and the first page bitmap
    // needs the settings' fonts and pen.
    OrvelList.reset();
    prev_scroll_y = -1; // no drag
    FileHist.clear();
    // The display fonts and the measuring surface were made with the font
    // set; a font change reaches the document's layouts through this hook.
    Fonts.OnRebuildVramReq = [this] { Engine.RebuildVramReq(OrvelList ? &*OrvelList : nullptr); };
    isvertwrite = false;
    // Must be clear before the Panel1Resize call below, which returns without building a bitmap
    // while it is set.
    disable_chgevent = false;
    // The engine keeps its own copy of the direction, which has to agree with the window's.
    Engine.isvertwrite = isvertwrite;
    LoadIniFile();
    // The shared empty cell and line index are the layout engine's own.
    // The kinsoku table always starts as the default, whatever the settings hold.
    CharClasses.WDRPTBL2 = WDRPTBL_DEFAULT;
    Panel1Resize();
    setAcceptDrops(true);
    // The wheel scrolls the page wherever the pointer is in the window.
    qApp->installEventFilter(this);
    Gestures.Attach(PaintBox1);
    connect(&Gestures, &TGestureRecognizer::GestureEvent, this,
            [this](const TGestureEventInfo& info) { PaintBox1Gesture(info); });
}

void TForm1::FormClose()
{
    // Set first, so that a dropped file still waiting in the event queue is not opened after the
    // window has closed.
    closed_ = true;
    // Has to come before FreeAllinfo, because the record is skipped once OrvelList is empty. For
    // the same reason a second call of FormClose writes no record.
    AddFileInfo(FileInfoListPath(), CurrentOrvelInfo);
    SaveIniFile();
    FreeAllinfo();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void TForm1::FreeAllinfo()
{
    // Position holds a pointer to the document inside OrvelList, so the two are always cleared
    // together.
    OrvelList.reset();
    Position.SetDocument(nullptr);
}

bool TForm1::CheckFileInfo(const QString& fname, std::uint32_t crc32, TFileInfo& info)
{
    // The leading :: is needed: inside the class the plain name finds this member, which hides the
    // free function.
    return ::CheckFileInfo(LocalPath(fname), crc32, info, is_defaultvert);
}

void TForm1::AddFileInfo(const QString& fname, const TFileInfo& info)
{
    // Without a document CurrentOrvelInfo describes nothing that is open, so there is no position
    // to store.
    if (!OrvelList)
        return;
    std::string error;
    if (!::AddFileInfo(LocalPath(fname), info, &error)) {
        // The previous list stays as it was; the reader carries on.
        ShowMessageBox(QMessageBox::Warning,
                       QStringLiteral("読了位置の記録を保存できませんでした。\n%1\n%2")
                           .arg(QDir::toNativeSeparators(fname), QString::fromStdString(error)));
    }
}

QString TForm1::ConvInfo2String(const TFileInfo& info) const
{
    return QString::fromStdString(::ConvInfo2String(info));
}

void TForm1::ShowMessageBox(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QString::fromUtf8(ORVEL_TITLE), text, QMessageBox::Ok, this);
    // Blocks until the user answers, but runs an event loop meanwhile, so queued calls and paints
    // can still reach the window.
    box.exec();
}

void TForm1::SyncPaintArea()
{
    // Hands the box's current size to the layout engine; needed before each layout, or lines would
    // be broken for the previous size.
    Engine.SetPaintArea(PaintBox1->width(), PaintBox1->height());
}

void TForm1::RefreshFontPitch()
{
    // The engine's direction is brought up to date first, so that it matches the one the font
    // pitch is computed for.
    Engine.isvertwrite = isvertwrite;
    Fonts.RefreshFontPitch(isvertwrite);
}

void TForm1::SetDisableChgevent(bool disabled)
{
    disable_chgevent = disabled;
}

void TForm1::SetScrollPositions(std::int32_t dispstartchar)
{
    // One offset drives both bars, the second with its sign turned: offset 40 gives 40 and -40.
    // setValue clamps to the bar's range, so the range must already fit the document.
    ScrollBar1->setValue(dispstartchar);
    ScrollBar2->setValue(-dispstartchar);
    // A bar already at the page start raises no change event; the panels
    // follow every page drawn all the same.
    UpdateStatusPanels();
}

void TForm1::SetReadingRecord(std::int32_t readpos, bool isvertmode)
{
    // Changes the record in memory; it reaches the list file when another document is opened or
    // the window closes.
    CurrentOrvelInfo.readpos = readpos;
    CurrentOrvelInfo.is_vertmode = isvertmode;
}

void TForm1::ShowScrollBarOfDirection()
{
    QScrollBar* used = isvertwrite ? ScrollBar2 : ScrollBar1;
    QScrollBar* unused = isvertwrite ? ScrollBar1 : ScrollBar2;
    // Shown and enabled before setFocus, since a disabled widget cannot take the focus. With the
    // focus there, key presses go to the bar of the current direction.
    used->setVisible(true);
    used->setEnabled(true);
    unused->setVisible(false);
    unused->setEnabled(false);
    used->setFocus();
}

void TForm1::AddToFileHist(const QString& fname)
{
    // Stays -1 when the name is new. The comparison ignores case, so a path that differs only in
    // case replaces the older spelling.
    qsizetype found = -1;
    for (qsizetype i = 0; i < FileHist.size() && found < 0; ++i) {
        if (FileHist[i].compare(fname, Qt::CaseInsensitive) == 0)
            found = i;
    }
    if (found >= 0)
        FileHist.removeAt(found);
    else if (FileHist.size() >= kRecentFilesMax)
        FileHist.removeAt(kRecentFilesMax - 1);
    // The newest name goes to the front. With five entries, a new name first pushes out index 4,
    // while a known one gives up its old place; either way the list ends at five.
    FileHist.insert(0, fname);
}

bool TForm1::OpenSelectedFile(const QString& fname)
{
    const QString listPath = FileInfoListPath();
    // The old document's position is stored while its record is still in place; CheckFileInfo
    // below fills CurrentOrvelInfo for the new file.
    if (OrvelList)
        AddFileInfo(listPath, CurrentOrvelInfo);
    FreeAllinfo();
    // The old document is gone from here on, so a failed load leaves the window empty and does not
    // return to it.
    OrvelList.emplace();
    Position.SetDocument(&*OrvelList);
    SyncPaintArea();
    // Gives the renderer a fresh bitmap of the current size before loading starts.
    Renderer.RebuildBitmap(PaintBox1->width(), PaintBox1->height());

    std::unique_ptr<TFileStream> stream;
    try {
        std::string error;
        stream = TFileStream::Open(LocalPath(fname), &error);
        // A failed open is turned into an exception so that it shares the clean-up below with
        // errors met while reading.
        if (!stream)
            throw TReadError(error);
        LineReader.InitReadStream(*stream);
        std::uint32_t crc = 0;
        // The name enters the checksum before the loading loop runs. toStdString gives UTF-8 here,
        // unlike the file system encoding used to open the file.
        FileNameCrc(crc, fname.toStdString());
        FileAllChars = RunLoadingLoop(LineReader, *stream, crc, CharClasses, *OrvelList);

        const QString name = QFileInfo(fname).fileName();
        CheckFileInfo(listPath, crc, CurrentOrvelInfo);
        // Taken from the record before the font pitch and the scroll bar are chosen, as both
        // depend on it.
        isvertwrite = CurrentOrvelInfo.is_vertmode;

        // Swapping the bars can resize the page area, and Panel1Resize must not lay out the page
        // while direction, pitch and ranges are only partly updated.
        disable_chgevent = true;
        RefreshFontPitch();
        ShowScrollBarOfDirection();
        // A document of fewer offsets than the page size still gets its exact
        // range: the bars allow a maximum below their page step.
        ScrollBar1->setMaximum(FileAllChars);
        // The mirrored range: a FileAllChars of 12000 gives 0 to 12000 on ScrollBar1 and -12000 to
        // 0 here.
        ScrollBar2->setMinimum(-FileAllChars);
        disable_chgevent = false;

        StatusPanels[0]->setText(QStringLiteral("ファイル名: %1").arg(name));
        AddToFileHist(fname);
        // The area is read again because the other scroll bar may now be showing, which changes
        // the room left for the page.
        SyncPaintArea();
        Renderer.RebuildBitmap(PaintBox1->width(), PaintBox1->height());
        // Starts the page at the recorded reading position, so a known document reopens where it
        // was left.
        Renderer.Redrawbitmap(false, -1, -1, CurrentOrvelInfo.readpos);
        // repaint draws at once, where update would wait for the event loop.
        PaintBox1->repaint();
    } catch (const std::exception&) {
        ShowMessageBox(QMessageBox::Critical, QStringLiteral("ファイルのオープンに失敗しました"));
        stream.reset();
        FreeAllinfo();
        StatusPanels[0]->setText(QStringLiteral("ファイル名"));
        // The exception may have come while the flag was set; left on, it would stop later resizes
        // from laying out the page.
        disable_chgevent = false;
        return false;
    }
    stream.reset();
    return true;
}

void TForm1::Button1Click()
{
    OpenTextFileDialog1->setDirectory(CurrentFolder);
    if (OpenTextFileDialog1->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = OpenTextFileDialog1->selectedFiles();
    // The dialog is limited to one existing file, so the first entry is the whole choice.
    if (!chosen.isEmpty())
        OpenSelectedFile(chosen.first());
}

void TForm1::ExitProgClick()
{
    // Goes through closeEvent, so leaving by the menu stores the position and settings just as
    // closing the window does.
    close();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    // acceptDrops is off from the moment a drop is taken until its file has been handled, so the
    // drag is refused during that time.
    if (acceptDrops() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event)
{
    if (acceptDrops() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    // A drop that arrives while the last one is still being handled is refused.
    if (!acceptDrops() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    WMDropFiles(event->mimeData()->urls());
}

void TForm1::WMDropFiles(const QList<QUrl>& urls)
{
    // Switched on again on each way out: by the queued call once the file has been tried, or at
    // the end when no entry qualifies.
    setAcceptDrops(false);
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        // Paths of any length are taken: this platform sets no 255-unit limit.
        const QString path = url.toLocalFile();
        // The extension comes back in capitals, so .txt and .Txt match too.
        if (DropExtension(path) != QLatin1String(".TXT"))
            continue;
        // Open once the drop is released, so its source is not held while the
        // document loads or the error box is up.
        QMetaObject::invokeMethod(
            this,
            [this, path] {
                // The window may have been closed between the drop and this call.
                if (!closed_)
                    OpenSelectedFile(path);
                setAcceptDrops(true);
            },
            Qt::QueuedConnection);
        // The first match ends the search: dropping a.pdf, b.txt and c.txt opens b.txt alone.
        return;
    }
    setAcceptDrops(true);
}

void TForm1::PaintBox1Resize()
{
    // The size is taken even while the renderer holds the bars, so the next
    // layout is made for the area as it is.
    SyncPaintArea();
    // Does nothing more while disable_chgevent is set; otherwise the page is laid out anew for the
    // size just taken.
    Panel1Resize();
}

void TForm1::PaintBox1Paint()
{
    QPainter painter(PaintBox1);
    const QImage& page = Renderer.LocalBitmap;
    painter.drawImage(0, 0, page);
    // Only while a resize is held back can the box outgrow the page; the
    // panel is white there.
    const QRegion rest = QRegion(PaintBox1->rect()) - QRegion(page.rect());
    // The region is the part of the box outside the page: a box 700 wide over a page 662 wide
    // leaves a strip of 38 pixels. When the page covers the box it is empty and the loop does not
    // run.
    for (const QRect& r : rest)
        painter.fillRect(r, Qt::white);
}

void TForm1::Panel1Resize()
{
    // The old bitmap stays in place meanwhile, and PaintBox1Paint fills whatever it does not
    // cover.
    if (disable_chgevent)
        return;
    SyncPaintArea();
    Renderer.RebuildBitmap(PaintBox1->width(), PaintBox1->height());
    // Laying out again from the current start offset keeps the reader's place at the top of the
    // page, however many characters now fit.
    Renderer.Redrawbitmap(false, -1, -1, Position.dispstartchar);
}
