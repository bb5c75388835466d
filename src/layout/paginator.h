// The pages of the whole document for one page size, found a slice at a time
// so that a window can count them while it stays responsive.
#pragma once

#include <cstdint>
#include <vector>

#include "layout/position_model.h"

class TPaginator {
public:
    // Starts over: no page known yet.
    void Reset();
    // Paginates on from where the last slice stopped, laying out at most
    // about budget logical lines; true while pages remain to be found. A line
    // laid out only for counting is dropped again, so the layouts kept stay
    // those of the lines read.
    bool Step(TPositionModel& position, int feeds, int budget);

    bool Done() const { return done_; }
    // The pages found so far, by the offset of their first character.
    const std::vector<std::int32_t>& PageStarts() const { return starts_; }
    // 1-based number of the page holding offset, among those found so far;
    // 0 when none is known.
    std::int32_t PageOf(std::int32_t offset) const;

private:
    std::vector<std::int32_t> starts_;
    std::int32_t idx_ = 0;
    std::int32_t line_ = 0;
    bool carriedFresh_ = false; // line idx_ was laid out only to be counted
    bool done_ = false;
};
