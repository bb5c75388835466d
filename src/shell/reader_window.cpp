#include "shell/reader_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>

#include "dialogs/search_bar.h"
#include "platform/ini_file.h"
#include "shell/settings_dialogs.h"
#include "shell/status_panels.h"
#include "storage/bookmarks.h"
#include "storage/config_dir.h"
#include "storage/document_encodings.h"
#include "storage/reading_positions.h"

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

// One fixed band holding the three picture buttons.
void BuildToolBar(QMainWindow* window, ReaderWidgets& ui)
{
    ui.toolBar = new QToolBar(window);
    ui.toolBar->setObjectName(QStringLiteral("toolBar"));
    ui.toolBar->setMovable(false);
    ui.toolBar->setFloatable(false);
    ui.toolBar->setFixedHeight(kToolBarHeight);
    ui.toolBar->setIconSize(QSize(kToolIconSize, kToolIconSize));
    ui.toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ui.toolBar->toggleViewAction()->setVisible(false);
    window->addToolBar(Qt::TopToolBarArea, ui.toolBar);
    const auto makeButton = [&ui](const char* name, const char* icon, const char* tip) {
        auto* button = new QToolButton(ui.toolBar);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(QIcon(QString::fromLatin1(icon)));
        button->setIconSize(QSize(kToolIconSize, kToolIconSize));
        button->setFixedSize(kToolButtonWidth, kToolButtonHeight);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setToolTip(QString::fromUtf8(tip));
        ui.toolBar->addWidget(button);
        return button;
    };
    ui.openButton = makeButton("openButton", ":/icons/open_document.svg", "開く");
    ui.fontButton = makeButton("fontButton", ":/icons/font.svg", "フォント");
    ui.directionButton =
        makeButton("directionButton", ":/icons/writing_direction.svg", "縦書き・横書き");
}

