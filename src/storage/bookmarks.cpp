/*
 * Keeps bookmarks as tab-separated text lines in one small file and turns each line into a
 * TBookmark and back. Loading parses the filled lines, keeps those of one document and sorts them.
 * Adding, changing a note and removing take the folder lock, read the whole file, build its new
 * content in memory and replace it; the lock must come before the read, or a change another copy
 * made in between would be overwritten. Parsing and formatting must agree on field order, digit
 * widths and escapes, because loading passes over a line that does not parse.
 */
#include "storage/bookmarks.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <random>
#include <string_view>

#include "platform/durable_file.h"
#include "platform/utf.h"
#include "storage/config_dir.h"
#include "storage/list_lines.h"

namespace {

// Calls visit(line) for every line of bytes that is not empty.
template <typename Visit> void ForEachFilledLine(std::string_view bytes, Visit visit)
{
    ForEachListLine(bytes, [&visit](std::string_view line) {
        if (!line.empty())
            visit(line);
    });
}

// Succeeds only when the whole of s is one number that fits T. from_chars alone would take "12x"
// as 12, so the end pointer is compared too. Leading spaces and a plus sign are refused, and a
// minus is read only for signed types.
template <typename T> bool ParseNumber(std::string_view s, T& value, int base)
{
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, value, base);
    return !s.empty() && ec == std::errc() && ptr == end;
}

// Undoes the escapes of an excerpt or note field; false on an unknown escape,
// a backslash at the end or bytes that are not UTF-8.
bool ParseText(std::string_view field, std::u16string& text)
{
    std::string plain;
    plain.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            plain += field[i];
            continue;
        }
        // Steps onto the character after the backslash, so that the loop does not take it for the
        // start of another escape: the four characters a\\t give a, one backslash and t, not a
        // tab.
        if (++i == field.size())
            return false;
        switch (field[i]) {
        case '\\':
            plain += '\\';
            break;
        case 't':
            plain += '\t';
            break;
        case 'n':
            plain += '\n';
            break;
        case 'r':
            plain += '\r';
            break;
        default:
            return false;
        }
    }
    text = Utf8ToUtf16(plain);
    // Invalid bytes came out as U+FFFD, which encodes differently.
    return Utf16ToUtf8(text) == plain;
}

// May leave b partly filled when it returns false, so callers use b only on success.
bool ParseLine(std::string_view line, TBookmark& b)
{
    std::string_view fields[6];
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        // Tested before storing, so that a seventh field makes the line unreadable instead of
        // running past the array. A seventh field arises from a raw tab in the note, which is why
        // AppendText escapes tabs.
        if (count == 6)
            return false;
        fields[count++] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    // The sizes are checked apart from the values because ParseNumber accepts any count of digits:
    // the checksum 1F must stand as 0000001F.
    if (!(count == 6 && fields[0].size() == 8 && ParseNumber(fields[0], b.filecrc, 16) &&
          fields[1].size() == 16 && ParseNumber(fields[1], b.id, 16) && b.id != 0 &&
          ParseNumber(fields[2], b.offset, 10) && ParseNumber(fields[3], b.created, 10) &&
          ParseText(fields[4], b.excerpt) && ParseText(fields[5], b.note)))
        return false;
    // Cut after unescaping, so that the limits count units of the text itself: a tab counts once
    // although it takes two bytes in the file.
    b.excerpt = BoundedBookmarkText(b.excerpt, ORVEL_BOOKMARK_EXCERPT_MAX);
    b.note = BoundedBookmarkText(b.note, ORVEL_BOOKMARK_NOTE_MAX);
    return true;
}

void AppendText(std::string& out, std::u16string_view text)
{
    // Below U+0080 UTF-8 bytes are the characters themselves.
    for (const char c : Utf16ToUtf8(text)) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            // Without the cast, where char is signed, the bytes of non-ASCII characters would be
            // negative, compare below 0x20 and be dropped.
            if (static_cast<unsigned char>(c) >= 0x20)
                out += c;
        }
    }
}

// The line of b, without its line end.
std::string FormatLine(const TBookmark& b)
{
    // The longest head is 8 + 16 digits, 11 characters of offset, 20 of time and 4 tabs, 59 in
    // all, so 80 leaves room for the final null.
    char head[80];
    std::snprintf(head, sizeof head, "%08X\t%016llX\t%ld\t%lld\t", static_cast<unsigned>(b.filecrc),
                  static_cast<unsigned long long>(b.id), static_cast<long>(b.offset),
                  static_cast<long long>(b.created));
    std::string line = head;
    // Bounded here as well, since a bookmark or note handed in by a caller has not been through
    // ParseLine.
    AppendText(line, BoundedBookmarkText(b.excerpt, ORVEL_BOOKMARK_EXCERPT_MAX));
    line += '\t';
    AppendText(line, BoundedBookmarkText(b.note, ORVEL_BOOKMARK_NOTE_MAX));
    return line;
}

