// The text of a loaded document as the reader shows it: each line's base text
// and ruby strings with the character offsets of their units, a stretch of
// base text from an offset on, and the document's title.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_model.h"

// One logical line's units in the order the layout gives them cells: for each
// atom in line order its base units, then the units of its first right ruby
// string, then those of its first left one (only a line with unit styles has
// left strings: their units carry kLeftSide). Any other ruby string of an
// atom gets no cell and is not here. The character offset of a unit is the
// line's Position plus its cell index.
//
// Read reuses the object's buffers, so reading line after line allocates
// nothing once warm. The views stay valid until the next Read and while the
// document lives.
class TLineUnits {
public:
    // One ruby string that has cells: its units, and the offset of the first
    // (its units' offsets follow on one by one).
    struct TRubyRun {
        std::u16string_view text;
        std::int32_t offset = 0;
        std::int32_t atom = 0; // its base atom's index in Str
    };

    void Read(const TLogicalLineInfo& line);

    // The base text: every atom's units, concatenated in line order.
    std::u16string_view Base() const { return base_; }
    // The character offset of base unit i (i < Base().size()).
    std::int32_t BaseOffset(std::size_t i) const;
    // The index of the first base unit whose offset is at least offset;
    // Base().size() when none is.
    std::size_t BaseIndexAt(std::int32_t offset) const;
    // The ruby strings with cells, in cell order (their offsets increase).
    std::span<const TRubyRun> Ruby() const { return ruby_; }
    // The base unit the word holding offset starts with: the first unit of
    // a ruby group's base when offset is in the group (its base or its
    // ruby), the first letter of a Latin word, else BaseIndexAt(offset).
    std::size_t WordStartAt(std::int32_t offset) const;

private:
    // A stretch of base units with consecutive offsets: from base unit
    // baseStart on, at offset offset. A new one starts after each ruby
    // group's strings.
    struct TBaseRun {
        std::uint32_t baseStart = 0;
        std::int32_t offset = 0;
    };

    std::u16string_view base_;
    std::u16string baseCopy_; // when the atoms do not lie end to end in the line's text
    std::vector<TBaseRun> runs_;
    std::vector<TRubyRun> ruby_;
    // Each ruby group: its base's first unit, and the offsets it covers
    // (its base and its strings), [from, to).
    struct TGroup {
        std::uint32_t baseStart = 0;
        std::int32_t from = 0;
        std::int32_t to = 0;
    };
    std::vector<TGroup> groups_;
    // First right and first left string of each atom, or -1.
    std::vector<std::int32_t> right_;
    std::vector<std::int32_t> left_;
};

// The base text (no ruby) shown from the character at offset on: an offset
// inside ruby units starts at the next base unit after them, one inside an
// empty line at the next line, one on the low half of a surrogate pair at the
// pair. It goes on over the following lines, set apart by an ideographic
// space, until maxChars code points; spaces (U+0020, U+3000) at its start are
// skipped. A surrogate pair is never split.
std::u16string ExcerptAt(const TDocumentLines& doc, std::int32_t offset, std::size_t maxChars);

// The base text of the first line that shows any, without ASCII and
// ideographic spaces at either end, at most 80 code points; empty when no
// line shows any.
std::u16string DocumentTitle(const TDocumentLines& doc);
