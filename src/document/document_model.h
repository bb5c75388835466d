// The loaded document: logical lines holding atoms and ruby strings, addressed
// by character offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/unit_style.h"

// Pairing record attached to every atom and every ruby string.
struct TRubyInfo {
    // Ruby string: position of its base atom in Str. Atom carrying ruby:
    // position of its ruby string in Ruby. Any other atom: -1.
    std::int32_t index = -1;
    // Atom: 1-based position of its first unit in the line it was cut from,
    // or -1. Ruby string: -1.
    std::int32_t stridx = -1;
};

// One atom or ruby string: a slice of its line's text with its record. The
// slice's source attribute bytes (wdrpinfo) sit at the same offsets of the
// line's attribute bytes.
struct TTextEntry {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    TRubyInfo info;
};

// Shared read access of a line's atoms and ruby strings.
template <class Derived> struct TLineTextAccess {
    std::u16string_view Text(const TTextEntry& e) const
    {
        return std::u16string_view(Self().text).substr(e.start, e.length);
    }
    // The entry's source attribute bytes; null when its text is empty.
    const std::uint8_t* wdrpinfo(const TTextEntry& e) const
    {
        return e.length ? Self().attr.data() + e.start : nullptr;
    }
    // The entry's unit styles; null when the line carries none.
    const TUnitStyle* styles(const TTextEntry& e) const
    {
        return e.length && !Self().style.empty() ? Self().style.data() + e.start : nullptr;
    }

private:
    const Derived& Self() const { return static_cast<const Derived&>(*this); }
};

using TTextList = std::vector<TTextEntry>;

// A picture a line shows in place of one unit of its text (U+FFFC, styled
// unit_style::kPicture), at its natural size in pixels: the size the
// notation gives, else the picture's own.
struct TPictureCell {
    std::int32_t unit = 0; // offset of the unit in the line's text
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The picture stands alone on its line: a block figure scaled to fit the
    // page, not a picture inside the line.
    bool figure = false;
};

// A line's atoms and ruby strings while they are being cut; reused from line
// to line so the cutting allocates nothing once warm.
struct TLineText : TLineTextAccess<TLineText> {
    std::u16string text;                // every entry's units, each entry contiguous
    std::vector<std::uint8_t> attr;     // one source attribute byte per unit of text
    std::vector<TUnitStyle> style;      // empty, or one style word per unit of text
    TTextList Str;                      // atoms, in line order
    TTextList Ruby;                     // ruby strings, in line order
    std::vector<TPictureCell> pictures; // in line order

    void Clear();
};

// A line's atoms and ruby strings as stored in the document, in one block of
// the document's arena.
struct TLineAtoms : TLineTextAccess<TLineAtoms> {
    std::u16string_view text;
    std::span<const std::uint8_t> attr;
    std::span<const TUnitStyle> style; // empty, or one per unit of text
    std::span<const TTextEntry> Str;
    std::span<const TTextEntry> Ruby;
    std::span<const TPictureCell> pictures;
};

// Sum of the lengths, in UTF-16 units, of the texts of a list.
std::int32_t TotalLength(std::span<const TTextEntry> list);

// Where a line stands in the document, as the full notation reads it.
enum class TLinePart : std::uint8_t {
    Body,
    SymbolKey, // between the dashed lines of the header: shown as written
    Footer,    // from the last line starting 底本： on: no blocks, headings or breaks
};

// A break the line starts with: the text goes on at the top of a new page.
enum class TPageBreak : std::uint8_t {
    None,
    Page,   // 改ページ
    Recto,  // 改丁: the next recto page
    Spread, // 改見開き: the next spread
    Column, // 改段: the next column
};

// What the full notation says of a line as a whole: its part of the
// document, the blocks it stands in and the breaks before it.
struct TLineBlock {
    static constexpr std::int16_t kNoEndAlign = -1;

