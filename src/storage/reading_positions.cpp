#include "storage/reading_positions.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/durable_file.h"
#include "storage/config_dir.h"
#include "storage/list_lines.h"

namespace {

enum class ReadStatus { Missing, Read, Failed };

ReadStatus ReadListFile(const std::string& fname, std::string& bytes, std::string* error)
{
    switch (ReadSmallFile(fname, ORVEL_FILEINFO_LIST_MAX_BYTES, bytes, error, "list file")) {
    case TSmallFileStatus::Missing:
        return ReadStatus::Missing;
    case TSmallFileStatus::Failed:
        return ReadStatus::Failed;
    case TSmallFileStatus::Read:
        break;
    }
    return ReadStatus::Read;
}

bool ParseHex32(std::string_view s, std::uint32_t& value)
{
    if (s.empty() || s.size() > 8)
        return false;
    std::uint32_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return false;
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    value = v;
    return true;
}

bool ParseDecimal32(std::string_view s, std::int32_t& value)
{
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative)
        i = 1;
    if (i == s.size())
        return false;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
        if (v > static_cast<std::int64_t>(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

enum class LineKind { Short, NotANumber, Record };

struct ParsedLine {
    LineKind kind = LineKind::Short;
    std::uint32_t crc = 0;
    std::int32_t readpos = 0;
    bool vert = false;
};

ParsedLine ParseListLine(std::string_view line)
{
    std::string_view fields[4];
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const auto colon = line.find(':', start);
        fields[count++] =
            line.substr(start, colon == std::string_view::npos ? colon : colon - start);
        // Text after a fourth colon belongs to no field.
        if (colon == std::string_view::npos || count == 4)
            break;
        start = colon + 1;
    }
    ParsedLine p;
    if (count < 4)
        return p;
    std::uint32_t pos = 0;
    std::int32_t vert = 0;
    if (!ParseHex32(fields[1], p.crc) || !ParseHex32(fields[2], pos) ||
        !ParseDecimal32(fields[3], vert)) {
        p.kind = LineKind::NotANumber;
        return p;
    }
    p.kind = LineKind::Record;
    p.readpos = static_cast<std::int32_t>(pos);
    p.vert = vert != 0;
    return p;
}

// Follows a lookup of crc line by line: the first record of crc is found; a
// line that is not made of numbers ends the lookup with nothing found.
class TLookup {
public:
    explicit TLookup(std::uint32_t crc) : crc_(crc) {}
    // True when line is the one the lookup finds.
    bool Matches(const ParsedLine& p)
    {
        if (done_ || p.kind == LineKind::Short)
            return false;
        done_ = p.kind == LineKind::NotANumber || p.crc == crc_;
        return p.kind == LineKind::Record && p.crc == crc_;
    }
    bool Done() const { return done_; }

private:
    std::uint32_t crc_;
    bool done_ = false;
};

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool LessIgnoringCase(std::string_view a, std::string_view b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(AsciiLower(x)) <
               static_cast<unsigned char>(AsciiLower(y));
    });
}

// A line of the list as a place in the bytes read (the list is at most
// ORVEL_FILEINFO_LIST_MAX_BYTES long), so that a huge hand-made list costs
// little more than its bytes.
struct TLineRange {
    std::uint32_t begin;
    std::uint32_t size;
};

} // namespace

std::uint32_t PackDosDateTime(const std::tm& local)
{
    const int year = std::clamp(local.tm_year + 1900, 1980, 2107) - 1980;
    const auto field = [](int v, int lo, int hi) {
        return static_cast<std::uint32_t>(std::clamp(v, lo, hi));
    };
    const std::uint32_t date = static_cast<std::uint32_t>(year) << 9 |
                               field(local.tm_mon + 1, 1, 12) << 5 | field(local.tm_mday, 1, 31);
    const std::uint32_t time = field(local.tm_hour, 0, 23) << 11 | field(local.tm_min, 0, 59) << 5 |
                               field(local.tm_sec / 2, 0, 29);
    return date << 16 | time;
}

std::uint32_t CurrentDosDateTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!::localtime_r(&now, &local))
        return PackDosDateTime(std::tm{});
    return PackDosDateTime(local);
}

std::string ConvInfo2String(const TFileInfo& info, std::uint32_t dosTime)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.8X:%.8X:%.8X:%d", static_cast<unsigned>(dosTime),
                  static_cast<unsigned>(info.filecrc), static_cast<unsigned>(info.readpos),
                  info.is_vertmode ? 1 : 0);
    return buf;
}

std::string ConvInfo2String(const TFileInfo& info)
{
    return ConvInfo2String(info, CurrentDosDateTime());
}

