#include "shell/reader_window.h"

#include "platform/archive_reader.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "dialogs/search_bar.h"
#include "shell/status_panels.h"
#include "storage/config_dir.h"

// A resource file compiled into a static library needs an explicit start.
static void InitOrvelResources()
{
    Q_INIT_RESOURCE(orvelview);
}

// Qt's own dialogs keep their state (last folder, custom colours) in a
// "QtProject" settings file in the user's configuration. The reader keeps
// its state in its own files only: theirs goes to a private folder that is
// removed when the program ends.
static void KeepQtDialogStateTemporary()
{
    static QTemporaryDir folder;
    static const bool done = [] {
        if (!folder.isValid())
            return false;
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, folder.path());
        return true;
    }();
    (void)done;
}

// Opening documents, for following the reader from outside:
// QT_LOGGING_RULES="orvel.documents.debug=true".
Q_LOGGING_CATEGORY(lcDocuments, "orvel.documents")

namespace {

constexpr int kDesignClientWidth = 662;
constexpr int kDesignClientHeight = 531;
constexpr int kToolBarHeight = 64;
constexpr int kToolButtonWidth = 64;
constexpr int kToolButtonHeight = 60;
constexpr int kToolIconSize = 48;
// Initial texts of the status panels.
constexpr std::array<const char*, 7> kStatusPanels{
    "ファイル名", "表示位置", "表示行", "全行数", "", "", "" /* the encoding */,
};
// The panels by how much a reader needs them, when the bar cannot show all:
// the page, the heading, the line, the encoding, the line count, the
// position; the file name (0) is always shown, elided to the room left.
constexpr std::array<int, 7> kStatusKeepOrder{4, 5, 2, 6, 3, 1, 0};

QString ConfigDirFor(const QString& configDir)
{
    if (!configDir.isEmpty())
        return configDir;
    return QFile::decodeName(
        ResolveConfigDir(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString())
            .c_str());
}

// Extension of the last path component from its last dot, ASCII letters
// upper-cased; empty when the name has no dot.
QString DropExtension(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    QString ext = name.mid(dot);
    for (QChar& c : ext) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return ext;
}

std::string LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

PageView::PageView(ReaderWindow& window, QWidget* parent) : QWidget(parent), window_(window)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PageView::paintEvent(QPaintEvent*)
{
    window_.paintPage();
}

void PageView::resizeEvent(QResizeEvent*)
{
    window_.pageViewResized();
}

void PageView::mousePressEvent(QMouseEvent* event)
{
    window_.pagePressed(event->button(), qRound(event->position().x()),
                        qRound(event->position().y()));
}

void PageView::mouseMoveEvent(QMouseEvent* event)
{
    window_.pageDragged(event->buttons(), qRound(event->position().x()),
                        qRound(event->position().y()));
}

void PageView::mouseReleaseEvent(QMouseEvent* event)
{
    window_.pageReleased(event->button(), qRound(event->position().x()),
                         qRound(event->position().y()));
}

void PageView::contextMenuEvent(QContextMenuEvent* event)
{
    window_.showPageMenu(event->globalPos());
}

ReaderWindow::ReaderWindow(const QString& configDir, QWidget* parent)
    : QMainWindow(parent), configDir_(ConfigDirFor(configDir))
{
    InitOrvelResources();
    KeepQtDialogStateTemporary();
    setWindowTitle(QString::fromUtf8(ORVEL_TITLE));
    setWindowIcon(QIcon(QStringLiteral(":/icons/orvelview.svg")));
    QFont designFont(QStringLiteral("ＭＳ 明朝"));
    designFont.setPixelSize(16);
    setFont(designFont);

    createMenus();
    // The window chrome keeps the desktop's own face; the design face is for the page.
    menuBar()->setFont(QApplication::font());
    createToolBar();
    createPageArea();
    createStatusBar();
    createSearchBar();
    paginationTimer = new QTimer(this);
    paginationTimer->setInterval(0);
    connect(paginationTimer, &QTimer::timeout, this, &ReaderWindow::paginateSome);
    resize(kDesignClientWidth, kDesignClientHeight + menuBar()->sizeHint().height());

    // The settings need the fonts, and the first page bitmap the settings'
    // fonts and pen.
    session_.SetListener(this);
    // Work done on workers (the rest of a large document, search counts)
    // reports back through the window's event queue.
    session_.Results().SetPost([this](std::function<void()> done) {
        QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
    });
    session_.SetRecordList(LocalPath(readingPositionsPath()));
    session_.SetBookmarkList(LocalPath(bookmarksPath()));
    // Saves killed half-way (a crash, a power cut) leave temporary files.
    RemoveStaleSaveFiles(LocalPath(configDir_));
    loadSettings();
    pageViewResized();
    setAcceptDrops(true);
    // Keys and the wheel move the page wherever they arrive in the window.
    qApp->installEventFilter(this);
    touch_.Attach(pageView);
    connect(&touch_, &TGestureRecognizer::GestureEvent, this,
            [this](const TGestureEventInfo& event) { gestureArrived(event); });
}

ReaderWindow::~ReaderWindow()
{
    // No worker reports to the window from here on.
    session_.Results().Close();
    stopSearch();
    session_.SetListener(nullptr);
}

QString ReaderWindow::readingPositionsPath() const
{
    return QDir(configDir_).filePath(QString::fromLatin1(ORVEL_FILEINFO_LIST_NAME));
}

QString ReaderWindow::settingsPath() const
{
    return QDir(configDir_).filePath(QString::fromLatin1(ORVEL_INI_FILE_NAME));
}

QString ReaderWindow::bookmarksPath() const
{
    return QDir(configDir_).filePath(QString::fromLatin1(ORVEL_BOOKMARKS_FILE_NAME));
}

bool ReaderWindow::reopenLastDocument()
{
    const std::vector<std::u16string>& entries = session_.RecentFiles().Entries();
    if (!session_.reopenLast || entries.empty() || session_.HasDocument())
        return false;
    const QString path = QString::fromStdU16String(entries.front());
    // A document since moved or deleted is quietly left alone.
    if (!QFileInfo(path).isFile())
        return false;
    return openDocument(path);
}

// One fixed band holding the three picture buttons.
void ReaderWindow::createToolBar()
{
    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setFixedHeight(kToolBarHeight);
    toolBar->setIconSize(QSize(kToolIconSize, kToolIconSize));
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, toolBar);
    const auto makeButton = [this](const char* name, const char* icon, const char* tip) {
        auto* button = new QToolButton(toolBar);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(QIcon(QString::fromLatin1(icon)));
        button->setIconSize(QSize(kToolIconSize, kToolIconSize));
        button->setFixedSize(kToolButtonWidth, kToolButtonHeight);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setToolTip(QString::fromUtf8(tip));
        toolBar->addWidget(button);
        return button;
    };
    openButton = makeButton("openButton", ":/icons/open_document.svg", "開く");
    fontButton = makeButton("fontButton", ":/icons/font.svg", "フォント");
    directionButton =
        makeButton("directionButton", ":/icons/writing_direction.svg", "縦書き・横書き");
    connect(openButton, &QToolButton::clicked, this, &ReaderWindow::openDocumentFromDialog);
    connect(fontButton, &QToolButton::clicked, this, &ReaderWindow::showFontSettings);
    connect(directionButton, &QToolButton::clicked, this, &ReaderWindow::toggleWritingDirection);
}

