/*
 * Turns the settings ini file into a TSettings and back. LoadSettings reads key by key, falling
 * back on the values of a default-constructed TSettings, and then checks a few of them.
 * SaveSettings works the other way under the config folder's lock: it loads the current file,
 * overwrites the keys it knows, merges the recent files and saves the result. Both go through the
 * same key names, state numbers and ReadRecentFiles, so a key renamed on one side only would
 * silently read as its default.
 */
#include "storage/settings_file.h"

#include <algorithm>
#include <sys/stat.h>

#include "platform/case_fold.h"
#include "platform/ini_file.h"
#include "platform/utf.h"
#include "storage/config_dir.h"

namespace {

constexpr char16_t kGeneric[] = u"Generic";
constexpr char16_t kWindow[] = u"Window";
constexpr char16_t kFont[] = u"Font";
constexpr char16_t kHistory[] = u"History";

// stat follows symbolic links, so a link to a folder counts as a folder. An empty path is turned
// away before the call.
bool IsExistingFolder(const std::u16string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(Utf16ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Turns a zero-based position into a one-based key: 0 gives FILE1, 4 gives FILE5. The digits are
// ASCII, so widening them one by one is enough.
std::u16string HistoryKey(std::size_t k)
{
    const std::string digits = std::to_string(k + 1);
    return u"FILE" + std::u16string(digits.begin(), digits.end());
}

// The inverse of StateToInteger; the two must change together. An unknown number, such as 7 or -1,
// becomes a normal window.
TWindowState StateFromInteger(std::int32_t v)
{
    switch (v) {
    case 1:
        return TWindowState::wsMinimized;
    case 2:
        return TWindowState::wsMaximized;
    default:
        return TWindowState::wsNormal;
    }
}

// There is no default label, so a compiler can warn when an enumerator is added and not handled
// here.
std::int32_t StateToInteger(TWindowState s)
{
    switch (s) {
    case TWindowState::wsMinimized:
        return 1;
    case TWindowState::wsMaximized:
        return 2;
    case TWindowState::wsNormal:
        break;
    }
    return 0;
}

// FILE1..FILE5 in order; missing or empty entries are skipped, so the ones
// after them move up.
std::vector<std::u16string> ReadRecentFiles(const TIniFile& ini)
{
    // With FILE1=a, an empty FILE2 and FILE3=b the result is {a, b}: an entry's position need not
    // match its key number.
    std::vector<std::u16string> files;
    for (std::size_t k = 0; k < ORVEL_FILEHIST_MAX; ++k) {
        std::u16string entry = ini.ReadString(kHistory, HistoryKey(k), u"");
        if (!entry.empty())
            files.push_back(std::move(entry));
    }
    return files;
}

// The ini file holds one entry per line, so a CR or LF inside a path would cut the entry in two.
// Linux allows both in file names.
bool FitsOnOneLine(std::u16string_view path)
{
    return path.find_first_of(u"\r\n") == std::u16string_view::npos;
}

} // namespace

std::vector<std::u16string> MergeRecentFiles(const std::vector<std::u16string>& ours,
                                             const std::vector<std::u16string>& stored,
                                             std::size_t opened)
{
    std::vector<std::u16string> merged;
    // The clamp keeps the split inside ours. The default FileHistOpened, the largest size_t, thus
    // makes the whole list fresh and leaves older empty.
    const auto split = static_cast<std::ptrdiff_t>(std::min(opened, ours.size()));
    const std::vector<std::u16string> fresh(ours.begin(), ours.begin() + split);
    const std::vector<std::u16string> older(ours.begin() + split, ours.end());
    // The order of the lists is the order of precedence. With ours {A, B, C}, opened 1 and stored
    // {D, B} the result is A, D, B, C.
    for (const auto* list : {&fresh, &stored, &older}) {
        for (const std::u16string& path : *list) {
            if (merged.size() == ORVEL_FILEHIST_MAX)
                return merged;
            if (path.empty() || !FitsOnOneLine(path))
                continue;
            // The spelling met first stays; a later one that differs only in letter case is
            // dropped.
            const bool known =
                std::any_of(merged.begin(), merged.end(),
                            [&](const std::u16string& m) { return EqualsIgnoringCase(m, path); });
            if (!known)
                merged.push_back(path);
        }
    }
    return merged;
}

TSettings LoadSettings(const std::string& path, std::u16string_view fallbackFolder)
{
    TIniFile ini;
    // The result is not looked at: when nothing could be loaded, the reads below yield their
    // defaults.
    ini.Load(path);
    // Never changed, so the member initialisers in the header are the one source of defaults.
    const TSettings d;
    TSettings s;

    s.is_justify = ini.ReadBool(kGeneric, u"Justify", d.is_justify);
    s.is_alph90rot = ini.ReadBool(kGeneric, u"Alp90rot", d.is_alph90rot);
    s.is_auto_tcy = ini.ReadBool(kGeneric, u"AutoTateChuYoko", d.is_auto_tcy);
    s.is_savefilepos = ini.ReadBool(kGeneric, u"SavePos", d.is_savefilepos);
    s.is_defaultvert = ini.ReadBool(kGeneric, u"DefaultVert", d.is_defaultvert);
    s.is_notation = ini.ReadBool(kGeneric, u"Notation", d.is_notation);
    s.is_reopenlast = ini.ReadBool(kGeneric, u"ReopenLast", d.is_reopenlast);
    s.LatinOrientation = ini.ReadInteger(kGeneric, u"LatinOrientation", d.LatinOrientation);
    if (s.LatinOrientation < 0 || s.LatinOrientation > 2)
        s.LatinOrientation = d.LatinOrientation;
    // Anything below -1 is raised to -1, so -5 means half an em too. LatinOrientation above is not
    // clamped: an unknown 3 goes back to the default 0, not to 2.
    s.Margin = std::max(ini.ReadInteger(kGeneric, u"Margin", d.Margin), -1);
    s.is_hang = ini.ReadBool(kGeneric, u"HangPunctuation", d.is_hang);
    s.is_prohibit = ini.ReadBool(kGeneric, u"Prohibit", d.is_prohibit);
    s.is_prohibit_alp = ini.ReadBool(kGeneric, u"ProhibitAlp", d.is_prohibit_alp);
    s.CurrentFolder = ini.ReadString(kGeneric, u"ArchiveFolder", d.CurrentFolder);
    // The default folder is empty, so a missing key also ends at fallbackFolder.
    if (!IsExistingFolder(s.CurrentFolder))
        s.CurrentFolder = fallbackFolder;
    s.Proh_LineTop = ini.ReadString(kGeneric, u"Proh_LineTop", d.Proh_LineTop);
    s.Proh_LineEnd = ini.ReadString(kGeneric, u"Proh_LineEnd", d.Proh_LineEnd);

    s.Top = ini.ReadInteger(kWindow, u"Top", d.Top);
    s.Left = ini.ReadInteger(kWindow, u"Left", d.Left);
    s.Width = ini.ReadInteger(kWindow, u"Width", d.Width);
    s.Height = ini.ReadInteger(kWindow, u"Height", d.Height);
    s.State = StateFromInteger(ini.ReadInteger(kWindow, u"State", StateToInteger(d.State)));

    s.ChrColor = ini.ReadInteger(kFont, u"ChrColor", d.ChrColor);
    s.BackColor = ini.ReadInteger(kFont, u"BackColor", d.BackColor);

    s.toolBarVisible = ini.ReadBool(kWindow, u"CoolBarVisible", d.toolBarVisible);

    s.FontName = ini.ReadString(kFont, u"FontName", d.FontName);
    s.Size = ini.ReadInteger(kFont, u"Size", d.Size);
    s.rubyRatio = ini.ReadInteger(kFont, u"RubyRatio", d.rubyRatio);

    s.FileHist = ReadRecentFiles(ini);
    return s;
}

bool SaveSettings(const std::string& path, const TSettings& now, std::string* error)
{
    // Other running copies save too: the file is read and replaced under the
    // lock, so that the recent files one of them stored meanwhile are merged.
    const TFileLock lock = LockConfigFolderOf(path);

    TIniFile ini;
    // Rewriting a file that exists but could not be read would throw away
    // everything in it that this program does not write.
    if (ini.Load(path, error) == TIniFile::LoadStatus::Failed)
        return false;

    // The order below is the order in which keys and sections appear in a
    // file written from nothing.
    ini.WriteBool(kGeneric, u"Justify", now.is_justify);
    ini.WriteBool(kGeneric, u"Alp90rot", now.is_alph90rot);
    ini.WriteBool(kGeneric, u"SavePos", now.is_savefilepos);
    ini.WriteBool(kGeneric, u"DefaultVert", now.is_defaultvert);
    ini.WriteBool(kGeneric, u"Notation", now.is_notation);
    ini.WriteBool(kGeneric, u"AutoTateChuYoko", now.is_auto_tcy);
    ini.WriteBool(kGeneric, u"ReopenLast", now.is_reopenlast);
    ini.WriteInteger(kGeneric, u"LatinOrientation", now.LatinOrientation);
    ini.WriteInteger(kGeneric, u"Margin", now.Margin);

    ini.WriteBool(kWindow, u"CoolBarVisible", now.toolBarVisible);

    ini.WriteBool(kGeneric, u"Prohibit", now.is_prohibit);
    ini.WriteBool(kGeneric, u"ProhibitAlp", now.is_prohibit_alp);
    ini.WriteBool(kGeneric, u"HangPunctuation", now.is_hang);
    ini.WriteString(kGeneric, u"ArchiveFolder", now.CurrentFolder);

    ini.WriteString(kFont, u"FontName", now.FontName);
    ini.WriteInteger(kFont, u"Size", now.Size);
    ini.WriteInteger(kFont, u"RubyRatio", now.rubyRatio);
    ini.WriteInteger(kFont, u"ChrColor", now.ChrColor);
    ini.WriteInteger(kFont, u"BackColor", now.BackColor);

    const std::int32_t state = StateToInteger(now.State);
    ini.WriteInteger(kWindow, u"State", state);
    // Zero is wsNormal. After a maximised close the next load finds State 2 beside the geometry of
    // the last normal close.
    if (state == 0) {
        ini.WriteInteger(kWindow, u"Top", now.Top);
        ini.WriteInteger(kWindow, u"Left", now.Left);
        ini.WriteInteger(kWindow, u"Width", now.Width);
        ini.WriteInteger(kWindow, u"Height", now.Height);
    }

    ini.WriteString(kGeneric, u"Proh_LineTop", now.Proh_LineTop);
    ini.WriteString(kGeneric, u"Proh_LineEnd", now.Proh_LineEnd);

    // The stored list must be taken from ini before the loop below overwrites its FILE keys.
    const std::vector<std::u16string> recent =
        MergeRecentFiles(now.FileHist, ReadRecentFiles(ini), now.FileHistOpened);
    // With three merged paths and five stored keys, FILE4 and FILE5 are emptied; a key the file
    // lacks is not created just to be empty.
    for (std::size_t k = 0; k < ORVEL_FILEHIST_MAX; ++k) {
        if (k < recent.size())
            ini.WriteString(kHistory, HistoryKey(k), recent[k]);
        else if (ini.ReadValue(kHistory, HistoryKey(k)))
            ini.WriteString(kHistory, HistoryKey(k), u"");
    }

    // The lock object lives until the function returns, so this write still falls under it.
    return ini.Save(path, error);
}
