// The reading-position list: one line per document, keyed by the document
// checksum, holding where the reader stood and in which writing direction.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The reading record of one document.
struct TFileInfo {
    std::int32_t infoidx = -1; // line of the record in the list file as found; -1 = none
    std::uint32_t filecrc = 0; // document checksum
    std::int32_t readpos = 0;  // character offset of the first character on the page
    bool is_vertmode = true;   // true = vertical writing
};

// Records kept after a save; the oldest saves go first.
constexpr std::size_t ORVEL_FILEINFO_MAX = 256;
// A list file beyond this size is not read (as if unreadable), and a save
// that would make one is refused.
constexpr std::size_t ORVEL_FILEINFO_LIST_MAX_BYTES = 64 * 1024 * 1024;

// Local date and time in the MS-DOS packed form: date in the high 16 bits,
// time (seconds halved) in the low 16. Years are held to 1980..2107.
std::uint32_t PackDosDateTime(const std::tm& local);
// The current local date and time, packed.
std::uint32_t CurrentDosDateTime();

// The list-file line of info stamped with the packed save time,
// "%.8X:%.8X:%.8X:%d".
std::string ConvInfo2String(const TFileInfo& info, std::uint32_t dosTime);
// The same stamped with the current local time.
std::string ConvInfo2String(const TFileInfo& info);

// Looks crc32 up in the list file fname (a missing or unreadable file holds no
// lines). info becomes the first matching record, or the fresh record (no
// line, offset 0, direction defaultVert). A line with fewer than four fields
// is skipped; a line whose checksum, offset or direction is not a number ends
// the lookup as not found.
bool FindFileInfo(const std::string& fname, std::uint32_t crc32, TFileInfo& info, bool defaultVert);

// Stores info in the list file fname, stamped with dosTime: it replaces the
// line infoidx when that line still holds info's checksum, otherwise the line
// a lookup would now find for it, otherwise it is appended. The lines are then
// sorted, the oldest dropped when more than ORVEL_FILEINFO_MAX remain, empty
// lines left out, and the file replaced durably. The list is read and written
// under the config folder's lock (LockConfigFolderOf), so that running copies
// saving at the same moment keep each other's records; a lock that cannot be
// had in time is gone without. False (with *error) when the file could not be
// written, exists but could not be read, or would grow too large to be read
// again; the old file is then untouched.
bool AddFileInfo(const std::string& fname, const TFileInfo& info, std::uint32_t dosTime,
                 std::string* error = nullptr);
// The same stamped with the current local time.
bool AddFileInfo(const std::string& fname, const TFileInfo& info, std::string* error = nullptr);

// Lines of a list file's bytes: CR LF, LF and lone CR all end a line; a
// final line end adds no empty line.
std::vector<std::string> SplitListLines(const std::string& bytes);