// The page with its scroll bars: the vertical one at the right edge for
// horizontal writing, the horizontal one along the bottom for vertical writing.
void ReaderWindow::createPageArea()
{
    auto* client = new QWidget(this);
    auto* grid = new QGridLayout(client);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    pagePanel = new QWidget(client);
    pagePanel->setObjectName(QStringLiteral("pagePanel"));
    QPalette white = pagePanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    pagePanel->setPalette(white);
    pagePanel->setAutoFillBackground(true);
    auto* panelLayout = new QVBoxLayout(pagePanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    pageView = new PageView(*this, pagePanel);
    pageView->setObjectName(QStringLiteral("pageView"));
    panelLayout->addWidget(pageView);

    verticalScrollBar = new QScrollBar(Qt::Vertical, client);
    verticalScrollBar->setObjectName(QStringLiteral("verticalScrollBar"));
    verticalScrollBar->setRange(0, 100);
    verticalScrollBar->setPageStep(10);
    horizontalScrollBar = new QScrollBar(Qt::Horizontal, client);
    horizontalScrollBar->setObjectName(QStringLiteral("horizontalScrollBar"));
    horizontalScrollBar->setRange(-100, 0);
    horizontalScrollBar->setPageStep(0);
    horizontalScrollBar->setVisible(false);
    for (QScrollBar* bar : {verticalScrollBar, horizontalScrollBar}) {
        connect(bar, &QScrollBar::valueChanged, this, [this, bar] { scrollBarValueChanged(bar); });
        connect(bar, &QScrollBar::actionTriggered, this,
                [this, bar](int action) { scrollBarAction(bar, action); });
    }

    grid->addWidget(pagePanel, 0, 0);
    grid->addWidget(verticalScrollBar, 0, 1);
    grid->addWidget(horizontalScrollBar, 1, 0, 1, 2);
    // The page takes all the room the visible bar leaves.
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(0, 1);
    setCentralWidget(client);
}

void ReaderWindow::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setFont(QApplication::font());
    // The panels in a row of their own, so that their widths are exactly
    // what they are given.
    statusRow = new QWidget(bar);
    statusRow->setObjectName(QStringLiteral("statusRow"));
    auto* row = new QHBoxLayout(statusRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (std::size_t i = 0; i < statusPanels.size(); ++i) {
        auto* label = new StatusPanel(QString::fromUtf8(kStatusPanels[i]), statusRow);
        label->setObjectName(QStringLiteral("statusPanel%1").arg(i));
        row->addWidget(label);
        statusPanels[i] = label;
    }
    row->addStretch(1);
    bar->addWidget(statusRow, 1);
    statusPanels[4]->setCursor(Qt::PointingHandCursor);
    statusPanels[4]->setToolTip(QStringLiteral("クリックして指定位置へ移動 (Ctrl+G)"));
}

void ReaderWindow::createOpenDialog()
{
    openDialog = new QFileDialog(this);
    openDialog->setObjectName(QStringLiteral("openDialog"));
    openDialog->setAcceptMode(QFileDialog::AcceptOpen);
    openDialog->setFileMode(QFileDialog::ExistingFile);
    openDialog->setOption(QFileDialog::HideNameFilterDetails, true);
    openDialog->setSizeGripEnabled(true);
    // Names on this platform are case-sensitive, so the patterns spell out
    // every case of .TXT and of the archives' extensions.
    openDialog->setNameFilters(
        {QStringLiteral("テキストファイル・書庫 (*.[tT][xX][tT] *.[zZ][iI][pP] *.7[zZ] "
                        "*.[lL][zZ][hH] *.[tT][aA][rR].[gG][zZ] *.[tT][gG][zZ])"),
         QStringLiteral("テキストファイル (*.[tT][xX][tT])"),
         QStringLiteral("書庫 (*.[zZ][iI][pP] *.7[zZ] *.[lL][zZ][hH] *.[tT][aA][rR].[gG][zZ] "
                        "*.[tT][gG][zZ])"),
         QStringLiteral("すべてのファイル (*)")});
}

void ReaderWindow::createMenus()
{
    QMenuBar* bar = menuBar();
    const auto item = [](QMenu* menu, const char* name, const char* caption) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    const auto menu = [bar](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    fileMenu = menu("fileMenu", "ファイル");
    openAction = item(fileMenu, "openAction", "開く");
    fileMenu->addSeparator();
    recentFilesMenu = fileMenu->addMenu(QStringLiteral("最近開いたファイル"));
    recentFilesMenu->setObjectName(QStringLiteral("recentFilesMenu"));
    fileMenu->addSeparator();
    exitAction = item(fileMenu, "exitAction", "終了");
    connect(fileMenu, &QMenu::aboutToShow, this, &ReaderWindow::refreshRecentFilesMenu);
    connect(openAction, &QAction::triggered, this, &ReaderWindow::openDocumentFromDialog);
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    viewMenu = menu("viewMenu", "表示");
    showToolBarAction = item(viewMenu, "showToolBarAction", "ツールバーを表示");
    showToolBarAction->setCheckable(true);
    showToolBarAction->setChecked(true);
    viewMenu->addSeparator();
    fullScreenAction = item(viewMenu, "fullScreenAction", "全画面表示");
    fullScreenAction->setCheckable(true);
    viewMenu->addSeparator();
    zoomInAction = item(viewMenu, "zoomInAction", "拡大");
    zoomOutAction = item(viewMenu, "zoomOutAction", "縮小");
    zoomResetAction = item(viewMenu, "zoomResetAction", "標準の大きさ");
    viewMenu->addSeparator();
    verticalWritingAction = item(viewMenu, "verticalWritingAction", "縦書き");
    horizontalWritingAction = item(viewMenu, "horizontalWritingAction", "横書き");
    writingDirectionGroup = new QActionGroup(this);
    writingDirectionGroup->setExclusive(true);
    for (QAction* a : {verticalWritingAction, horizontalWritingAction}) {
        a->setCheckable(true);
        writingDirectionGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { chooseWritingDirection(a); });
    }
    horizontalWritingAction->setChecked(true);
    viewMenu->addSeparator();
    encodingMenu = viewMenu->addMenu(QStringLiteral("文字コード"));
    encodingMenu->setObjectName(QStringLiteral("encodingMenu"));
    auto* encodingGroup = new QActionGroup(this);
    encodingGroup->setExclusive(true);
    const struct {
        const char* caption;
        TTextEncoding encoding;
    } encodings[] = {
        {"自動判別", TTextEncoding::Auto},
        {"Shift_JIS", TTextEncoding::Cp932},
        {"UTF-8", TTextEncoding::Utf8},
        {"UTF-16", TTextEncoding::Utf16LE}, // a byte-order mark says which way round
    };
    for (const auto& e : encodings) {
        QAction* a = encodingMenu->addAction(QString::fromUtf8(e.caption));
        a->setCheckable(true);
        a->setData(static_cast<int>(e.encoding));
        encodingGroup->addAction(a);
        const TTextEncoding encoding = e.encoding;
        connect(a, &QAction::triggered, this, [this, encoding] { chooseEncoding(encoding); });
    }
    connect(encodingMenu, &QMenu::aboutToShow, this, &ReaderWindow::syncEncodingMenu);
    connect(viewMenu, &QMenu::aboutToShow, this, &ReaderWindow::syncWritingDirectionMenu);
    connect(showToolBarAction, &QAction::triggered, this, &ReaderWindow::toggleToolBar);
    connect(zoomInAction, &QAction::triggered, this, &ReaderWindow::zoomIn);
    connect(zoomOutAction, &QAction::triggered, this, &ReaderWindow::zoomOut);

    contentsMenu = menu("contentsMenu", "目次");
    connect(contentsMenu, &QMenu::aboutToShow, this, &ReaderWindow::refreshContentsMenu);

    goMenu = menu("goMenu", "移動");
    nextPageAction = item(goMenu, "nextPageAction", "次のページ");
    previousPageAction = item(goMenu, "previousPageAction", "前のページ");
    goMenu->addSeparator();
    goToAction = item(goMenu, "goToAction", "指定位置へ移動...");
    contentsAction = item(goMenu, "contentsAction", "目次を開く");
    goMenu->addSeparator();
    findAction = item(goMenu, "findAction", "検索...");
    findNextAction = item(goMenu, "findNextAction", "次を検索");
    findPreviousAction = item(goMenu, "findPreviousAction", "前を検索");
    goMenu->addSeparator();
    addBookmarkAction = item(goMenu, "addBookmarkAction", "しおりを挟む");
    bookmarksAction = item(goMenu, "bookmarksAction", "しおり一覧...");

    settingsMenu = menu("settingsMenu", "設定");
    generalSettingsAction = item(settingsMenu, "generalSettingsAction", "一般");
    fontSettingsAction = item(settingsMenu, "fontSettingsAction", "フォント");
    lineBreakingSettingsAction =
        item(settingsMenu, "lineBreakingSettingsAction", "禁則・ワードラップ");
    colourSettingsAction = item(settingsMenu, "colourSettingsAction", "配色");
    connect(generalSettingsAction, &QAction::triggered, this, &ReaderWindow::showGeneralSettings);
    connect(fontSettingsAction, &QAction::triggered, this, &ReaderWindow::showFontSettings);
    connect(lineBreakingSettingsAction, &QAction::triggered, this,
            &ReaderWindow::showLineBreakingSettings);
    connect(colourSettingsAction, &QAction::triggered, this, &ReaderWindow::showColourSettings);

    helpMenu = menu("helpMenu", "ヘルプ");
    aboutAction = item(helpMenu, "aboutAction", "バージョン情報");
    connect(aboutAction, &QAction::triggered, this, &ReaderWindow::showAbout);
    createReadingActions();
}

void ReaderWindow::finishSession()
{
    if (closed_)
        return;
    closed_ = true;
    session_.StoreRecord();
    saveSettings();
    session_.CloseDocument();
}

void ReaderWindow::closeEvent(QCloseEvent* event)
{
    finishSession();
    event->accept();
}

void ReaderWindow::showMessageBox(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QString::fromUtf8(ORVEL_TITLE), text, QMessageBox::Ok, this);
    // Over the window, whatever the window manager would do with a box of a
    // window that has not been placed yet.
    box.adjustSize();
    const QRect over = isVisible() ? frameGeometry() : geometry();
    box.move(over.center() - QPoint(box.width() / 2, box.height() / 2));
    box.exec();
}

