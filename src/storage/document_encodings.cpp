/*
 * Stores one chosen text encoding per document in a small line-based file. A lookup scans the
 * lines and lets the last match win. Storing takes the folder lock, drops the document's old lines
 * and appends the new choice, so file order doubles as age and trimming from the front removes the
 * oldest.
 */
#include "storage/document_encodings.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/durable_file.h"
#include "storage/config_dir.h"
#include "storage/list_lines.h"

namespace {

// The encodings a line may name. Auto is absent because it means no choice, which is stored as
// having no line.
constexpr TTextEncoding kChoices[] = {TTextEncoding::Cp932, TTextEncoding::Utf8,
                                      TTextEncoding::Utf16LE, TTextEncoding::Utf16BE};

// The checksum and encoding of a line; false for a line that does not read.
bool ParseLine(std::string_view line, std::uint32_t& crc, TTextEncoding& encoding)
{
    const std::size_t tab = line.find('\t');
    // With the tab at index 8 the line has at least 9 characters, so the fixed 8-digit read and
    // substr(9) stay within it. A line without a tab fails here too.
    if (tab != 8)
        return false;
    const auto [end, ec] = std::from_chars(line.data(), line.data() + 8, crc, 16);
    if (ec != std::errc() || end != line.data() + 8)
        return false;
    // The name must match exactly, including case.
    const std::string_view name = line.substr(9);
    for (const TTextEncoding e : kChoices)
        if (name == EncodingName(e)) {
            encoding = e;
            return true;
        }
    return false;
}

bool Read(const std::string& path, std::string& bytes, std::string* error)
{
    return ReadSmallFile(path, ORVEL_ENCODINGS_MAX_BYTES, bytes, error, "encoding file") !=
           TSmallFileStatus::Failed;
}

} // namespace

TTextEncoding FindDocumentEncoding(const std::string& path, std::uint32_t crc)
{
    std::string bytes;
    // An unreadable file is treated like one without a choice, and no reason is passed on.
    if (!Read(path, bytes, nullptr))
        return TTextEncoding::Auto;
    TTextEncoding found = TTextEncoding::Auto;
    ForEachListLine(bytes, [&](std::string_view line) {
        std::uint32_t c = 0;
        TTextEncoding e = TTextEncoding::Auto;
        if (ParseLine(line, c, e) && c == crc)
            found = e; // the last line of a document is its newest choice
    });
    return found;
}

bool StoreDocumentEncoding(const std::string& path, std::uint32_t crc, TTextEncoding encoding,
                           std::string* error)
{
    // Taken before the read and held through the write, so that choices stored meanwhile by other
    // copies holding the lock are kept.
    const TFileLock lock = LockConfigFolderOf(path);
    std::string bytes;
    if (!Read(path, bytes, error))
        return false;
    std::vector<std::string> kept;
    ForEachListLine(bytes, [&](std::string_view line) {
        std::uint32_t c = 0;
        TTextEncoding e = TTextEncoding::Auto;
        // Drops each line of this document, so duplicates collapse into the one appended below.
        // Unreadable lines stay, while empty ones go.
        if (!line.empty() && !(ParseLine(line, c, e) && c == crc))
            kept.emplace_back(line);
    });
    // For Auto nothing is appended, and removing the old lines is what forgets the choice.
    if (encoding != TTextEncoding::Auto) {
        char head[16];
        std::snprintf(head, sizeof head, "%08X\t", static_cast<unsigned>(crc));
        kept.push_back(head + std::string(EncodingName(encoding)));
    }
    // With 1000 lines kept and one appended, size is 1001 and drop is 1, so the first line goes.
    // Unreadable lines count towards the limit as well. The comparison keeps the unsigned
    // subtraction from wrapping when there are fewer.
    const std::size_t drop =
        kept.size() > ORVEL_ENCODINGS_MAX ? kept.size() - ORVEL_ENCODINGS_MAX : 0;
    std::string out;
    for (std::size_t i = drop; i < kept.size(); ++i) {
        out += kept[i];
        out += '\n';
    }
    // Checked before writing, because Read would refuse the larger file and the choices in it
    // would be out of reach.
    if (out.size() > ORVEL_ENCODINGS_MAX_BYTES) {
        if (error)
            *error = path + " would grow too large to be read; it was left as it is";
        return false;
    }
    return WriteFileDurably(path, out, error);
}
