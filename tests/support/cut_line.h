// A line cut by hand, as the full notation hands lines over: atoms with their
// unit styles, and ruby strings on the right or the left of the last atom.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "document/document_model.h"
#include "document/unit_style.h"

class CutLine {
public:
    // An unstyled line keeps no style words at all, as an as-written one.
    explicit CutLine(bool styled = true) : styled_(styled) {}

    CutLine& Atom(std::u16string_view s, TUnitStyle style = 0)
    {
        t_.Str.push_back(Entry(s, style, -1));
        return *this;
    }
    // A string on the last atom; a left one carries kLeftSide on its units.
    CutLine& Ruby(std::u16string_view s, bool left = false)
    {
        const auto atom = static_cast<std::int32_t>(t_.Str.size()) - 1;
        t_.Ruby.push_back(Entry(s, left ? unit_style::kLeftSide : 0, atom));
        return *this;
    }
    TLineText& Text() { return t_; }
    const TLineText& Text() const { return t_; }

    // Appends the line to doc after its last line.
    void AppendTo(TDocumentLines& doc) const
    {
        TLogicalLineInfo line;
        line.atoms = doc.Store(t_);
        line.Position = doc.empty() ? 0 : doc.back().Position + doc.back().linesize;
        line.linesize = static_cast<std::int32_t>(t_.text.size());
        doc.push_back(std::move(line));
    }

private:
    TTextEntry Entry(std::u16string_view s, TUnitStyle style, std::int32_t atom)
    {
        TTextEntry e;
        e.start = static_cast<std::uint32_t>(t_.text.size());
        e.length = static_cast<std::uint32_t>(s.size());
        e.info.index = atom;
        t_.text += s;
        t_.attr.insert(t_.attr.end(), s.size(), 0);
        if (styled_)
            t_.style.insert(t_.style.end(), s.size(), style);
        return e;
    }

    bool styled_;
    TLineText t_;
};