void BuildStatusBar(QMainWindow* window, ReaderWidgets& ui)
{
    QStatusBar* bar = window->statusBar();
    bar->setFont(QApplication::font());
    // The panels in a row of their own, so that their widths are exactly
    // what they are given.
    ui.statusRow = new QWidget(bar);
    ui.statusRow->setObjectName(QStringLiteral("statusRow"));
    auto* row = new QHBoxLayout(ui.statusRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (std::size_t i = 0; i < ui.statusPanels.size(); ++i) {
        auto* label = new StatusPanel(QString::fromUtf8(kStatusPanels[i]), ui.statusRow);
        label->setObjectName(QStringLiteral("statusPanel%1").arg(i));
        row->addWidget(label);
        ui.statusPanels[i] = label;
    }
    row->addStretch(1);
    bar->addWidget(ui.statusRow, 1);
    ui.statusPanels[4]->setCursor(Qt::PointingHandCursor);
    ui.statusPanels[4]->setToolTip(QStringLiteral("クリックして指定位置へ移動 (Ctrl+G)"));
}

void BuildOpenDialog(QWidget* window, ReaderWidgets& ui)
{
    ui.openDialog = new QFileDialog(window);
    ui.openDialog->setObjectName(QStringLiteral("openDialog"));
    ui.openDialog->setAcceptMode(QFileDialog::AcceptOpen);
    ui.openDialog->setFileMode(QFileDialog::ExistingFile);
    ui.openDialog->setOption(QFileDialog::HideNameFilterDetails, true);
    ui.openDialog->setSizeGripEnabled(true);
    // Names on this platform are case-sensitive, so the patterns spell out
    // every case of .TXT and of the archives' extensions.
    ui.openDialog->setNameFilters(
        {QStringLiteral("テキストファイル・書庫 (*.[tT][xX][tT] *.[zZ][iI][pP] *.7[zZ] "
                        "*.[lL][zZ][hH] *.[tT][aA][rR].[gG][zZ] *.[tT][gG][zZ])"),
         QStringLiteral("テキストファイル (*.[tT][xX][tT])"),
         QStringLiteral("書庫 (*.[zZ][iI][pP] *.7[zZ] *.[lL][zZ][hH] *.[tT][aA][rR].[gG][zZ] "
                        "*.[tT][gG][zZ])"),
         QStringLiteral("すべてのファイル (*)")});
}

void BuildMenus(QMainWindow* window, ReaderWidgets& ui)
{
    QMenuBar* bar = window->menuBar();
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

    ui.fileMenu = menu("fileMenu", "ファイル");
    ui.openAction = item(ui.fileMenu, "openAction", "開く");
    ui.fileMenu->addSeparator();
    ui.recentFilesMenu = ui.fileMenu->addMenu(QStringLiteral("最近開いたファイル"));
    ui.recentFilesMenu->setObjectName(QStringLiteral("recentFilesMenu"));
    ui.fileMenu->addSeparator();
    ui.exitAction = item(ui.fileMenu, "exitAction", "終了");

    ui.viewMenu = menu("viewMenu", "表示");
    ui.showToolBarAction = item(ui.viewMenu, "showToolBarAction", "ツールバーを表示");
    ui.showToolBarAction->setCheckable(true);
    ui.showToolBarAction->setChecked(true);
    ui.viewMenu->addSeparator();
    ui.fullScreenAction = item(ui.viewMenu, "fullScreenAction", "全画面表示");
    ui.fullScreenAction->setCheckable(true);
    ui.viewMenu->addSeparator();
    ui.zoomInAction = item(ui.viewMenu, "zoomInAction", "拡大");
    ui.zoomOutAction = item(ui.viewMenu, "zoomOutAction", "縮小");
    ui.zoomResetAction = item(ui.viewMenu, "zoomResetAction", "標準の大きさ");
    ui.viewMenu->addSeparator();
    ui.verticalWritingAction = item(ui.viewMenu, "verticalWritingAction", "縦書き");
    ui.horizontalWritingAction = item(ui.viewMenu, "horizontalWritingAction", "横書き");
    ui.writingDirectionGroup = new QActionGroup(window);
    ui.writingDirectionGroup->setExclusive(true);
    for (QAction* a : {ui.verticalWritingAction, ui.horizontalWritingAction}) {
        a->setCheckable(true);
        ui.writingDirectionGroup->addAction(a);
    }
    ui.horizontalWritingAction->setChecked(true);
    ui.viewMenu->addSeparator();
    ui.encodingMenu = ui.viewMenu->addMenu(QStringLiteral("文字コード"));
    ui.encodingMenu->setObjectName(QStringLiteral("encodingMenu"));
    auto* encodingGroup = new QActionGroup(window);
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
        QAction* a = ui.encodingMenu->addAction(QString::fromUtf8(e.caption));
        a->setCheckable(true);
        a->setData(static_cast<int>(e.encoding));
        encodingGroup->addAction(a);
    }

    ui.contentsMenu = menu("contentsMenu", "目次");

    ui.goMenu = menu("goMenu", "移動");
    ui.nextPageAction = item(ui.goMenu, "nextPageAction", "次のページ");
    ui.previousPageAction = item(ui.goMenu, "previousPageAction", "前のページ");
    ui.goMenu->addSeparator();
    ui.goToAction = item(ui.goMenu, "goToAction", "指定位置へ移動...");
    ui.contentsAction = item(ui.goMenu, "contentsAction", "目次を開く");
    ui.goMenu->addSeparator();
    ui.findAction = item(ui.goMenu, "findAction", "検索...");
    ui.findNextAction = item(ui.goMenu, "findNextAction", "次を検索");
    ui.findPreviousAction = item(ui.goMenu, "findPreviousAction", "前を検索");
    ui.goMenu->addSeparator();
    ui.addBookmarkAction = item(ui.goMenu, "addBookmarkAction", "しおりを挟む");
    ui.bookmarksAction = item(ui.goMenu, "bookmarksAction", "しおり一覧...");

    ui.settingsMenu = menu("settingsMenu", "設定");
    ui.generalSettingsAction = item(ui.settingsMenu, "generalSettingsAction", "一般");
    ui.fontSettingsAction = item(ui.settingsMenu, "fontSettingsAction", "フォント");
    ui.lineBreakingSettingsAction =
        item(ui.settingsMenu, "lineBreakingSettingsAction", "禁則・ワードラップ");
    ui.colourSettingsAction = item(ui.settingsMenu, "colourSettingsAction", "配色");

    ui.helpMenu = menu("helpMenu", "ヘルプ");
    ui.aboutAction = item(ui.helpMenu, "aboutAction", "バージョン情報");
}

} // namespace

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

    BuildMenus(this, ui_);
    // The window chrome keeps the desktop's own face; the design face is for the page.
    menuBar()->setFont(QApplication::font());
    BuildToolBar(this, ui_);
    pageArea_ = new PageArea(fonts_, session_, this);
    setCentralWidget(pageArea_);
    ui_.pagePanel = pageArea_->panel();
    ui_.pageView = pageArea_->pageWidget();
    ui_.verticalScrollBar = pageArea_->verticalBar();
    ui_.horizontalScrollBar = pageArea_->horizontalBar();
    BuildStatusBar(this, ui_);
    // The search bar below the page and its bars.
    ui_.searchBar = new SearchBar(pageArea_);
    ui_.searchBar->setFont(QApplication::font());
    ui_.searchBar->hide();
    pageArea_->placeBelow(ui_.searchBar);
    search_ = std::make_unique<SearchController>(session_, *pageArea_, *ui_.searchBar);
    connectWidgets();
    connectReadingActions();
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
    session_.SetEncodingList(
        LocalPath(QDir(configDir_).filePath(QString::fromLatin1(ORVEL_ENCODINGS_FILE_NAME))));
    // Saves killed half-way (a crash, a power cut) leave temporary files.
    RemoveStaleSaveFiles(LocalPath(configDir_));
    loadSettings();
    pageArea_->fitPage();
    setAcceptDrops(true);
    // Keys and the wheel move the page wherever they arrive in the window.
    qApp->installEventFilter(this);
    // Files too large to be read are said once, when the window is up and
    // the document it starts with is open.
    QTimer::singleShot(
        0, this, [this] { QTimer::singleShot(0, this, &ReaderWindow::reportOversizedFiles); });
}