QString OpenFailureText(const QString& path, const std::string& error)
{
    // What the loaders say, as the reader says it.
    static const struct {
        const char* said;
        const char16_t* reason;
    } kReasons[] = {
        {"No such file or directory", u"ファイルがありません"},
        {"Is a directory", u"フォルダです"},
        {"Permission denied", u"読み取りが許可されていません"},
        {"not a regular file", u"通常のファイルではありません"},
        {"too large to load", u"大きすぎて読み込めません"},
        {"not enough memory", u"メモリが足りません"},
        {"holds no text", u"書庫にテキストがありません"},
        {"encrypted", u"書庫のテキストが暗号化されています"},
        {"1000:1", u"書庫のテキストの圧縮率が大きすぎます"},
        {"too many entries", u"書庫の項目が多すぎます"},
        {"archive cannot be opened", u"書庫を開けません"},
        {"too large", u"書庫のテキストが大きすぎます"},
        {"damaged", u"書庫が壊れています"},
    };
    QString reason = QString::fromStdString(error);
    for (const auto& r : kReasons)
        if (error.find(r.said) != std::string::npos) {
            reason = QString::fromUtf16(r.reason);
            break;
        }
    if (reason.isEmpty())
        reason = QStringLiteral("読み込めません");
    return QStringLiteral("ファイルのオープンに失敗しました\n") + QDir::toNativeSeparators(path) +
           QStringLiteral(": ") + reason;
}

