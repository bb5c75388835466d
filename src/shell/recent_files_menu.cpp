// The recent-files submenu and the table of contents of the window, made anew
// each time they open.
#include <QAction>
#include <QMenu>

#include "shell/reader_window.h"

void ReaderWindow::refreshRecentFilesMenu()
{
    ui_.recentFilesMenu->clear();
    const std::vector<std::u16string>& entries = session_.RecentFiles().Entries();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        // A path may hold '&', which a menu caption would take for a mnemonic.
        QString path = QString::fromStdU16String(entries[k]);
        path.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action =
            ui_.recentFilesMenu->addAction(QStringLiteral("%1. %2").arg(k + 1).arg(path));
        const std::size_t index = k;
        connect(action, &QAction::triggered, this, [this, index] {
            const std::vector<std::u16string>& now = session_.RecentFiles().Entries();
            if (index >= now.size())
                return;
            // A copy: the open reorders the list while it still reads the name.
            const QString path = QString::fromStdU16String(now[index]);
            openDocument(path);
        });
    }
}

namespace {
// Headings the 目次 menu lists itself at most.
constexpr std::size_t kContentsMenuMax = 24;
} // namespace

void ReaderWindow::refreshContentsMenu()
{
    ui_.contentsMenu->clear();
    // The whole table in its own window; the menu lists the headings too
    // while they are few enough to stand in one short column.
    ui_.contentsMenu->addAction(ui_.contentsAction);
    ui_.contentsMenu->addSeparator();
    const std::vector<THeading>& headings = session_.Headings();
    if (headings.empty()) {
        ui_.contentsMenu->addAction(QStringLiteral("（見出しがありません）"))->setEnabled(false);
        return;
    }
    if (headings.size() > kContentsMenuMax) {
        ui_.contentsMenu
            ->addAction(
                QStringLiteral("（見出し %1 件: 目次を開いて選んでください）").arg(headings.size()))
            ->setEnabled(false);
        return;
    }
    const THeading* current = session_.HeadingAt(session_.PageStart().offset);
    for (const THeading& h : headings) {
        // Nested by level: a full-width space of indent for each level down.
        QString caption = QString(h.level > 1 ? h.level - 1 : 0, QChar(0x3000)) +
                          QString::fromStdU16String(h.text);
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = ui_.contentsMenu->addAction(caption);
        action->setCheckable(true);
        action->setChecked(&h == current);
        const std::int32_t offset = h.offset;
        connect(action, &QAction::triggered, this, [this, offset] { session_.JumpTo(offset); });
    }
}
