// Search and bookmarks: the search bar below the page, its hits counted on a
// worker over the document (which never changes once loaded) and marked on
// the page, and the bookmarks of the open document.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QStatusBar>
#include <algorithm>

#include "dialogs/bookmarks_dialog.h"
#include "dialogs/search_bar.h"
#include "shell/reader_window.h"

// Searches the open document without holding up the window, and adds, lists and edits its
// bookmarks. A changed query cancels the running count, clears the old hits and starts a worker,
// whose result reaches searchFinished. From there, and from the next and previous commands,
// neighbourHit picks an index and goToHit shows it. hits_ and the renderer's marked list must keep
// the same order, as currentHit_ and markedCurrent are one index into both. Bookmarks are kept by
// session_, and the dialog reads them again after each change.
void ReaderWindow::createSearchBar()
{
    searchBar = new SearchBar(centralWidget());
    searchBar->setFont(QApplication::font());
    searchBar->hide();
    // Below the page and its bars.
    static_cast<QGridLayout*>(centralWidget()->layout())->addWidget(searchBar, 2, 0, 1, 2);
    connect(searchBar, &SearchBar::queryChanged, this, &ReaderWindow::restartSearch);
    connect(searchBar, &SearchBar::nextRequested, this, &ReaderWindow::findNext);
    connect(searchBar, &SearchBar::previousRequested, this, &ReaderWindow::findPrevious);
    connect(searchBar, &SearchBar::closeRequested, this, &ReaderWindow::closeSearch);
    connect(findAction, &QAction::triggered, this, &ReaderWindow::showSearch);
    connect(findNextAction, &QAction::triggered, this, &ReaderWindow::findNext);
    connect(findPreviousAction, &QAction::triggered, this, &ReaderWindow::findPrevious);
    connect(addBookmarkAction, &QAction::triggered, this, &ReaderWindow::addBookmarkHere);
    connect(bookmarksAction, &QAction::triggered, this, &ReaderWindow::showBookmarks);
}

void ReaderWindow::showSearch()
{
    // Visibility is read before show() changes it. The field keeps its text while the bar is
    // closed but the hits are dropped, so reopening has to search again; a bar already open keeps
    // its hits.
    const bool wasShown = searchBar->isVisible();
    searchBar->show();
    searchBar->focusField();
    if (!wasShown && !searchBar->field->text().isEmpty())
        restartSearch();
}

void ReaderWindow::closeSearch()
{
    // The count is stopped before the hits are forgotten, so that a late result cannot put the
    // marks back. The page is drawn after that, without them.
    stopSearch();
    searchBar->hide();
    forgetHits();
    if (session_.HasDocument()) {
        drawPage();
        pageView->update();
    }
    pageView->setFocus();
}

void ReaderWindow::stopSearch()
{
    search_.Cancel();
}

// Clears the hits and their marks together but draws nothing; the callers see to the drawing.
void ReaderWindow::forgetHits()
{
    hits_.clear();
    currentHit_ = -1;
    page_.Renderer().marked.clear();
    page_.Renderer().markedCurrent = -1;
}

void ReaderWindow::restartSearch()
{
    stopSearch();
    forgetHits();
    const std::shared_ptr<const TOrvelList> document = session_.SharedDocument();
    const std::u16string query = searchBar->field->text().toStdU16String();
    // A hidden bar, no document or an empty query ends the search here. The page is drawn again
    // because forgetHits has just taken its marks away.
    if (!searchBar->isVisible() || !document || query.empty()) {
        searchBar->showNothing();
        if (document) {
            drawPage();
            pageView->update();
        }
        return;
    }
    TSearchOptions options;
    options.includeRuby = searchBar->rubyOption->isChecked();
    options.foldWidth = searchBar->widthOption->isChecked();
    options.foldKana = searchBar->kanaOption->isChecked();
    options.foldCase = searchBar->caseOption->isChecked();
    searchBar->showCounting();
    // The worker holds the document; a count of a search since replaced or
    // stopped is dropped.
    search_.Start(
        [document, query, options](const std::atomic<bool>& cancelled) {
            return FindAll(*document, query, options, &cancelled);
        },
        [this](std::vector<TSearchHit>&& hits) { searchFinished(std::move(hits)); });
}

