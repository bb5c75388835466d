#include "storage/reading_positions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/durable_file.h"

namespace {

// A hand-edited list far beyond any real one is treated as unreadable rather
// than pulled into memory.
constexpr off_t kMaxListFileSize = 64 * 1024 * 1024;

enum class ReadStatus { Missing, Read, Failed };

ReadStatus ReadListFile(const std::string& fname, std::vector<std::string>& lines,
                        std::string* error)
{
    lines.clear();
    std::string bytes;
    switch (ReadSmallFile(fname, static_cast<std::size_t>(kMaxListFileSize), bytes, error,
                          "list file")) {
    case TSmallFileStatus::Missing:
        return ReadStatus::Missing;
    case TSmallFileStatus::Failed:
        return ReadStatus::Failed;
    case TSmallFileStatus::Read:
        break;
    }
    lines = SplitListLines(bytes);
    return ReadStatus::Read;
}

bool ParseHex32(const std::string& s, std::uint32_t& value)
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

bool ParseDecimal32(const std::string& s, std::int32_t& value)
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

ParsedLine ParseListLine(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto colon = line.find(':', start);
        fields.push_back(line.substr(start, colon - start));
        // Text after a fourth colon belongs to no field.
        if (colon == std::string::npos || fields.size() == 4)
            break;
        start = colon + 1;
    }
    ParsedLine p;
    if (fields.size() < 4)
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

// Index of the line a lookup of crc finds, or -1.
int FindRecord(const std::vector<std::string>& lines, std::uint32_t crc, ParsedLine* found)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine p = ParseListLine(lines[i]);
        if (p.kind == LineKind::Short)
            continue;
        if (p.kind == LineKind::NotANumber)
            return -1;
        if (p.crc == crc) {
            if (found)
                *found = p;
            return static_cast<int>(i);
        }
    }
    return -1;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(AsciiLower(x)) <
               static_cast<unsigned char>(AsciiLower(y));
    });
}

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
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        lines.push_back(bytes.substr(start, i - start));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.push_back(bytes.substr(start));
    return lines;
}

bool CheckFileInfo(const std::string& fname, std::uint32_t crc32, TFileInfo& info, bool defaultVert)
{
    info = TFileInfo{-1, crc32, 0, defaultVert};
    std::vector<std::string> lines;
    ReadListFile(fname, lines, nullptr);
    ParsedLine p;
    const int idx = FindRecord(lines, crc32, &p);
    if (idx < 0)
        return false;
    info = TFileInfo{idx, p.crc, p.readpos, p.vert};
    return true;
}

bool AddFileInfo(const std::string& fname, const TFileInfo& info, std::uint32_t dosTime,
                 std::string* error)
{
    std::vector<std::string> lines;
    // Rewriting a list that exists but could not be read would throw every
    // other record away.
    if (ReadListFile(fname, lines, error) == ReadStatus::Failed)
        return false;

    // The line number is only a hint: another running copy may have rewritten
    // the file since the lookup, so the line must still hold this document.
    int target = -1;
    if (info.infoidx >= 0 && static_cast<std::size_t>(info.infoidx) < lines.size()) {
        const ParsedLine p = ParseListLine(lines[static_cast<std::size_t>(info.infoidx)]);
        if (p.kind == LineKind::Record && p.crc == info.filecrc)
            target = info.infoidx;
    }
    if (target < 0)
        target = FindRecord(lines, info.filecrc, nullptr);

    std::string line = ConvInfo2String(info, dosTime);
    if (target >= 0)
        lines[static_cast<std::size_t>(target)] = std::move(line);
    else
        lines.push_back(std::move(line));

    std::stable_sort(lines.begin(), lines.end(), LessIgnoringCase);
    if (lines.size() > ORVEL_FILEINFO_MAX)
        lines.erase(lines.begin());

    std::string bytes;
    for (const auto& l : lines) {
        bytes += l;
        bytes += "\r\n";
    }
    return WriteFileDurably(fname, bytes, error);
}

bool AddFileInfo(const std::string& fname, const TFileInfo& info, std::string* error)
{
    return AddFileInfo(fname, info, CurrentDosDateTime(), error);
}
