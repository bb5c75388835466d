/*
 * Walks the lines once, in order, and returns at the first broken rule, so a message describes the
 * earliest failure only. A running offset ties the lines together and ends as the total to
 * compare. Within a line the length comes first, then the slices of both lists, then the pairing
 * between them.
 */
#include "document/document_invariants.h"

namespace {

std::string CheckEntries(const TLineAtoms& t, std::span<const TTextEntry> list, const char* what)
{
    for (const TTextEntry& e : list) {
        // Widened before adding, so a large 32-bit start and length cannot wrap round and pass.
        if (std::size_t(e.start) + e.length > t.text.size())
            return std::string(what) + " entry outside its line's text";
        if (t.attr.size() != t.text.size())
            return "attribute bytes and text differ in length";
        if (!t.style.empty() && t.style.size() != t.text.size())
            return "styles and text differ in length";
        if ((t.wdrpinfo(e) == nullptr) != (e.length == 0))
            return std::string(what) + " attribute bytes null exactly when the text is empty";
    }
    return {};
}

} // namespace

std::string CheckDocumentInvariants(const TDocumentLines& lines, std::int32_t FileAllChars)
{
    // 64-bit, so a sum too big for FileAllChars shows up as a difference instead of overflowing.
    std::int64_t pos = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TLogicalLineInfo& line = lines[i];
        const std::string where = "line " + std::to_string(i) + ": ";
        if (line.Position != pos)
            return where + "position does not chain";
        if (!line.atoms) {
            if (line.linesize != 1)
                return where + "empty line with linesize other than 1";
        } else {
            const TLineAtoms& t = *line.atoms;
            if (line.linesize != TotalLength(t.Str) + TotalLength(t.Ruby))
                return where + "linesize differs from the atoms and ruby strings";
            if (std::string e = CheckEntries(t, t.Str, "atom"); !e.empty())
                return where + e;
            if (std::string e = CheckEntries(t, t.Ruby, "ruby"); !e.empty())
                return where + e;
            for (std::size_t r = 0; r < t.Ruby.size(); ++r) {
                const TRubyInfo& info = t.Ruby[r].info;
                // Must come before the lookup in Str below; the default index of -1 is rejected
                // here too.
                if (info.index < 0 || std::size_t(info.index) >= t.Str.size())
                    return where + "ruby string names no atom";
                // A base names its first string; a second one (set on the
                // other side) follows it.
                const std::int32_t first = t.Str[info.index].info.index;
                const auto ri = static_cast<std::int32_t>(r);
                if (first != ri && !(first == ri - 1 && t.Ruby[r - 1].info.index == info.index))
                    return where + "base atom does not name its ruby string";
            }
        }
        // Linesizes 1, 5 and 3 require positions 0, 1 and 6, and FileAllChars 9.
        pos += line.linesize;
    }
    // A document without lines passes only with FileAllChars 0.
    if (pos != FileAllChars)
        return "FileAllChars differs from the sum of linesize";
    return {};
}
