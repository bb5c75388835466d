#include "layout/position_model.h"

#include <algorithm>

void TPositionModel::EnsureLaidOut(TLogicalLineInfo& li)
{
    const int lw = engine_.GetAreaWidth();
    if (li.DrawWidth != lw)
        engine_.RebuildVramData(lw, li, false);
}

std::int32_t TPositionModel::GetByteOffset(std::int32_t idx, std::int32_t line)
{
    if (!list_ || idx < 0 || static_cast<std::size_t>(idx) >= list_->size())
        return -1;
    TLogicalLineInfo& li = (*list_)[idx];
    EnsureLaidOut(li);
    if (line >= li.LineCount)
        line = li.LineCount - 1;
    if (line < 0)
        line = 0;
    const std::int32_t c = li.LineIndex[line];
    if (c < li.linesize)
        return li.Position + c;
    return li.Position + li.linesize - 1;
}

std::int32_t TPositionModel::GetLineOffset(std::int32_t charpos, std::int32_t& idx)
{
    idx = 0;
    if (!list_ || list_->empty())
        return 0;
    // Positions never decrease, so the only line that can hold charpos is the
    // last one starting at or before it: the same answer as a walk from the top.
    auto after = std::upper_bound(list_->begin(), list_->end(), charpos,
                                  [](std::int32_t pos, const TLogicalLineInfo& li) {
                                      return pos < li.Position;
                                  });
    if (after != list_->begin()) {
        TLogicalLineInfo& li = *(after - 1);
        const std::int64_t r = std::int64_t(charpos) - li.Position;
        if (r < li.linesize) {
            EnsureLaidOut(li);
            idx = static_cast<std::int32_t>(after - 1 - list_->begin());
            for (std::int32_t k = 0; k + 1 < li.LineCount; ++k)
                if (li.LineIndex[k] <= r && r < li.LineIndex[k + 1])
                    return k;
            return li.LineCount - 1;
        }
    }
    idx = static_cast<std::int32_t>(list_->size() - 1);
    TLogicalLineInfo& last = list_->back();
    EnsureLaidOut(last);
    return last.LineCount - 1;
}

std::int32_t TPositionModel::GetLogicalLineOffsetInc(std::int32_t idx, std::int32_t line,
                                                     std::int32_t n, std::int32_t& ridx)
{
    TLogicalLineInfo& li = (*list_)[idx];
    EnsureLaidOut(li);
    const std::int32_t a = li.LineCount - 1 - line;
    if (a >= n) {
        ridx = idx;
        return line + n;
    }
    n -= a;
    for (std::size_t i = static_cast<std::size_t>(idx) + 1;; ++i) {
        if (i >= list_->size()) {
            ridx = static_cast<std::int32_t>(list_->size() - 1);
            return list_->back().LineCount - 1;
        }
        TLogicalLineInfo& next = (*list_)[i];
        EnsureLaidOut(next);
        if (next.LineCount >= n) {
            ridx = static_cast<std::int32_t>(i);
            return n - 1;
        }
        n -= next.LineCount;
    }
}

std::int32_t TPositionModel::GetLogicalLineOffsetDec(std::int32_t idx, std::int32_t line,
                                                     std::int32_t n, std::int32_t& ridx)
{
    TLogicalLineInfo& li = (*list_)[idx];
    EnsureLaidOut(li);
    if (line >= n) {
        ridx = idx;
        return line - n;
    }
    n -= line;
    for (std::int32_t i = idx - 1;; --i) {
        if (i < 0) {
            ridx = 0;
            return 0;
        }
        TLogicalLineInfo& prev = (*list_)[i];
        EnsureLaidOut(prev);
        if (prev.LineCount >= n) {
            ridx = i;
            return prev.LineCount - n;
        }
        n -= prev.LineCount;
    }
}