std::vector<std::string> SplitListLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    ForEachListLine(bytes, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

bool FindFileInfo(const std::string& fname, std::uint32_t crc32, TFileInfo& info, bool defaultVert)
{
    info = TFileInfo{-1, crc32, 0, defaultVert};
    std::string bytes;
    ReadListFile(fname, bytes, nullptr);
    TLookup lookup(crc32);
    std::int32_t i = 0;
    bool found = false;
    ForEachListLine(bytes, [&](std::string_view line) {
        if (!lookup.Done()) {
            const ParsedLine p = ParseListLine(line);
            if (lookup.Matches(p)) {
                info = TFileInfo{i, p.crc, p.readpos, p.vert};
                found = true;
            }
        }
        ++i;
    });
    return found;
}

bool AddFileInfo(const std::string& fname, const TFileInfo& info, std::uint32_t dosTime,
                 std::string* error)
{
    // Other running copies save too: the list is read and replaced under the
    // lock, so that none of them loses a record another one added meanwhile.
    const TFileLock lock = LockConfigFolderOf(fname);

    std::string bytes;
    // Rewriting a list that exists but could not be read would throw every
    // other record away.
    if (ReadListFile(fname, bytes, error) == ReadStatus::Failed)
        return false;

    // Empty lines hold nothing and are not written back. The line number is
    // only a hint: another running copy may have rewritten the file since the
    // lookup, so the line must still hold this document; otherwise the line a
    // lookup finds now is replaced.
    std::vector<TLineRange> lines;
    std::ptrdiff_t hinted = -1;
    std::ptrdiff_t looked = -1;
    TLookup lookup(info.filecrc);
    std::int32_t i = 0;
    ForEachListLine(bytes, [&](std::string_view line) {
        if (!line.empty()) {
            const auto at = static_cast<std::ptrdiff_t>(lines.size());
            if (i == info.infoidx || !lookup.Done()) {
                const ParsedLine p = ParseListLine(line);
                if (i == info.infoidx && p.kind == LineKind::Record && p.crc == info.filecrc)
                    hinted = at;
                if (lookup.Matches(p))
                    looked = at;
            }
            lines.push_back(TLineRange{static_cast<std::uint32_t>(line.data() - bytes.data()),
                                       static_cast<std::uint32_t>(line.size())});
        }
        ++i;
    });
    const std::ptrdiff_t target = hinted >= 0 ? hinted : looked;

    // The new line goes at the end of the bytes, so that every line is a range.
    const std::string newLine = ConvInfo2String(info, dosTime);
    const TLineRange added{static_cast<std::uint32_t>(bytes.size()),
                           static_cast<std::uint32_t>(newLine.size())};
    bytes += newLine;
    const auto text = [&](const TLineRange& r) {
        return std::string_view(bytes).substr(r.begin, r.size);
    };
    const auto less = [&](const TLineRange& a, const TLineRange& b) {
        return LessIgnoringCase(text(a), text(b));
    };

    // The saved line replaces its record (or is appended), then the lines are
    // sorted stably. A list this program wrote is sorted already: the line
    // then goes straight where the sort would put it, among equal lines after
    // those that stood before it.
    const auto place = static_cast<std::ptrdiff_t>(
        target >= 0 ? target : static_cast<std::ptrdiff_t>(lines.size()));
    if (target >= 0)
        lines.erase(lines.begin() + target);
    if (std::is_sorted(lines.begin(), lines.end(), less)) {
        const auto lo = std::lower_bound(lines.begin(), lines.end(), added, less) - lines.begin();
        const auto hi = std::upper_bound(lines.begin(), lines.end(), added, less) - lines.begin();
        lines.insert(lines.begin() + std::clamp(place, lo, hi), added);
    } else {
        lines.insert(lines.begin() + place, added);
        std::stable_sort(lines.begin(), lines.end(), less);
    }
    if (lines.size() > ORVEL_FILEINFO_MAX)
        lines.erase(lines.begin());

    std::size_t size = 0;
    for (const TLineRange& r : lines)
        size += r.size + 2;
    // Written, it would be refused at the next lookup and every record lost.
    if (size > ORVEL_FILEINFO_LIST_MAX_BYTES) {
        if (error)
            *error = "the reading positions would not fit in a readable list file (" +
                     std::to_string(size) + " bytes); " + fname + " was left as it is";
        return false;
    }
    std::string out;
    out.reserve(size);
    for (const TLineRange& r : lines) {
        out += text(r);
        out += "\r\n";
    }
    return WriteFileDurably(fname, out, error);
}

bool AddFileInfo(const std::string& fname, const TFileInfo& info, std::string* error)
{
    return AddFileInfo(fname, info, CurrentDosDateTime(), error);
}
