// The recent-files submenu and the table of contents of the window, made anew
// each time they open.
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

void ReaderWindow::refreshContentsMenu()
{
    contentsMenu->clear();
    const std::vector<THeading>& headings = session_.Headings();
    if (headings.empty()) {
        contentsMenu->addAction(QStringLiteral("（見出しがありません）"))->setEnabled(false);
        return;
    }
    const THeading* current = session_.HeadingAt(session_.PageStart().offset);
    for (const THeading& h : headings) {
        // Nested by level: a full-width space of indent for each level down.
        QString caption = QString(h.level > 1 ? h.level - 1 : 0, QChar(0x3000)) +
                          QString::fromStdU16String(h.text);
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = contentsMenu->addAction(caption);
        action->setCheckable(true);
        action->setChecked(&h == current);
        const std::int32_t offset = h.offset;
        connect(action, &QAction::triggered, this, [this, offset] { session_.JumpTo(offset); });
    }
}

void ReaderWindow::popUpContents()
{
    contentsMenu->popup(pageView->mapToGlobal(QPoint(0, 0)));
}