ReaderWindow::~ReaderWindow()
{
    // No worker reports to the window from here on.
    session_.Results().Close();
    search_->stop();
    session_.SetListener(nullptr);
}

// What the widgets do: menus, tool buttons and the page's signals.
void ReaderWindow::connectWidgets()
{
    connect(ui_.openButton, &QToolButton::clicked, this, &ReaderWindow::openDocumentFromDialog);
    connect(ui_.fontButton, &QToolButton::clicked, this,
            [this] { ShowFontSettings(this, session_); });
    connect(ui_.directionButton, &QToolButton::clicked, this,
            [this] { session_.SwitchWritingDirection(); });

    connect(ui_.fileMenu, &QMenu::aboutToShow, this, &ReaderWindow::refreshRecentFilesMenu);
    connect(ui_.openAction, &QAction::triggered, this, &ReaderWindow::openDocumentFromDialog);
    connect(ui_.exitAction, &QAction::triggered, this, &QWidget::close);
    for (QAction* a : {ui_.verticalWritingAction, ui_.horizontalWritingAction})
        connect(a, &QAction::triggered, this, [this, a] {
            // The group has already moved the check mark; the direction in
            // force says whether this item was the checked one.
            const bool wasChecked = (a == ui_.verticalWritingAction) == session_.Vertical();
            a->setChecked(true);
            if (!wasChecked)
                session_.SwitchWritingDirection();
        });
    for (QAction* a : ui_.encodingMenu->actions()) {
        const auto encoding = static_cast<TTextEncoding>(a->data().toInt());
        connect(a, &QAction::triggered, this, [this, encoding] { chooseEncoding(encoding); });
    }
    connect(ui_.encodingMenu, &QMenu::aboutToShow, this, [this] {
        // The choice for the open document; UTF-16 stands for both byte orders.
        TTextEncoding choice = session_.EncodingChoice();
        if (choice == TTextEncoding::Utf16BE)
            choice = TTextEncoding::Utf16LE;
        // Also for a file just refused as not text: it opens as chosen.
        for (QAction* a : ui_.encodingMenu->actions()) {
            a->setEnabled(session_.HasDocument() || !refusedPath_.isEmpty());
            a->setChecked(a->data().toInt() == static_cast<int>(choice));
        }
    });
    connect(ui_.viewMenu, &QMenu::aboutToShow, this, &ReaderWindow::syncWritingDirectionMenu);
    connect(ui_.showToolBarAction, &QAction::triggered, this, [this] {
        // The action has already flipped its check mark when this runs. In
        // full screen the bar comes back with the others.
        ui_.toolBar->setVisible(ui_.showToolBarAction->isChecked() && !menuBar()->isHidden());
    });
    connect(ui_.zoomInAction, &QAction::triggered, this, [this] { session_.ZoomIn(); });
    connect(ui_.zoomOutAction, &QAction::triggered, this, [this] { session_.ZoomOut(); });
    connect(ui_.contentsMenu, &QMenu::aboutToShow, this, &ReaderWindow::refreshContentsMenu);
    connect(ui_.generalSettingsAction, &QAction::triggered, this, [this] {
        // Unset, the field shows where the open dialog starts; left so, it
        // stays unset.
        const QString shown = openDialogFolder();
        QString folder = documentFolder_.isEmpty() ? shown : documentFolder_;
        ShowGeneralSettings(this, session_, folder,
                            [this](const QString& text) { report(QMessageBox::Critical, text); });
        if (!(documentFolder_.isEmpty() && folder == shown))
            documentFolder_ = folder;
    });
    connect(ui_.fontSettingsAction, &QAction::triggered, this,
            [this] { ShowFontSettings(this, session_); });
    connect(ui_.lineBreakingSettingsAction, &QAction::triggered, this,
            [this] { ShowLineBreakingSettings(this, session_); });
    connect(ui_.colourSettingsAction, &QAction::triggered, this,
            [this] { ShowColourSettings(this, session_); });
    connect(ui_.aboutAction, &QAction::triggered, this, [this] { ShowAbout(this); });

    connect(pageArea_, &PageArea::middleTapped, this, [this] {
        if (isFullScreen())
            setBarsShown(menuBar()->isHidden());
    });
    connect(pageArea_, &PageArea::contextMenuRequested, this, &ReaderWindow::showPageMenu);
    connect(pageArea_, &PageArea::zoomRequested, this,
            [this](bool in) { in ? session_.ZoomIn() : session_.ZoomOut(); });
    connect(pageArea_, &PageArea::directionSwitchRequested, this,
            [this] { session_.SwitchWritingDirection(); });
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
    if (!session_.Preferences().reopenLast || entries.empty() || session_.HasDocument())
        return false;
    const QString path = QString::fromStdU16String(entries.front());
    // A document since moved or deleted is quietly left alone.
    if (!QFileInfo(path).isFile())
        return false;
    return openDocument(path);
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

void ReaderWindow::closeUnattended()
{
    unattended_ = true;
    // A dialog or box waiting for an answer goes; the window closes once
    // whatever showed it has carried on.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
            dialog->reject();
    QTimer::singleShot(0, this, &QWidget::close);
}

void ReaderWindow::report(QMessageBox::Icon icon, const QString& text, const QString& file)
{
    const bool known = !file.isEmpty() && oversizedFiles_.contains(file);
    if (!unattended_ && !known) {
        showMessageBox(icon, text);
        return;
    }
    QString line = text;
    line.replace(u'\n', QStringLiteral(": "));
    std::fprintf(stderr, "orvelview: %s\n", line.toUtf8().constData());
}

void ReaderWindow::reportOversizedFiles()
{
    const struct {
        QString path;
        qint64 cap;
    } files[] = {
        {settingsPath(), static_cast<qint64>(TIniFile::kMaxFileSize)},
        {readingPositionsPath(), static_cast<qint64>(ORVEL_FILEINFO_LIST_MAX_BYTES)},
        {bookmarksPath(), static_cast<qint64>(ORVEL_BOOKMARKS_MAX_BYTES)},
    };
    for (const auto& f : files) {
        const QFileInfo info(f.path);
        if (!info.isFile() || info.size() <= f.cap || oversizedFiles_.contains(f.path))
            continue;
        report(QMessageBox::Warning,
               QStringLiteral("%1 は大きすぎるため読み込めません（%2 バイト、上限 %3 バイト）。\n"
                              "このファイルへの保存は行われません。")
                   .arg(QDir::toNativeSeparators(f.path))
                   .arg(info.size())
                   .arg(f.cap));
        oversizedFiles_.push_back(f.path);
    }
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
        {"not a text file", u"テキストファイルではありません"},
        {"not enough memory", u"メモリが足りません"},
        {"holds no text", u"書庫にテキストがありません"},
        {"archive is encrypted", u"書庫が暗号化されています"},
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
        // A file refused as not text can still be opened by choosing its
        // encoding in 文字コード.
        const bool notText = result.error == "not a text file";
        refusedPath_ = notText ? path : QString();
        report(QMessageBox::Critical,
               OpenFailureText(path, result.error) +
                   (notText ? QStringLiteral("\n「表示」>「文字コード」で文字コードを選ぶと、"
                                             "そのまま開くことができます。")
                            : QString()));
        return false;
    }
    refusedPath_.clear();
    qCDebug(lcDocuments) << "opened" << path;
    return true;
}

