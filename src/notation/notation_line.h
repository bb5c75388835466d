// One line typeset as the full notation means it: external characters
// resolved, ruby cut with an implicit base of one script, the doubled
// repetition mark as one long mark, accent groups composed, editorial notes
// hidden, emphasis marks, side lines, bold and italic as unit styles, glosses
// and left ruby as ruby strings on their side. An annotation it cannot apply
// stays in the text as written.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_model.h"
#include "document/ruby.h"
#include "notation/annotation_scanner.h"
#include "notation/picture_probe.h"

// The text an inline piece of notation shows (a ruby text, the Y of a gloss):
// external characters resolved and the doubled repetition mark joined; any
// annotation in it stays as written.
std::u16string InlineNotationText(std::u16string_view s);

// What a builder carries from one line to the next: the blocks open across
// lines (bold, indents, boxes, headings …) and the break waiting for the
// next line. Two builders in equal states build the lines after alike.
struct TBlockState {
    TUnitStyle style = 0; // of ここから太字 and the like
    bool indent = false;
    int indentFirst = 0;
    int indentRest = 0;
    int endAlign = TLineBlock::kNoEndAlign;
    int lineLimit = 0;
    bool box = false;
    int heading = 0;
    bool headingGoesOn = false; // a line of the heading block has been seen
    bool pageCentre = false;
    bool centre = false; // 中央揃え of a combined block start
    // The blocks a combined start (ここから４字下げ、罫囲み …) opened together,
    // one bit per TFormKind, and the styles it set: an end of one closes all.
    std::uint32_t combinedKinds = 0;
    TUnitStyle combinedStyle = 0;
    TPageBreak pendingBreak = TPageBreak::None;
    // Set when a block start taken said more than the reader knows
    // (ここから２字下げ、「レ」は返り点): the directive is applied and the
    // annotation stays in the text as a note.
    bool noteLeft = false;

    bool operator==(const TBlockState&) const = default;
};

class TNotationLineBuilder {
public:
    explicit TNotationLineBuilder(std::shared_ptr<const TUnitClasses> units);
    TNotationLineBuilder(TNotationLineBuilder&&) noexcept;
    TNotationLineBuilder& operator=(TNotationLineBuilder&&) noexcept;
    ~TNotationLineBuilder();

    // Cuts one line, without its line break, into out (cleared first) and
    // returns what the line is as a whole. Lines are given in file order:
    // blocks of bold, italic and marks (ここから太字 …) carry over to the lines
    // after them until they close; a footer line closes them.
    TLineBlock Build(std::u16string_view line, TLinePart part, TLineText& out);
    // Where the pictures the lines name are looked for. Without a probe no
    // picture is there: each shows its description instead.
    void SetPictureProbe(TPictureProbe probe);
    // The file names and descriptions of the pictures of the line built last,
    // one for each of out.pictures, in the same order.
    struct TPictureName {
        std::string file;
        std::u16string description;
    };
    const std::vector<TPictureName>& LinePictures() const;
    // The headings of the line built last, with the character offset of
    // their first character in the line and line 0.
    const std::vector<THeading>& LineHeadings() const;
    // The first of them goes on from the line before: a heading block of
    // several lines is one heading.
    bool HeadingGoesOn() const;
    // The state carried to the next line, and setting it: a builder given
    // another's state goes on as that one would.
    const TBlockState& CarriedState() const;
    void SetCarriedState(const TBlockState& state);
    // Lines of plain text and ruby alone, which most lines are, take a
    // shorter way to the same result when the blocks open allow it. Off,
    // every line takes the general way; tests compare the two.
    void SetShortcut(bool on);

private:
    struct TState;
    std::unique_ptr<TState> s_;
};
