// Search in the open document: the search bar below the page, its hits
// counted on a worker over the document (which never changes once loaded),
// marked on the page, and stepped through in order.
#pragma once

#include <QObject>
#include <vector>

#include "document/text_search.h"
#include "session/background_job.h"
#include "session/reading_session.h"

class PageArea;
class SearchBar;

class SearchController : public QObject {
    Q_OBJECT
public:
    // bar is the window's search bar, page the page the hits are marked on.
    SearchController(TReadingSession& session, PageArea& page, SearchBar& bar,
                     QObject* parent = nullptr);

    // The hits of the search in force, in offset order, and the one the
    // page was last moved to (-1: none yet); nothing while counting.
    const std::vector<TSearchHit>& hits() const { return hits_; }
    int currentHit() const { return currentHit_; }
    bool pending() const { return job_.Pending(); }

    // The bar opens with its field focused; closing it forgets the hits.
    void show();
    void close();
    // The hit after or before the current one, round at the ends with a note.
    void findNext() { findAdjacent(true); }
    void findPrevious() { findAdjacent(false); }
    // Counts the hits of the bar's query anew.
    void restart();
    // A count in progress is dropped.
    void stop() { job_.Cancel(); }
    // Offsets differ in a document loaded anew: the search starts over once
    // its page is in place.
    void documentLoaded();

private:
    void forgetHits();
    void findAdjacent(bool forward);
    void finished(std::vector<TSearchHit> hits);
    void goToHit(int k);
    void showHitCount();
    // The hit after or before the current one when it is on the page; else
    // the first hit from the page on (forward) or the last before it. May be
    // -1 or the number of hits: none that way.
    int neighbourHit(bool forward) const;

    TReadingSession& session_;
    PageArea& page_;
    SearchBar& bar_;
    std::vector<TSearchHit> hits_;
    int currentHit_ = -1;
    TBackgroundJob job_;
};