QString ReaderWindow::openDialogFolder() const
{
    if (!documentFolder_.isEmpty() && QFileInfo(documentFolder_).isDir())
        return documentFolder_;
    QStringList candidates;
    if (session_.HasDocument())
        candidates.push_back(QFile::decodeName(session_.DocumentPath().c_str()));
    for (const std::u16string& f : session_.RecentFiles().Entries())
        candidates.push_back(QString::fromStdU16String(f));
    for (const QString& path : candidates) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!path.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

void ReaderWindow::openDocumentFromDialog()
{
    // Made when first asked for: a file dialog takes long to build, and the
    // first page should not wait for it.
    if (!ui_.openDialog)
        BuildOpenDialog(this, ui_);
    ui_.openDialog->setDirectory(openDialogFolder());
    if (ui_.openDialog->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = ui_.openDialog->selectedFiles();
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

void ReaderWindow::chooseEncoding(TTextEncoding encoding)
{
    if (!refusedPath_.isEmpty() && encoding != TTextEncoding::Auto) {
        // The file just refused as not text, opened as the reader says.
        const QString path = refusedPath_;
        refusedPath_.clear();
        const TReadingSession::OpenResult result =
            session_.Open(LocalPath(path), path.toStdU16String(), encoding);
        if (!result.ok)
            report(QMessageBox::Critical, OpenFailureText(path, result.error));
        return;
    }
    std::string error;
    if (!session_.HasDocument() || session_.SetEncoding(encoding, &error))
        return;
    report(QMessageBox::Critical,
           OpenFailureText(QFile::decodeName(session_.DocumentPath().c_str()), error));
}

void ReaderWindow::StatusChanged(const TSessionStatus& status)
{
    if (!status.hasDocument) {
        for (std::size_t i = 0; i < ui_.statusPanels.size(); ++i)
            ui_.statusPanels[i]->setText(QString::fromUtf8(kStatusPanels[i]));
        fitStatusPanels();
        return;
    }
    ui_.statusPanels[0]->setText(
        QStringLiteral("ファイル名: %1").arg(QString::fromStdU16String(status.fileName)));
    ui_.statusPanels[1]->setText(QStringLiteral("表示位置: %1 バイト").arg(status.offset));
    ui_.statusPanels[2]->setText(QStringLiteral("表示行: %1 行").arg(status.line));
    ui_.statusPanels[3]->setText(
        QStringLiteral("全行数: %1 行").arg(static_cast<qlonglong>(status.lines)));
    ui_.statusPanels[4]->setText(
        status.pages > 0 ? QStringLiteral("%1 / %2 ページ").arg(status.page).arg(status.pages)
                         : QStringLiteral("%1 %").arg(status.percent));
    ui_.statusPanels[5]->setText(QString::fromStdU16String(status.heading));
    ui_.statusPanels[6]->setText(QString::fromStdString(status.encoding));
    fitStatusPanels();
}

void ReaderWindow::fitStatusPanels()
{
    FitStatusPanels(ui_.statusPanels.data(), kStatusKeepOrder.data(), ui_.statusPanels.size(), 0,
                    ui_.statusRow->width());
}

void ReaderWindow::RecordNotStored(const std::string& listPath, const std::string& error)
{
    // The previous list stays as it was; the reader carries on.
    const QString path = QFile::decodeName(listPath.c_str());
    report(QMessageBox::Warning,
           QStringLiteral("読了位置の記録を保存できませんでした。\n%1\n%2")
               .arg(QDir::toNativeSeparators(path), QString::fromStdString(error)),
           path);
}

// --- what the session reports ---

void ReaderWindow::PageChanged(const TPageStart& start)
{
    pageArea_->showPage(start);
}

void ReaderWindow::ScrollRangeChanged(std::int32_t maximum)
{
    pageArea_->setRange(maximum);
}

void ReaderWindow::WritingDirectionChanged(bool vertical)
{
    // In full screen with the bars hidden, the bar stays hidden too.
    pageArea_->showDirection(vertical, !isFullScreen() || !menuBar()->isHidden());
    syncWritingDirectionMenu();
}

void ReaderWindow::syncWritingDirectionMenu()
{
    (session_.Vertical() ? ui_.verticalWritingAction : ui_.horizontalWritingAction)
        ->setChecked(true);
}

void ReaderWindow::DocumentChangedWhileLoading()
{
    statusBar()->showMessage(
        QStringLiteral("読み込み中にファイルが変更されました。表示中の部分のみ読み込まれています。"
                       "もう一度開くと新しい内容を読み込みます。"),
        20000);
}

void ReaderWindow::DocumentLoaded()
{
    pageArea_->page().DocumentLoaded();
    updateTitle();
    search_->documentLoaded();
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
        pageArea_->fitPage();
    else if (change.colours && !change.type)
        pageArea_->redraw();
    ui_.pageView->update();
}
