// Bookmarks of the open document: one at the page start, and the list to
// jump to, annotate and remove them.
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QStatusBar>
#include <algorithm>

#include "dialogs/bookmarks_dialog.h"
#include "shell/reader_window.h"

namespace {

QString BookmarkFailureText(const QString& path, const std::string& error)
{
    return QStringLiteral("しおりを保存できませんでした。\n%1\n%2")
        .arg(QDir::toNativeSeparators(path), QString::fromStdString(error));
}

} // namespace

void ReaderWindow::addBookmarkHere()
{
    if (!session_.HasDocument())
        return;
    TBookmark mark;
    std::string error;
    if (!session_.AddBookmark(std::u16string(), &mark, &error)) {
        report(QMessageBox::Warning, BookmarkFailureText(bookmarksPath(), error), bookmarksPath());
        return;
    }
    // The excerpt is read from the mark AddBookmark() was given to fill in; the message stays for
    // three seconds.
    statusBar()->showMessage(
        QStringLiteral("しおりを挟みました: %1").arg(QString::fromStdU16String(mark.excerpt)),
        3000);
}

void ReaderWindow::showBookmarks()
{
    if (!session_.HasDocument())
        return;
    BookmarksDialog dlg(this);
    // The list as last read. refresh() fills it anew and find() returns pointers into it, so such
    // a pointer holds only until the next refresh().
    std::vector<TBookmark> marks;
    const auto refresh = [this, &dlg, &marks](std::uint64_t select) {
        std::string error;
        if (!session_.Bookmarks(marks, &error))
            report(
                QMessageBox::Warning,
                QStringLiteral("しおりを読み込めませんでした。\n%1\n%2")
                    .arg(QDir::toNativeSeparators(bookmarksPath()), QString::fromStdString(error)),
                bookmarksPath());
        const TPaginator& pages = session_.Pages();
        // At least 1, as it divides below. Until the paginator is done there are no page numbers
        // to show, so the place is given in percent: offset 500 of 2000 gives 25. The product is
        // taken in 64 bits, since offsets above 21474836 times 100 would overflow 32.
        const std::int32_t all = std::max(session_.FileAllChars(), 1);
        std::vector<BookmarksDialog::Entry> entries;
        for (const TBookmark& m : marks)
            entries.push_back(
                {m.id,
                 pages.Done() ? QStringLiteral("%1 ページ").arg(pages.PageOf(m.offset))
                              : QStringLiteral("%1 %").arg(std::int64_t(m.offset) * 100 / all),
                 QString::fromStdU16String(m.excerpt), QString::fromStdU16String(m.note)});
        dlg.setEntries(entries, select);
    };
    // Null when the id isn't in the list last read; the handlers then do nothing.
    const auto find = [&marks](std::uint64_t id) -> const TBookmark* {
        for (const TBookmark& m : marks)
            if (m.id == id)
                return &m;
        return nullptr;
    };
    const auto failed = [this](const std::string& error) {
        report(QMessageBox::Warning, BookmarkFailureText(bookmarksPath(), error), bookmarksPath());
    };
    // The handlers borrow the locals of this function by reference. That holds because exec()
    // keeps the function running while the dialog is open, and the connections end with dlg.
    connect(&dlg, &BookmarksDialog::addRequested, &dlg, [&] {
        TBookmark mark;
        if (std::string error; !session_.AddBookmark(std::u16string(), &mark, &error))
            failed(error);
        // Runs after a failure too, so the dialog shows the list as read back and not as the
        // change was meant to leave it.
        refresh(mark.id);
    });
    connect(&dlg, &BookmarksDialog::jumpRequested, &dlg, [&](std::uint64_t id) {
        if (const TBookmark* m = find(id)) {
            // An offset past the end lands on the last character: 150 in a text of 100 becomes 99.
            // In an empty text it becomes 0. accept() then ends exec() and closes the list.
            session_.JumpTo(std::clamp(m->offset, 0, std::max(session_.FileAllChars() - 1, 0)));
            dlg.accept();
        }
    });
    connect(&dlg, &BookmarksDialog::noteRequested, &dlg, [&](std::uint64_t id) {
        const TBookmark* m = find(id);
        if (!m)
            return;
        bool ok = false;
        const QString note =
            QInputDialog::getText(&dlg, QStringLiteral("メモ"), QStringLiteral("しおりのメモ:"),
                                  QLineEdit::Normal, QString::fromStdU16String(m->note), &ok);
        // Cancel keeps the old note, while accepting an emptied field stores an empty one.
        if (!ok)
            return;
        if (std::string error; !session_.SetBookmarkNote(id, note.toStdU16String(), &error))
            failed(error);
        refresh(id);
    });
    connect(&dlg, &BookmarksDialog::deleteRequested, &dlg, [&](std::uint64_t id) {
        if (std::string error; !session_.RemoveBookmark(id, &error))
            failed(error);
        refresh(0);
    });
    // The first filling, done before exec() blocks; later ones come from the handlers.
    refresh(0);
    dlg.exec();
}