void ReaderWindow::searchFinished(std::vector<TSearchHit> hits)
{
    hits_ = std::move(hits);
    page_.Renderer().marked.clear();
    page_.Renderer().marked.reserve(hits_.size());
    // The marks are added in the order of the hits, so that hit k is also mark k.
    for (const TSearchHit& h : hits_)
        page_.Renderer().marked.push_back({h.offset, h.end, h.inRuby});
    if (hits_.empty()) {
        searchBar->showNothing();
        drawPage();
        pageView->update();
        return;
    }
    // The first hit from the page on, the first of all past the last.
    const int k = neighbourHit(true);
    // forgetHits left no current hit, so the search starts from the page. With three hits all
    // before the page, k is 3, one past the last, and the first hit is taken.
    goToHit(k < static_cast<int>(hits_.size()) ? k : 0);
}

// The result may be -1 or hits_.size(), and the callers wrap it. With hits at 100, 250 and 400, a
// page from 200 to 300 and the hit at 250 current, forward gives 2 and back gives 0.
int ReaderWindow::neighbourHit(bool forward) const
{
    const std::int32_t start = session_.PageStart().offset;
    if (currentHit_ >= 0 && currentHit_ < static_cast<int>(hits_.size())) {
        const std::int32_t at = hits_[static_cast<std::size_t>(currentHit_)].offset;
        if (at >= start && at < session_.PageEndOffset())
            return currentHit_ + (forward ? 1 : -1);
    }
    // No hit, or the page was moved away from it: on from the page.
    const auto first =
        std::lower_bound(hits_.begin(), hits_.end(), start,
                         [](const TSearchHit& h, std::int32_t o) { return h.offset < o; });
    // The binary search needs the hits sorted by offset. It finds the first one at or after the
    // page start, so back takes the one before it: for a page at 200 and hits at 100, 250 and 400,
    // forward gives 1 and back 0.
    return static_cast<int>(first - hits_.begin()) - (forward ? 0 : 1);
}

void ReaderWindow::findNext()
{
    findAdjacent(true);
}

void ReaderWindow::findPrevious()
{
    findAdjacent(false);
}

void ReaderWindow::findAdjacent(bool forward)
{
    // With the bar closed there are no hits to step through. Opening it starts the search for the
    // text left in the field, and searchFinished then makes the move.
    if (!searchBar->isVisible()) {
        showSearch();
        return;
    }
    if (hits_.empty())
        return;
    const int n = static_cast<int>(hits_.size());
    int k = neighbourHit(forward);
    if (k < 0 || k >= n) {
        // With three hits, 3 wraps to 0 going forward and -1 wraps to 2 going back.
        k = forward ? 0 : n - 1;
        searchBar->showNote(forward ? QStringLiteral("末尾まで検索したので先頭から続けます")
                                    : QStringLiteral("先頭まで検索したので末尾から続けます"));
    }
    goToHit(k);
}

// k must be a valid index into hits_, as it is not checked here. Both current indexes are set
// before the page is drawn, so that the right mark stands out.
void ReaderWindow::goToHit(int k)
{
    currentHit_ = k;
    page_.Renderer().markedCurrent = k;
    showHitCount();
    const TSearchHit& hit = hits_[static_cast<std::size_t>(k)];
    const std::int32_t start = session_.PageStart().offset;
    // The page's end offset is the first one no longer on it. A hit already on the page leaves the
    // page in place and only the marks are redrawn.
    if (hit.offset >= start && hit.offset < session_.PageEndOffset()) {
        drawPage();
        pageView->update();
    } else {
        session_.JumpTo(hit.offset);
    }
}

