// Lines of the system's own list files, whatever line ends they were written with.
#pragma once

#include <cstddef>
#include <string_view>

// Calls visit(line) for every line of bytes: CR LF, LF and lone CR all end a
// line; a final line end adds no empty line.
template <typename Visit> void ForEachListLine(std::string_view bytes, Visit visit)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        visit(bytes.substr(start, i - start));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        visit(bytes.substr(start));
}