// The file's bytes; a missing file has none. False when it exists but cannot
// be read or is too large.
bool ReadBookmarkFile(const std::string& path, std::string& bytes, std::string* error)
{
    bytes.clear();
    // A missing file counts as success with no bytes, which lets AddBookmark start the file with
    // its first line.
    return ReadSmallFile(path, ORVEL_BOOKMARKS_MAX_BYTES, bytes, error, "bookmark file") !=
           TSmallFileStatus::Failed;
}

bool WriteBookmarkFile(const std::string& path, const std::string& bytes, std::string* error)
{
    // Written, it would be refused when read and every bookmark lost.
    if (bytes.size() > ORVEL_BOOKMARKS_MAX_BYTES) {
        if (error)
            *error = "the bookmarks would not fit in a readable bookmark file (" +
                     std::to_string(bytes.size()) + " bytes); " + path + " was left as it is";
        return false;
    }
    return WriteFileDurably(path, bytes, error);
}

// Rewrites the line of bookmark id of document crc with the note, or leaves
// it out when note is null.
bool ChangeBookmark(const std::string& path, std::uint32_t crc, std::uint64_t id,
                    const std::u16string* note, std::string* error)
{
    // Held until the function returns, so that it covers both the read and the write.
    const TFileLock lock = LockConfigFolderOf(path);
    std::string bytes;
    if (!ReadBookmarkFile(path, bytes, error))
        return false;

    std::string out;
    // The extra byte is for the LF given to a last line that had none.
    out.reserve(bytes.size() + 1);
    bool changed = false;
    ForEachFilledLine(bytes, [&](std::string_view line) {
        TBookmark b;
        // Checksum and id must both match. Other lines, readable or not, are copied byte for byte,
        // and if several lines match, each is changed.
        if (ParseLine(line, b) && b.filecrc == crc && b.id == id) {
            if (!note) {
                changed = true;
                return;
            }
            b.note = *note;
            const std::string fresh = FormatLine(b);
            // Compared as text, so the same note in the same form causes no write, while a
            // matching line with, say, lower-case hex digits is rewritten and counts as a change.
            changed = changed || fresh != line;
            out += fresh;
        } else {
            out += line;
        }
        out += '\n';
    });
    return !changed || WriteBookmarkFile(path, out, error);
}

} // namespace

std::u16string BoundedBookmarkText(std::u16string_view text, std::size_t max)
{
    if (text.size() <= max || max == 0)
        return std::u16string(text);
    // One unit is set aside for the "…". With max 200, a longer text keeps 199 units, or 198 when
    // the 199th is the first half of a pair, and so ends up 200 or 199 units long.
    std::size_t keep = max - 1;
    // A pair is never parted.
    if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF)
        --keep;
    std::u16string out(text.substr(0, keep));
    out += u'…';
    return out;
}

bool LoadBookmarks(const std::string& path, std::uint32_t crc, std::vector<TBookmark>& out,
                   std::string* error)
{
    out.clear();
    std::string bytes;
    if (!ReadBookmarkFile(path, bytes, error))
        return false;
    // Reads without the lock, as nothing is written back.
    ForEachFilledLine(bytes, [&](std::string_view line) {
        TBookmark b;
        if (ParseLine(line, b) && b.filecrc == crc)
            out.push_back(std::move(b));
    });
    std::stable_sort(out.begin(), out.end(), [](const TBookmark& a, const TBookmark& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.created < b.created;
    });
    return true;
}

bool AddBookmark(const std::string& path, TBookmark& bookmark, std::string* error)
{
    const TFileLock lock = LockConfigFolderOf(path);
    std::string bytes;
    if (!ReadBookmarkFile(path, bytes, error))
        return false;

    std::string out;
    out.reserve(bytes.size() + 1);
    // Collects the ids of every document's readable lines, not just this document's, so that the
    // new id is unique among them all.
    std::vector<std::uint64_t> taken;
    ForEachFilledLine(bytes, [&](std::string_view line) {
        TBookmark b;
        if (ParseLine(line, b))
            taken.push_back(b.id);
        out += line;
        out += '\n';
    });

    std::random_device random;
    std::uint64_t id = 0;
    // Starting from 0 forces at least one draw. Two 32-bit draws make up the 64 bits, and a 0 or
    // an id already taken is drawn again.
    while (id == 0 || std::find(taken.begin(), taken.end(), id) != taken.end())
        id = static_cast<std::uint64_t>(random()) << 32 | random();
    // A copy is filled in, so that after a failed write the caller's bookmark still has its old id
    // and time.
    TBookmark added = bookmark;
    added.id = id;
    added.created = static_cast<std::int64_t>(std::time(nullptr));
    out += FormatLine(added);
    out += '\n';
    if (!WriteBookmarkFile(path, out, error))
        return false;
    bookmark.id = added.id;
    bookmark.created = added.created;
    return true;
}

bool SetBookmarkNote(const std::string& path, std::uint32_t crc, std::uint64_t id,
                     const std::u16string& note, std::string* error)
{
    return ChangeBookmark(path, crc, id, &note, error);
}

bool RemoveBookmark(const std::string& path, std::uint32_t crc, std::uint64_t id,
                    std::string* error)
{
    // Null removes the line; a pointer to an empty note would keep the bookmark and only clear its
    // note.
    return ChangeBookmark(path, crc, id, nullptr, error);
}