void ReaderWindow::showHitCount()
{
    // The index counts from 0 and the reader from 1, so index 0 of five hits is shown as 1 and 5.
    searchBar->showCount(currentHit_ + 1, static_cast<int>(hits_.size()));
}

// --- bookmarks ---

namespace {

QString BookmarkFailureText(const QString& path, const std::string& error)
{
    // Both values go into one arg() call, which fills the places in a single pass; a path that
    // itself contains %2 is then left as it is.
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
        showMessageBox(QMessageBox::Warning, BookmarkFailureText(bookmarksPath(), error));
        return;
    }
    // The message gives way by itself after 3000 milliseconds.
    statusBar()->showMessage(
        QStringLiteral("しおりを挟みました: %1").arg(QString::fromStdU16String(mark.excerpt)),
        3000);
}

void ReaderWindow::showBookmarks()
{
    if (!session_.HasDocument())
        return;
    BookmarksDialog dlg(this);
    std::vector<TBookmark> marks;
    // Reads the bookmarks anew and rebuilds the dialog's rows from them, with select as the id to
    // be chosen. The handlers below share dlg and marks by reference, which holds because exec()
    // keeps this method running while the dialog is open.
    const auto refresh = [this, &dlg, &marks](std::uint64_t select) {
        std::string error;
        if (!session_.Bookmarks(marks, &error))
            showMessageBox(
                QMessageBox::Warning,
                QStringLiteral("しおりを読み込めませんでした。\n%1\n%2")
                    .arg(QDir::toNativeSeparators(bookmarksPath()), QString::fromStdString(error)));
        const TPaginator& pages = session_.Pages();
        const std::int32_t all = std::max(session_.FileAllChars(), 1);
        std::vector<BookmarksDialog::Entry> entries;
        // Page numbers are used only once the pagination is done; until then the place is a
        // percentage, so offset 45,000 of 150,000 characters reads 30 %.
        for (const TBookmark& m : marks)
            entries.push_back(
                {m.id,
                 pages.Done() ? QStringLiteral("%1 ページ").arg(pages.PageOf(m.offset))
                              : QStringLiteral("%1 %").arg(std::int64_t(m.offset) * 100 / all),
                 QString::fromStdU16String(m.excerpt), QString::fromStdU16String(m.note)});
        dlg.setEntries(entries, select);
    };
    // The pointer leads into marks and must not be used after refresh, which fills that vector
    // again.
    const auto find = [&marks](std::uint64_t id) -> const TBookmark* {
        for (const TBookmark& m : marks)
            if (m.id == id)
                return &m;
        return nullptr;
    };
    const auto failed = [this](const std::string& error) {
        showMessageBox(QMessageBox::Warning, BookmarkFailureText(bookmarksPath(), error));
    };
    connect(&dlg, &BookmarksDialog::addRequested, &dlg, [&] {
        TBookmark mark;
        if (std::string error; !session_.AddBookmark(std::u16string(), &mark, &error))
            failed(error);
        refresh(mark.id);
    });
    connect(&dlg, &BookmarksDialog::jumpRequested, &dlg, [&](std::uint64_t id) {
        if (const TBookmark* m = find(id)) {
            // The offset is held within the text: in a document of 1000 characters a mark at 1200
            // goes to 999, and in an empty one to 0.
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
        // ok tells a cancelled dialog from an emptied field, so a note can be cleared by
        // confirming an empty text.
        if (!ok)
            return;
        if (std::string error; !session_.SetBookmarkNote(id, note.toStdU16String(), &error))
            failed(error);
        // The list is read again after a failure too, so that it shows what is stored and not what
        // was typed.
        refresh(id);
    });
    connect(&dlg, &BookmarksDialog::deleteRequested, &dlg, [&](std::uint64_t id) {
        if (std::string error; !session_.RemoveBookmark(id, &error))
            failed(error);
        refresh(0);
    });
    // The list is filled once before the dialog opens; afterwards only the handlers renew it.
    refresh(0);
    dlg.exec();
}
