// The reader's settings as kept in orvelview.ini: every value with its
// default, read once at start-up and written back once at close.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The window state the file records: 1 minimised, 2 maximised, else normal.
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

// Recent files kept in the History section, FILE1 the most recent.
constexpr std::size_t ORVEL_FILEHIST_MAX = 5;

struct TSettings {
    // [Generic]
    bool is_justify = true;      // Justify
    bool is_alph90rot = false;   // Alp90rot: half-width Latin turned in vertical writing
    bool is_auto_tcy = true;     // AutoTateChuYoko: two half-width digits set as 縦中横
    bool is_savefilepos = true;  // SavePos
    bool is_defaultvert = true;  // DefaultVert: true = vertical writing
    bool is_prohibit = true;     // Prohibit
    bool is_prohibit_alp = true; // ProhibitAlp
    bool is_notation = true;     // Notation: 1 = the full notation, 0 = as written
    bool is_reopenlast = true;   // ReopenLast: started without a file, open the last document
    // LatinOrientation: half-width Latin in vertical writing in the full
    // notation: 0 words turned, single letters and acronyms upright; 1 all
    // turned; 2 all upright.
    std::int32_t LatinOrientation = 0;
    // HangPunctuation: in the full notation a 、。 that would start a line
    // hangs past the end of the one before.
    bool is_hang = true;
    // Margin: the page margin in pixels at scale 1; -1 = half the font's em.
    std::int32_t Margin = -1;
    std::u16string CurrentFolder; // ArchiveFolder: where the open dialog starts
    // Proh_LineTop / Proh_LineEnd: written at exit from the live kinsoku
    // table; the values read are never applied.
    std::u16string Proh_LineTop = u"-";
    std::u16string Proh_LineEnd = u"-";

    // [Window]: outer geometry of the normal window, screen pixels.
    std::int32_t Top = 0;
    std::int32_t Left = 0;
    std::int32_t Width = 600;
    std::int32_t Height = 400;
    TWindowState State = TWindowState::wsNormal;
    bool toolBarVisible = true;

    // [Font]: colours are 0x00BBGGRR values (or a system colour index with
    // 0xFF in the high byte, which reads as a negative number).
    std::int32_t ChrColor = 0;
    std::int32_t BackColor = 0xFFFFFF;
    std::u16string FontName = u"ＭＳ 明朝";
    std::int32_t Size = 16;      // points
    std::int32_t rubyRatio = 50; // RubyRatio, percent of Size

    // [History]: full paths, most recent first, at most ORVEL_FILEHIST_MAX.
    std::vector<std::u16string> FileHist;
    // Not stored: how many of FileHist's first entries were opened since the
    // settings were read (MergeRecentFiles puts them first); all of them
    // unless told.
    std::size_t FileHistOpened = static_cast<std::size_t>(-1);

    bool operator==(const TSettings&) const = default;
};

// Reads the settings file at path. A missing or unreadable file, a missing
// key and a value of the wrong form give the defaults, silently. An empty
// ArchiveFolder, or one that names no existing folder, gives fallbackFolder
// (the executable's folder).
TSettings LoadSettings(const std::string& path, std::u16string_view fallbackFolder);

// The recent files to store when this copy's list is ours and the settings
// file holds stored (another running copy may have saved its own since this
// one started): the first opened entries of ours (those this copy opened),
// then stored, then the rest of ours, each in its order (most recent first);
// no two entries equal as the window compares paths (letter case ignored,
// see EqualsIgnoringCase); at most ORVEL_FILEHIST_MAX. So the files two
// copies opened both stay when they close together. A path holding a line
// break cannot be kept in the file and is left out.
std::vector<std::u16string> MergeRecentFiles(const std::vector<std::u16string>& ours,
                                             const std::vector<std::u16string>& stored,
                                             std::size_t opened);

// Writes now into the settings file at path: the existing file is read first
// so that unknown sections and keys, comments and the values not written at
// this exit stay. Top, Left, Width and Height are written only for a normal
// window, so a minimised or maximised close keeps the stored normal geometry.
// The History section gets MergeRecentFiles(now.FileHist, the file's list,
// now.FileHistOpened) as
// FILE1..FILEn; FILE keys beyond n that the file holds are emptied (they held
// entries the merge dropped as duplicates). The file is read and replaced
// under the config folder's lock (LockConfigFolderOf), so that copies closing
// at the same moment keep each other's recent files; a lock that cannot be had
// in time is gone without. False with a message in *error when the file could
// not be written, exists but could not be read, or would grow too large to be
// read again; the old file is then untouched.
bool SaveSettings(const std::string& path, const TSettings& now, std::string* error = nullptr);
