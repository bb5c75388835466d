// Finding a text in a loaded document: its base text line by line, and
// optionally its ruby readings, with full-width/half-width forms,
// hiragana/katakana and letter case optionally taken as equal.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "document/document_model.h"

struct TSearchOptions {
    bool includeRuby = false; // also search the ruby readings, each ruby string on its own
    bool foldWidth = false; // full-width and half-width forms equal (ＡＢ１ = AB1, ｶﾞ = ガ,
                            // ideographic space = space)
    bool foldKana = false;  // hiragana and katakana equal (ア = あ, ヴ = ゔ, ヽヾ = ゝゞ)
    bool foldCase = false;  // capital and small letters equal (A = a, Ａ = ａ, Ω = ω)
};

// A hit: the character offsets [offset, end) from its first matched unit to
// one past its last; inRuby: it lies in a ruby string.
struct TSearchHit {
    std::int32_t offset = 0;
    std::int32_t end = 0;
    bool inRuby = false;

    bool operator==(const TSearchHit&) const = default;
};

// Every hit of query in doc, in offset order. A hit never crosses a logical
// line. The base text of a line is searched as one string, so a hit may span
// atoms: its [offset, end) then also covers the ruby units between them
// (inRuby false says that only its base cells are matched). Each ruby string
// that has cells (TLineUnits) is searched on its own. The scan is from the
// left without overlaps: after a hit it goes on after the hit's last unit. A
// hit never starts or ends inside a surrogate pair. An empty query has no
// hits. When cancel is given and becomes set, the search stops early with
// the hits found so far. Reads only doc and query: any number of searches
// may run at once.
std::vector<TSearchHit> FindAll(const TDocumentLines& doc, std::u16string_view query,
                                const TSearchOptions& options,
                                const std::atomic<bool>* cancel = nullptr);
