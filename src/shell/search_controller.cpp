/*
 * Takes a query from the search bar to marks on the page. restart() copies the query and options
 * into a background job; the result comes back to finished(), which keeps the hits, gives the
 * renderer one mark per hit and moves to one through goToHit(). hits_, currentHit_ and the
 * renderer's marks belong together, as one index serves them all. Whatever starts or ends a search
 * calls stop() before forgetHits(), so that no late count fills them again.
 */
#include "shell/search_controller.h"

#include <QAction>
#include <QLineEdit>
#include <algorithm>
#include <utility>

#include "dialogs/search_bar.h"
#include "shell/page_area.h"

SearchController::SearchController(TReadingSession& session, PageArea& page, SearchBar& bar,
                                   QObject* parent)
    : QObject(parent), session_(session), page_(page), bar_(bar), job_(session.ResultPoster())
{
    connect(&bar_, &SearchBar::queryChanged, this, &SearchController::restart);
    connect(&bar_, &SearchBar::nextRequested, this, &SearchController::findNext);
    connect(&bar_, &SearchBar::previousRequested, this, &SearchController::findPrevious);
    connect(&bar_, &SearchBar::closeRequested, this, &SearchController::close);
}

void SearchController::show()
{
    // Read before show() makes it true. A bar already open only takes the focus and keeps its
    // hits; one reopened with text in its field counts anew, since close() forgot the hits.
    const bool wasShown = bar_.isVisible();
    bar_.show();
    bar_.focusField();
    if (!wasShown && !bar_.field->text().isEmpty())
        restart();
}

void SearchController::close()
{
    stop();
    bar_.hide();
    forgetHits();
    page_.redraw();
    page_.pageWidget()->setFocus();
}

void SearchController::forgetHits()
{
    hits_.clear();
    currentHit_ = -1;
    page_.page().Renderer().ClearMarks();
}

void SearchController::documentLoaded()
{
    if (!bar_.isVisible())
        return;
    stop();
    forgetHits();
    // Queued, so that the count starts from the event loop and not inside the load that called
    // this; finished() picks its hit by the page start.
    QMetaObject::invokeMethod(this, &SearchController::restart, Qt::QueuedConnection);
}

void SearchController::restart()
{
    stop();
    forgetHits();
    const std::shared_ptr<const TDocumentLines> document = session_.SharedDocument();
    const std::u16string query = bar_.field->text().toStdU16String();
    // The bar is checked here too, since it may have been closed before the queued call from
    // documentLoaded() arrives.
    if (!bar_.isVisible() || !document || query.empty()) {
        bar_.showNothing();
        if (document)
            page_.redraw();
        return;
    }
    TSearchOptions options;
    options.includeRuby = bar_.rubyOption->isChecked();
    options.foldWidth = bar_.widthOption->isChecked();
    options.foldKana = bar_.kanaOption->isChecked();
    options.foldCase = bar_.caseOption->isChecked();
    bar_.showCounting();
    // The worker holds the document; a count of a search since replaced or
    // stopped is dropped.
    job_.Start(
        [document, query, options](const std::atomic<bool>& cancelled) {
            // The captured shared pointer keeps this document alive while the worker reads it,
            // even if the session opens another.
            return FindAll(*document, query, options, &cancelled);
        },
        [this](std::vector<TSearchHit>&& hits) { finished(std::move(hits)); });
}

void SearchController::finished(std::vector<TSearchHit> hits)
{
    hits_ = std::move(hits);
    std::vector<TPageRenderer::TMarkedText> marks;
    marks.reserve(hits_.size());
    // In the order of hits_, so that goToHit() can pass its index on to SetCurrentMark().
    for (const TSearchHit& h : hits_)
        marks.push_back({h.offset, h.end, h.inRuby});
    page_.page().Renderer().SetMarks(std::move(marks));
    if (hits_.empty()) {
        bar_.showNothing();
        page_.redraw();
        return;
    }
    // The first hit from the page on, the first of all past the last.
    const int k = neighbourHit(true);
    goToHit(k < static_cast<int>(hits_.size()) ? k : 0);
}

int SearchController::neighbourHit(bool forward) const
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
    // With hits at 10, 50 and 90 and the page at 60, lower_bound gives 2: forward takes 90,
    // backward 50. A page at 95 gives 3 forward, a page at 5 gives -1 backward; the callers wrap
    // these.
    return static_cast<int>(first - hits_.begin()) - (forward ? 0 : 1);
}

void SearchController::findAdjacent(bool forward)
{
    if (!bar_.isVisible()) {
        show();
        return;
    }
    if (hits_.empty())
        return;
    const int n = static_cast<int>(hits_.size());
    int k = neighbourHit(forward);
    if (k < 0 || k >= n) {
        k = forward ? 0 : n - 1;
        bar_.showNote(forward ? QStringLiteral("末尾まで検索したので先頭から続けます")
                              : QStringLiteral("先頭まで検索したので末尾から続けます"));
    }
    goToHit(k);
}

void SearchController::goToHit(int k)
{
    // k must be a valid index: finished() and findAdjacent() return on empty hits and wrap before
    // they call this. A hit already on the page needs only a redraw for its new mark; any other
    // moves the page.
    currentHit_ = k;
    page_.page().Renderer().SetCurrentMark(k);
    showHitCount();
    const TSearchHit& hit = hits_[static_cast<std::size_t>(k)];
    const std::int32_t start = session_.PageStart().offset;
    if (hit.offset >= start && hit.offset < session_.PageEndOffset())
        page_.redraw();
    else
        session_.JumpTo(hit.offset);
}

void SearchController::showHitCount()
{
    bar_.showCount(currentHit_ + 1, static_cast<int>(hits_.size()));
}
