#include "layout/paginator.h"

#include <algorithm>

void TPaginator::Reset()
{
    starts_.clear();
    idx_ = 0;
    line_ = 0;
    carriedFresh_ = false;
    done_ = false;
}

bool TPaginator::Step(TPositionModel& position, int feeds, int budget)
{
    const TDocumentLines* list = position.Document();
    if (done_ || !list || list->empty()) {
        done_ = true;
        return false;
    }
    TLayoutCache& layouts = position.Layouts();
    for (int laidOut = 0; laidOut < budget;) {
        // Which lines this page touches that had no layout before.
        const std::int32_t from = idx_;
        std::vector<bool> fresh;
        for (std::int32_t i = from; i < static_cast<std::int32_t>(list->size()) &&
                                    fresh.size() < static_cast<std::size_t>(feeds) + 1;
             ++i)
            fresh.push_back(layouts[static_cast<std::size_t>(i)].drawWidth < 0);
        // The line the last page ended in was laid out by the count too.
        if (!fresh.empty() && carriedFresh_)
            fresh[0] = true;
        const TPagePlan plan = position.PlanPage(idx_, line_, feeds);
        // Blank lines after the last text make no page of their own (as
        // written, they always have).
        const bool blankEnd =
            plan.last && !plan.content && !starts_.empty() && position.Engine().Config().typeset;
        if (plan.lines.empty() || blankEnd) {
            done_ = true;
            return false;
        }
        starts_.push_back(position.GetCharOffset(plan.lines.front().idx, plan.lines.front().line));
        const std::int32_t lastIdx = plan.lines.back().idx;
        const std::int32_t upTo = plan.last ? lastIdx + 1 : plan.nextIdx;
        // Lines the page is done with, laid out only now, are let go.
        for (std::int32_t i = from; i < upTo; ++i) {
            const std::size_t k = static_cast<std::size_t>(i - from);
            if (k < fresh.size() && fresh[k])
                layouts[static_cast<std::size_t>(i)].Drop();
        }
        laidOut += std::max(upTo - from, 1);
        if (plan.last) {
            done_ = true;
            return false;
        }
        const std::size_t carried = static_cast<std::size_t>(plan.nextIdx - from);
        carriedFresh_ = carried < fresh.size() && fresh[carried];
        idx_ = plan.nextIdx;
        line_ = plan.nextLine;
    }
    return true;
}

std::int32_t TPaginator::PageOf(std::int32_t offset) const
{
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<std::int32_t>(after - starts_.begin());
}
