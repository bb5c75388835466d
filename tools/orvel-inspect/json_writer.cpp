/*
 * Alternates between converting runs of plain UTF-16 to UTF-8 in bulk and escaping the single unit
 * that ended each run.
 */
#include "json_writer.h"

#include <cstdio>

#include "platform/utf.h"

void AppendJsonString(std::string& out, std::u16string_view s)
{
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        // Copy the longest stretch that needs no escaping in one conversion.
        std::size_t j = i;
        while (j < s.size()) {
            char16_t c = s[j];
            if (c < 0x20 || c == '"' || c == '\\')
                break;
            // A whole pair is copied; an unpaired half is escaped.
            if (IsSurrogate(c) && CodePointLength(s, j) == 1)
                break;
            // Steps over both halves of a pair, so the second is never tested alone.
            j += CodePointLength(s, j);
        }
        out += Utf16ToUtf8(s.substr(i, j - i));
        if (j == s.size())
            break;
        char16_t c = s[j];
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
        }
        // Whatever stopped the run is one unit, even an unpaired half.
        i = j + 1;
    }
    out.push_back('"');
}
