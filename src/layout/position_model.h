// Conversions between character offsets and display positions (a logical
// line and one of its display lines), steps by display lines, and the page
// start. Lines are laid out on the spot when first touched at a line length.
#pragma once

#include <cstdint>

#include "document/document_model.h"
#include "layout/layout_engine.h"

class TPositionModel {
public:
    explicit TPositionModel(TLayoutEngine& engine) : engine_(engine) {}

    // The open document, or null.
    void SetDocument(TOrvelList* list) { list_ = list; }
    TOrvelList* Document() const { return list_; }

    // Where the current page starts.
    std::int32_t displstartidx = 0;
    std::int32_t displstartline = 0;
    std::int32_t dispstartchar = 0;

    // First character offset of display position (idx, line); -1 without a
    // document or for a missing line.
    std::int32_t GetByteOffset(std::int32_t idx, std::int32_t line);
    // The display position that holds charpos: sets idx, returns the display
    // line. An offset at or after the end answers the last display line.
    std::int32_t GetLineOffset(std::int32_t charpos, std::int32_t& idx);
    // The display position n display lines after / before (idx, line),
    // stopping at the last / first display line of the document.
    std::int32_t GetLogicalLineOffsetInc(std::int32_t idx, std::int32_t line, std::int32_t n,
                                         std::int32_t& ridx);
    std::int32_t GetLogicalLineOffsetDec(std::int32_t idx, std::int32_t line, std::int32_t n,
                                         std::int32_t& ridx);

    // Lays li out for the current line length unless its layout is for it.
    void EnsureLaidOut(TLogicalLineInfo& li);

private:
    TLayoutEngine& engine_;
    TOrvelList* list_ = nullptr;
};
