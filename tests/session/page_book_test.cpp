// The page book: small books of the full notation paged as the reader pages
// them, compared with tests/data/layout/pages.txt. Each case is a rule of
// the page (a heading kept with its text, a centred page of its own, blocks
// that close, a box across a page, a short end, horizontal rows in a
// vertical page, the true last page) in one direction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/test_metrics.h"
#include "session/reading_session.h"

#include "../document/test_util.h"
#include "../support/golden_rows.h"
#include "../support/session_settings.h"

namespace {

struct PageCase {
    int lineNumber = 0;
    std::string text; // lines joined by ↵
    bool vertical = false;
    std::string expected;
};

void PrintTo(const PageCase& c, std::ostream* os)
{
    *os << "pages.txt:" << c.lineNumber << (c.vertical ? " vertical" : " horizontal");
}

std::vector<PageCase> ReadPageCases()
{
    std::vector<PageCase> cases;
    for (const GoldenRow& row : ReadGoldenRows("pages.txt")) {
        PageCase c;
        c.lineNumber = row.lineNumber;
        c.text = row.text;
        c.expected = row.expected;
        for (const std::string& word : row.options) {
            if (word == "vertical")
                c.vertical = true;
            else if (word != "horizontal")
                ADD_FAILURE() << "pages.txt:" << row.lineNumber << ": unknown option " << word;
        }
        cases.push_back(c);
    }
    return cases;
}

// The pages from the top to the last, as the session plans them: each
// display line that takes room as idx[.line]/feed, then @start when its text
// starts away from the line head, vN for a horizontal row N pixels down the
// page, ~N when a centred page moves it N pixels across, and b when boxed;
// "|" between pages, "end=K" the page End shows, and "up=" the page Page Up
// goes to from each page after the first and "walk=" where the walk back
// that stands in for it before the pages are counted goes ("?" a start
// between pages).
std::string DescribePages(TReadingSession& session)
{
    TPositionModel& position = session.Position();
    std::string out;
    std::vector<std::pair<std::int32_t, std::int32_t>> starts;
    std::int32_t idx = 0;
    std::int32_t line = 0;
    for (int page = 0; page < 100; ++page) {
        const TPagePlan plan = position.PlanPage(idx, line, session.PageLines());
        if (page > 0)
            out += " |";
        if (!plan.lines.empty())
            starts.emplace_back(plan.lines.front().idx, plan.lines.front().line);
        for (const TPageLine& l : plan.lines) {
            if (position.FeedsOf(l.idx, l.line) == 0)
                continue; // annotations alone
            const TLineLayout& lay = position.LayoutOf(l.idx);
            const bool row = lay.rowMeasure > 0;
            out += ' ' + std::to_string(l.idx);
            if (l.line > 0)
                out += '.' + std::to_string(l.line);
            out += '/' + std::to_string(l.feed);
            if (const int start = lay.StartOf(l.line) + (row ? 0 : l.along))
                out += '@' + std::to_string(start);
            if (row)
                out += 'v' + std::to_string(l.along);
            if (l.across)
                out += '~' + std::to_string(l.across);
            if ((*position.Document())[static_cast<std::size_t>(l.idx)].block.boxed)
                out += 'b';
        }
        if (plan.last)
            break;
        idx = plan.nextIdx;
        line = plan.nextLine;
    }
    const auto pageAt = [&](std::int32_t i, std::int32_t l) {
        for (std::size_t k = 0; k < starts.size(); ++k)
            if (starts[k].first == i && starts[k].second == l)
                return std::to_string(k);
        return std::string("?");
    };
    session.JumpTo(session.ResolveScroll(TScrollBarKind::Vertical, TScrollRequest::Bottom, 0));
    out += " end=" + pageAt(session.PageStart().line, session.PageStart().displayLine);
    // Where Page Up from each page after the first lands, before the pages
    // are counted and after.
    // Where Page Up from each page after the first lands: the page before
    // as counted, and the walk back by a page's feeds that stands in for it
    // until the pages are counted.
    for (std::size_t k = 1; k < starts.size(); ++k) {
        session.JumpTo(position.GetCharOffset(starts[k].first, starts[k].second));
        session.JumpTo(session.ResolveScroll(TScrollBarKind::Vertical, TScrollRequest::PageUp, 0));
        out += (k == 1 ? " up=" : ",") +
               pageAt(session.PageStart().line, session.PageStart().displayLine);
    }
    for (std::size_t k = 1; k < starts.size(); ++k) {
        std::int32_t i = 0;
        const std::int32_t l =
            position.PreviousPageStart(starts[k].first, starts[k].second, session.PageLines(), i);
        out += (k == 1 ? " walk=" : ",") + pageAt(i, l);
    }
    return out.substr(1);
}

class PageBook : public testing::TestWithParam<PageCase> {};

// Fixed metrics on a 170 x 240 page: horizontal lines of ten 17-pixel cells,
// ten to a page; vertical columns of ten 23-pixel cells, six to a page.
TEST_P(PageBook, Pages)
{
    const PageCase& c = GetParam();
    TempDir dir;
    TTestMetrics metrics;
    TReadingSession session(metrics);
    session.SetRecordList((dir / "orvelflist.cfg").string());
    SetPreference(session, &TReadingSession::TPreferences::defaultVertical, c.vertical);
    session.SetPageArea(170, 240);
    std::string text = c.text;
    for (std::size_t at; (at = text.find("↵")) != std::string::npos;)
        text.replace(at, std::string("↵").size(), "\r\n");
    const std::string path = dir.Write("book.txt", Sjis(text + "\r\n"));
    ASSERT_TRUE(session.Open(path, U16(path)).ok);
    EXPECT_EQ(DescribePages(session), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Golden, PageBook, testing::ValuesIn(ReadPageCases()));

} // namespace
