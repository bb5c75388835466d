// The bookmark file: places the reader marked in documents, one line a
// bookmark, keyed by the document checksum, beside the reading-position list.
//
// A line is CRC<TAB>ID<TAB>OFFSET<TAB>CREATED<TAB>EXCERPT<TAB>NOTE: the
// checksum in 8 and the id in 16 upper-case hex digits, offset and creation
// time (seconds since the epoch) in decimal, excerpt and note in UTF-8 with a
// backslash, tab, LF and CR written \\, \t, \n and \r (other control
// characters are left out). Lines end in LF; CR LF and lone CR are read too.
// A line that does not read so is skipped, and kept as it stands whenever the
// file is rewritten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/config_dir.h" // ORVEL_BOOKMARKS_FILE_NAME

// A bookmark file beyond this size is not read (as if unreadable), and a
// change that would make one is refused.
inline constexpr std::size_t ORVEL_BOOKMARKS_MAX_BYTES = 16 * 1024 * 1024;

// An excerpt and a note hold at most this many characters (UTF-16 units,
// a pair never parted): longer ones, written by hand or by another program,
// are cut when read and when written, ending in "…".
inline constexpr std::size_t ORVEL_BOOKMARK_EXCERPT_MAX = 200;
inline constexpr std::size_t ORVEL_BOOKMARK_NOTE_MAX = 1000;

// text cut to at most max units, the last of them "…", when longer.
std::u16string BoundedBookmarkText(std::u16string_view text, std::size_t max);

struct TBookmark {
    std::uint32_t filecrc = 0; // the document checksum (as in its reading record)
    std::uint64_t id = 0;      // unique, given when added (random, never 0)
    std::int32_t offset = 0;   // character offset of the marked place
    std::int64_t created = 0;  // seconds since the epoch, when added
    std::u16string excerpt;    // a short excerpt of the text at the place
    std::u16string note;       // the reader's note, may be empty
};

// The bookmarks of the document crc in the file at path, in offset order, then
// creation order (then file order). A missing file holds none (true); one that
// cannot be read or is too large: false with a reason in *error.
bool LoadBookmarks(const std::string& path, std::uint32_t crc, std::vector<TBookmark>& out,
                   std::string* error = nullptr);

// Each change below re-reads the file under the config folder's lock
// (LockConfigFolderOf; a lock that cannot be had in time is gone without),
// changes only its own line and replaces the file durably, so that running
// copies changing bookmarks at the same moment keep each other's lines. On a
// failure (the file exists but cannot be read, cannot be written, or would
// grow too large to be read again) the old file is untouched and the result
// is false with a reason in *error.

// Appends bookmark, giving it a fresh id and the current time as created.
bool AddBookmark(const std::string& path, TBookmark& bookmark, std::string* error = nullptr);
// Gives the bookmark id of the document crc the note. True without writing
// when there is no such bookmark or it holds that note already.
bool SetBookmarkNote(const std::string& path, std::uint32_t crc, std::uint64_t id,
                     const std::u16string& note, std::string* error = nullptr);
// Removes the bookmark id of the document crc. True without writing when there
// is no such bookmark.
bool RemoveBookmark(const std::string& path, std::uint32_t crc, std::uint64_t id,
                    std::string* error = nullptr);
