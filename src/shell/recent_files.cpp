// The recent-files submenu of the window.
#include <QAction>
#include <QMenu>

#include "shell/mainwindow.h"

void TForm1::FileMenuClick()
{
    // The submenu owns its items; they are made anew from FileHist each time.
    Recentfile->clear();
    for (qsizetype k = 0; k < FileHist.size(); ++k) {
        // A path may hold '&', which a menu caption would take for a mnemonic.
        QString path = FileHist[k];
        path.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = Recentfile->addAction(QStringLiteral("%1. %2").arg(k + 1).arg(path));
        action->setProperty("tag", static_cast<int>(k));
        connect(action, &QAction::triggered, this, [this, action] { RecentfileClick(action); });
    }
}

void TForm1::RecentfileClick(QAction* Sender)
{
    const int tag = Sender->property("tag").toInt();
    if (tag < 0 || tag >= FileHist.size())
        return;
    // A copy: the open reorders FileHist while it still reads the name.
    const QString fname = FileHist[tag];
    OpenSelectedFile(fname);
}