    TLinePart part = TLinePart::Body;
    // The line holds only block or break annotations and shows nothing.
    bool annotationsOnly = false;
    // Cells between the line head and the text: on the first display line of
    // the paragraph, and on its continuation lines.
    std::uint8_t indentFirst = 0;
    std::uint8_t indentRest = 0;
    // Text set flush to the line end, this many cells short of it; from
    // endAlignFrom (the character offset in the line where it starts: 0 for
    // the whole line). kNoEndAlign when nothing is.
    std::int16_t endAlign = kNoEndAlign;
    std::int32_t endAlignFrom = 0;
    // At most this many cells from the indent on (0: the page's length).
    std::uint8_t lineLimit = 0;
    // The line is a heading of this level (1 大, 2 中, 3 小), 0 if not.
    std::uint8_t heading = 0;
    bool boxed = false;      // inside a ruled box
    bool centred = false;    // each display line centred along the line
    bool pageCentre = false; // set in the middle of its page across the lines
    // Inside a 横組み block: in vertical writing its display lines are
    // horizontal rows inside the page (typeset lines only).
    bool sidewaysRows = false;
    // The line sets a picture as a figure of its own (or the description of
    // a missing one in its place); the line gives a caption (［＃キャプション］
    // …, 「…」はキャプション). A figure keeps to the page of the caption after it.
    bool figure = false;
    bool caption = false;
    TPageBreak breakBefore = TPageBreak::None;
};

// A heading of the document, for its table of contents.
struct THeading {
    std::uint8_t level = 0;  // 1 大, 2 中, 3 小
    std::u16string text;     // as shown, without ruby
    std::int32_t line = 0;   // the logical line
    std::int32_t offset = 0; // the character offset of its first character
};

class TLogicalLineInfo {
public:
    // Null for an empty line (one that kept no byte >= 0x20); the atoms and
    // ruby strings otherwise. Owned by the document's arena.
    const TLineAtoms* atoms = nullptr;

    std::int32_t Position = 0; // character offset of the line's first unit
    std::int32_t linesize = 0; // character-offset units the line covers
    TLineBlock block;

    bool IsEmptyLine() const { return atoms == nullptr; }
};

// The document: logical lines in file order, and the arena that holds their
// text. A document never changes after loading, so its text is packed in a
// few large blocks instead of several small allocations per line.
class TDocumentLines {
public:
    using iterator = std::vector<TLogicalLineInfo>::iterator;
    using const_iterator = std::vector<TLogicalLineInfo>::const_iterator;

    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    TLogicalLineInfo& operator[](std::size_t i) { return lines_[i]; }
    const TLogicalLineInfo& operator[](std::size_t i) const { return lines_[i]; }
    TLogicalLineInfo& back() { return lines_.back(); }
    const TLogicalLineInfo& back() const { return lines_.back(); }
    iterator begin() { return lines_.begin(); }
    iterator end() { return lines_.end(); }
    const_iterator begin() const { return lines_.begin(); }
    const_iterator end() const { return lines_.end(); }
    void push_back(TLogicalLineInfo&& line) { lines_.push_back(std::move(line)); }
    void reserve(std::size_t n) { lines_.reserve(n); }

    // Copies a cut line into the arena; the result lives as long as the list.
    const TLineAtoms* Store(const TLineText& t);
    // Moves other's lines to the end of this list and takes over the arena
    // blocks their text lies in, copying no text. Headings, pictures and
    // the style summary are left to the caller; other ends empty.
    void Adopt(TDocumentLines&& other);
    // Gives the memory of the arena's unused room back to the system; the
    // list may still store lines after.
    void ReleaseSpareRoom();

    // Every style any unit carries, or-ed together: what the page must make
    // room for. Zero in the as-written mode.
    TUnitStyle styleSummary = 0;
    // The headings in document order; none in the as-written mode.
    std::vector<THeading> headings;
    // Where the pictures the lines show come from: the file name the
    // notation gives (a bare name, no folder) and its description, by line
    // and unit, in document order.
    struct TPicture {
        std::int32_t line = 0;
        std::int32_t unit = 0;
        std::string file;
        std::u16string description;
    };
    std::vector<TPicture> pictures;

private:
    void* Allocate(std::size_t bytes);

    std::vector<TLogicalLineInfo> lines_;
    struct FreeBlock {
        void operator()(std::byte* p) const;
    };
    std::vector<std::unique_ptr<std::byte[], FreeBlock>> blocks_;
    std::size_t nextBlock_ = 64 * 1024;
    std::byte* free_ = nullptr;
    std::size_t left_ = 0;
};