bool ReaderWindow::openDocument(const QString& path)
{
    const TReadingSession::OpenResult result =
        session_.Open(LocalPath(path), path.toStdU16String());
    if (!result.ok) {
        qCDebug(lcDocuments) << "cannot open" << path << result.error.c_str();
        showMessageBox(QMessageBox::Critical, OpenFailureText(path, result.error));
        return false;
    }
    qCDebug(lcDocuments) << "opened" << path;
    return true;
}

void ReaderWindow::openDocumentFromDialog()
{
    // Made when first asked for: a file dialog takes long to build, and the
    // first page should not wait for it.
    if (!openDialog)
        createOpenDialog();
    openDialog->setDirectory(documentFolder_);
    if (openDialog->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = openDialog->selectedFiles();
    if (!chosen.isEmpty())
        openDocument(chosen.first());
}

void ReaderWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptDrops() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ReaderWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (acceptDrops() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ReaderWindow::dropEvent(QDropEvent* event)
{
    // A drop that arrives while the last one is still being handled is refused.
    if (!acceptDrops() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    openDroppedFiles(event->mimeData()->urls());
}

void ReaderWindow::openDroppedFiles(const QList<QUrl>& urls)
{
    setAcceptDrops(false);
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        // Paths of any length are taken: this platform sets no 255-unit limit.
        const QString path = url.toLocalFile();
        if (DropExtension(path) != QLatin1String(".TXT"))
            continue;
        // Open once the drop is released, so its source is not held while the
        // document loads or the error box is up.
        QMetaObject::invokeMethod(
            this,
            [this, path] {
                if (!closed_)
                    openDocument(path);
                setAcceptDrops(true);
            },
            Qt::QueuedConnection);
        return;
    }
    setAcceptDrops(true);
}

// --- what the session reports ---

void ReaderWindow::PageChanged(const TPageStart& start)
{
    {
        const QSignalBlocker blockVertical(verticalScrollBar);
        const QSignalBlocker blockHorizontal(horizontalScrollBar);
        verticalScrollBar->setValue(start.offset);
        horizontalScrollBar->setValue(-start.offset);
    }
    drawPage();
    pageView->repaint();
    if (session_.PaginationPending() && !paginationTimer->isActive())
        paginationTimer->start();
}

void ReaderWindow::paginateSome()
{
    // A slice of a few hundred lines takes a few milliseconds.
    constexpr int kLinesPerSlice = 200;
    if (!session_.PaginateSome(kLinesPerSlice))
        paginationTimer->stop();
}

void ReaderWindow::ScrollRangeChanged(std::int32_t maximum)
{
    const QSignalBlocker blockVertical(verticalScrollBar);
    const QSignalBlocker blockHorizontal(horizontalScrollBar);
    // A document of fewer offsets than the page step still gets its exact
    // range: the bars allow a maximum below their page step.
    verticalScrollBar->setMaximum(maximum);
    horizontalScrollBar->setMinimum(-maximum);
}

void ReaderWindow::WritingDirectionChanged(bool vertical)
{
    QScrollBar* used = vertical ? horizontalScrollBar : verticalScrollBar;
    QScrollBar* unused = vertical ? verticalScrollBar : horizontalScrollBar;
    // In full screen with the bars hidden, the bar stays hidden too.
    used->setVisible(!isFullScreen() || !menuBar()->isHidden());
    used->setEnabled(true);
    unused->setVisible(false);
    unused->setEnabled(false);
    used->setFocus();
    syncWritingDirectionMenu();
}

void ReaderWindow::syncEncodingMenu()
{
    // The choice for the open document; UTF-16 stands for both byte orders.
    TTextEncoding choice = session_.EncodingChoice();
    if (choice == TTextEncoding::Utf16BE)
        choice = TTextEncoding::Utf16LE;
    for (QAction* a : encodingMenu->actions()) {
        a->setEnabled(session_.HasDocument());
        a->setChecked(a->data().toInt() == static_cast<int>(choice));
    }
}

void ReaderWindow::chooseEncoding(TTextEncoding encoding)
{
    std::string error;
    if (!session_.HasDocument() || session_.SetEncoding(encoding, &error))
        return;
    showMessageBox(QMessageBox::Critical,
                   OpenFailureText(QFile::decodeName(session_.DocumentPath().c_str()), error));
}

void ReaderWindow::DocumentLoaded()
{
    page_.DocumentLoaded();
    updateTitle();
    // Offsets differ in the document now open: the search starts over once
    // its page is in place.
    if (searchBar->isVisible()) {
        stopSearch();
        forgetHits();
        QMetaObject::invokeMethod(this, &ReaderWindow::restartSearch, Qt::QueuedConnection);
    }
}

void ReaderWindow::StatusChanged(const TSessionStatus& status)
{
    if (!status.hasDocument) {
        for (std::size_t i = 0; i < statusPanels.size(); ++i)
            statusPanels[i]->setText(QString::fromUtf8(kStatusPanels[i]));
        fitStatusPanels();
        return;
    }
    statusPanels[0]->setText(
        QStringLiteral("ファイル名: %1").arg(QString::fromStdU16String(status.fileName)));
    statusPanels[1]->setText(QStringLiteral("表示位置: %1 バイト").arg(status.offset));
    statusPanels[2]->setText(QStringLiteral("表示行: %1 行").arg(status.line));
    statusPanels[3]->setText(
        QStringLiteral("全行数: %1 行").arg(static_cast<qlonglong>(status.lines)));
    statusPanels[4]->setText(
        status.pages > 0 ? QStringLiteral("%1 / %2 ページ").arg(status.page).arg(status.pages)
                         : QStringLiteral("%1 %").arg(status.percent));
    statusPanels[5]->setText(QString::fromStdU16String(status.heading));
    statusPanels[6]->setText(QString::fromStdString(status.encoding));
    fitStatusPanels();
}

void ReaderWindow::fitStatusPanels()
{
    FitStatusPanels(statusPanels.data(), kStatusKeepOrder.data(), statusPanels.size(), 0,
                    statusRow->width());
}

void ReaderWindow::RecordNotStored(const std::string& listPath, const std::string& error)
{
    // The previous list stays as it was; the reader carries on.
    showMessageBox(QMessageBox::Warning,
                   QStringLiteral("読了位置の記録を保存できませんでした。\n%1\n%2")
                       .arg(QDir::toNativeSeparators(QFile::decodeName(listPath.c_str())),
                            QString::fromStdString(error)));
}

// --- the page ---

void ReaderWindow::drawPage()
{
    const QRect area = pageArea();
    page_.Resize(area.width(), area.height(), pageView->devicePixelRatioF());
    page_.Draw();
}

int ReaderWindow::pageMargin() const
{
    return page_.Margin();
}

void ReaderWindow::setMarginSetting(int pixels)
{
    TViewSettings view = session_.View();
    view.margin = std::max(pixels, -1);
    session_.SetView(view);
}

void ReaderWindow::ViewChanged(const TViewChange& change)
{
    // A new type has laid the page out and drawn it already.
    if (change.margin)
        pageViewResized();
    else if (change.colours && !change.type && session_.HasDocument())
        drawPage();
    pageView->update();
}

QRect ReaderWindow::pageArea() const
{
    // A margin never takes more than a third of the page either way.
    const int m = std::min({pageMargin(), pageView->width() / 3, pageView->height() / 3});
    return pageView->rect().adjusted(m, m, -m, -m);
}

void ReaderWindow::pageViewResized()
{
    // Without a document the page is only background, of the new size. The
    // layout sees the page inside its margins only.
    const QRect area = pageArea();
    page_.Resize(area.width(), area.height(), pageView->devicePixelRatioF());
    session_.SetPageArea(area.width(), area.height());
}

void ReaderWindow::paintPage()
{
    // Moved to a screen of another pixel ratio: the page is drawn anew at it.
    if (page_.Scale() != pageView->devicePixelRatioF() && session_.HasDocument())
        drawPage();
    QPainter painter(pageView);
    const QImage& page = page_.Image();
    const QRect area = pageArea();
    painter.drawImage(area.topLeft(), page);
    // The margins, and while a resize is pending the rest of the view, are
    // the page's colour.
    const QRegion rest =
        QRegion(pageView->rect()) - QRegion(QRect(area.topLeft(), page_.PageSize()));
    for (const QRect& r : rest)
        painter.fillRect(r, page_.PageColour());
}
