// The window's settings: read once at start-up, written once at close. The
// session takes and gives its own part (the view among it); the window keeps
// geometry, the tool bar and the document folder.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "session/window_placement.h"
#include "shell/reader_window.h"
#include "storage/settings_file.h"

namespace {

QString FromU16(const std::u16string& s)
{
    return QString::fromStdU16String(s);
}

// How long a window manager may take to put its frame round a new window.
constexpr int kFrameSettleMs = 100;

// The areas of the screens there are now, for placing the window.
std::vector<TScreenRect> AvailableScreens()
{
    std::vector<TScreenRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->availableGeometry();
        screens.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    // The primary screen is the one to fall back on.
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect r = primary->availableGeometry();
        const TScreenRect first{r.x(), r.y(), r.width(), r.height()};
        std::stable_partition(screens.begin(), screens.end(),
                              [&](const TScreenRect& s) { return s == first; });
    }
    return screens;
}

} // namespace

void ReaderWindow::loadSettings()
{
    // 文書フォルダ unset (or gone) stays unset: the open dialog then starts
    // where the last document was.
    const bool firstStart = !QFileInfo::exists(settingsPath());
    const TSettings s = LoadSettings(QFile::encodeName(settingsPath()).toStdString(), u"");
    session_.ApplySettings(s);
    documentFolder_ = FromU16(s.CurrentFolder);

    // The stored size is the window's outer size; before the window is shown
    // its frame is unknown, so the size is given to the window itself. A
    // position or size no screen can show is brought onto one. The first
    // start takes a good part of the screen, in its middle.
    TScreenRect wanted{s.Left, s.Top, s.Width, s.Height};
    if (firstStart) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect avail = screen->availableGeometry();
            const int w = std::min(avail.width(), std::max(960, avail.width() * 55 / 100));
            const int h = std::min(avail.height(), std::max(720, avail.height() * 80 / 100));
            wanted = {avail.x() + (avail.width() - w) / 2, avail.y() + (avail.height() - h) / 2, w,
                      h};
        }
    }
    const TScreenRect placed = FitOnScreens(wanted, AvailableScreens());
    move(placed.x, placed.y);
    resize(placed.width, placed.height);
    storedFrameSize_ = QSize(placed.width, placed.height);
    if (s.State == TWindowState::wsMinimized)
        setWindowState(Qt::WindowMinimized);
    else if (s.State == TWindowState::wsMaximized)
        setWindowState(Qt::WindowMaximized);

    ui_.toolBar->setVisible(s.toolBarVisible);
    ui_.showToolBarAction->setChecked(s.toolBarVisible);
}

// The frame a window manager draws is known only once the window is on the
// screen: the window is then made as large as the settings say its outside
// was, so that it does not grow by its frame at every start.
void ReaderWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (storedFrameSize_.isEmpty())
        return;
    QTimer::singleShot(kFrameSettleMs, this, [this] {
        const QSize frame = frameGeometry().size() - geometry().size();
        if (!storedFrameSize_.isEmpty() && !isMaximized() && !isMinimized() &&
            (frame.width() > 0 || frame.height() > 0))
            resize((storedFrameSize_ - frame).expandedTo(QSize(kMinWindowSize, kMinWindowSize)));
        storedFrameSize_ = QSize();
    });
}

bool ReaderWindow::saveSettings()
{
    TSettings now;
    session_.CollectSettings(now);
    now.CurrentFolder = documentFolder_.toStdU16String();
    // Full screen is left at the next start: the window as it was before.
    const bool fullScreen = isFullScreen();
    now.toolBarVisible = ui_.showToolBarAction->isChecked();
    if (isMinimized())
        now.State = TWindowState::wsMinimized;
    else if (fullScreen ? maximizedBeforeFullScreen_ : isMaximized())
        now.State = TWindowState::wsMaximized;
    const QRect frame = fullScreen ? frameBeforeFullScreen_ : frameGeometry();
    now.Top = frame.top();
    now.Left = frame.left();
    now.Width = frame.width();
    now.Height = frame.height();

    std::string error;
    if (SaveSettings(QFile::encodeName(settingsPath()).toStdString(), now, &error))
        return true;
    report(QMessageBox::Warning,
           QStringLiteral("設定を保存できませんでした。\n%1\n%2")
               .arg(QDir::toNativeSeparators(settingsPath()), QString::fromStdString(error)),
           settingsPath());
    return false;
}
