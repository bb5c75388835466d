// The recent-files submenu of the window, made anew each time the file menu opens.
#include <QAction>
#include <QMenu>

#include "shell/reader_window.h"

void ReaderWindow::refreshRecentFilesMenu()
{
    recentFilesMenu->clear();
    const std::vector<std::u16string>& entries = session_.RecentFiles().Entries();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        // A path may hold '&', which a menu caption would take for a mnemonic.
        QString path = QString::fromStdU16String(entries[k]);
        path.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = recentFilesMenu->addAction(QStringLiteral("%1. %2").arg(k + 1).arg(path));
        const int index = static_cast<int>(k);
        connect(action, &QAction::triggered, this, [this, index] { openRecentFile(index); });
    }
}

void ReaderWindow::openRecentFile(int index)
{
    const std::vector<std::u16string>& entries = session_.RecentFiles().Entries();
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
        return;
    // A copy: the open reorders the list while it still reads the name.
    const QString path = QString::fromStdU16String(entries[static_cast<std::size_t>(index)]);
    openDocument(path);
}
