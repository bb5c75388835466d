#include "platform/ini_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/cp932.h"
#include "platform/durable_file.h"
#include "platform/utf.h"

namespace {

// A settings file far beyond any real one is treated as unreadable rather
// than pulled into memory.
constexpr off_t kMaxIniFileSize = 16 * 1024 * 1024;

bool IsTrimmed(char16_t c)
{
    return c <= u' ';
}

std::u16string_view Trim(std::u16string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsTrimmed(s[b]))
        ++b;
    while (e > b && IsTrimmed(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

char16_t AsciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

bool HoldsLineBreak(std::u16string_view s)
{
    return s.find_first_of(u"\r\n") != std::u16string_view::npos;
}

bool FitsCp932(std::u16string_view s)
{
    return DecodeCp932(EncodeCp932(s)) == s;
}

bool IsUtf16(TIniEncoding e)
{
    return e == TIniEncoding::Utf16LeBom || e == TIniEncoding::Utf16BeBom;
}

std::string_view ByteOrderMark(TIniEncoding e)
{
    switch (e) {
    case TIniEncoding::Utf8Bom:
        return "\xEF\xBB\xBF";
    case TIniEncoding::Utf16LeBom:
        return "\xFF\xFE";
    case TIniEncoding::Utf16BeBom:
        return "\xFE\xFF";
    case TIniEncoding::Cp932:
        break;
    }
    return {};
}

std::u16string Decode(TIniEncoding e, std::string_view raw)
{
    switch (e) {
    case TIniEncoding::Cp932:
        return DecodeCp932(raw);
    case TIniEncoding::Utf8Bom:
        return Utf8ToUtf16(raw);
    case TIniEncoding::Utf16LeBom:
    case TIniEncoding::Utf16BeBom:
        break;
    }
    const bool le = e == TIniEncoding::Utf16LeBom;
    std::u16string out;
    out.reserve(raw.size() / 2 + 1);
    std::size_t i = 0;
    for (; i + 1 < raw.size(); i += 2) {
        const auto b0 = static_cast<unsigned char>(raw[i]);
        const auto b1 = static_cast<unsigned char>(raw[i + 1]);
        out.push_back(static_cast<char16_t>(le ? (b1 << 8 | b0) : (b0 << 8 | b1)));
    }
    // A file cut short in the middle of a unit.
    if (i < raw.size())
        out.push_back(u'\uFFFD');
    return out;
}

std::string Encode(TIniEncoding e, std::u16string_view text)
{
    switch (e) {
    case TIniEncoding::Cp932:
        return EncodeCp932(text);
    case TIniEncoding::Utf8Bom:
        return Utf16ToUtf8(text);
    case TIniEncoding::Utf16LeBom:
    case TIniEncoding::Utf16BeBom:
        break;
    }
    const bool le = e == TIniEncoding::Utf16LeBom;
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t u : text) {
        const char lo = static_cast<char>(u & 0xFF);
        const char hi = static_cast<char>(u >> 8);
        out.push_back(le ? lo : hi);
        out.push_back(le ? hi : lo);
    }
    return out;
}

// Cuts the bytes after the byte-order mark into lines. CR LF, LF and a lone
// CR each end a line; a final line end adds no empty line. UTF-16 is cut at
// whole units so that a line break byte inside a character does not count.
std::vector<std::string> SplitLines(TIniEncoding e, std::string_view bytes)
{
    std::vector<std::string> lines;
    const std::size_t step = IsUtf16(e) ? 2 : 1;
    const bool le = e == TIniEncoding::Utf16LeBom;
    auto unitAt = [&](std::size_t i) -> unsigned {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (step == 1)
            return b0;
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        return le ? (b1 << 8 | b0) : (b0 << 8 | b1);
    };
    std::size_t start = 0;
    std::size_t i = 0;
    while (i + step <= bytes.size()) {
        const unsigned u = unitAt(i);
        if (u != '\r' && u != '\n') {
            i += step;
            continue;
        }
        lines.emplace_back(bytes.substr(start, i - start));
        i += step;
        if (u == '\r' && i + step <= bytes.size() && unitAt(i) == '\n')
            i += step;
        start = i;
    }
    if (start < bytes.size())
        lines.emplace_back(bytes.substr(start));
    return lines;
}

} // namespace

std::optional<std::int32_t> ParseIniInteger(std::u16string_view s)
{
    auto digit = [](char16_t c, int base) -> int {
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        return d < base ? d : -1;
    };

    std::size_t i = 0;
    if (!s.empty() && s[0] == u'$')
        i = 1;
    else if (s.size() >= 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X'))
        i = 2;
    if (i > 0) {
        if (i == s.size())
            return std::nullopt;
        std::uint64_t v = 0;
        for (; i < s.size(); ++i) {
            const int d = digit(s[i], 16);
            if (d < 0)
                return std::nullopt;
            v = v * 16 + static_cast<unsigned>(d);
            if (v > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }

    const bool negative = !s.empty() && s[0] == u'-';
    if (!s.empty() && (s[0] == u'-' || s[0] == u'+'))
        i = 1;
    if (i == s.size())
        return std::nullopt;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        const int d = digit(s[i], 10);
        if (d < 0)
            return std::nullopt;
        v = v * 10 + d;
        if (v > static_cast<std::int64_t>(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

TIniFile TIniFile::FromBytes(std::string_view bytes)
{
    TIniFile f;
    if (bytes.starts_with("\xEF\xBB\xBF"))
        f.encoding_ = TIniEncoding::Utf8Bom;
    else if (bytes.starts_with("\xFF\xFE"))
        f.encoding_ = TIniEncoding::Utf16LeBom;
    else if (bytes.starts_with("\xFE\xFF"))
        f.encoding_ = TIniEncoding::Utf16BeBom;
    bytes.remove_prefix(ByteOrderMark(f.encoding_).size());

    int current = -1;
    for (std::string& raw : SplitLines(f.encoding_, bytes)) {
        Line line;
        line.text = Decode(f.encoding_, raw);
        line.raw = std::move(raw);
        f.ParseLine(line, current);
        f.lines_.push_back(std::move(line));
    }
    return f;
}

TIniFile::LoadStatus TIniFile::Load(const std::string& path, std::string* error)
{
    *this = TIniFile();
    std::string bytes;
    switch (ReadSmallFile(path, static_cast<std::size_t>(kMaxIniFileSize), bytes, error,
                          "settings file")) {
    case TSmallFileStatus::Missing:
        return LoadStatus::Missing;
    case TSmallFileStatus::Failed:
        return LoadStatus::Failed;
    case TSmallFileStatus::Read:
        break;
    }
    *this = FromBytes(bytes);
    return LoadStatus::Read;
}

std::string TIniFile::ToBytes() const
{
    const std::string lineEnd = Encode(encoding_, u"\r\n");
    std::string out(ByteOrderMark(encoding_));
    for (const Line& line : lines_) {
        out += line.rewritten ? Encode(encoding_, line.text) : line.raw;
        out += lineEnd;
    }
    return out;
}

bool TIniFile::Save(const std::string& path, std::string* error) const
{
    return WriteFileDurably(path, ToBytes(), error);
}

void TIniFile::ParseLine(Line& line, int& current)
{
    const std::u16string_view t = Trim(line.text);
    line.section = current;
    line.kind = LineKind::Other;
    if (t.empty() || t.front() == u';')
        return;
    if (t.size() >= 2 && t.front() == u'[' && t.back() == u']') {
        const std::u16string_view name = Trim(t.substr(1, t.size() - 2));
        int idx = FindSection(name);
        if (idx < 0) {
            idx = static_cast<int>(sections_.size());
            sections_.emplace_back(name);
        }
        current = idx;
        line.section = idx;
        line.kind = LineKind::Section;
        return;
    }
    const auto eq = t.find(u'=');
    if (current < 0 || eq == std::u16string_view::npos)
        return;
    line.kind = LineKind::Entry;
    line.key = Trim(t.substr(0, eq));
    line.value = Trim(t.substr(eq + 1));
}

int TIniFile::FindSection(std::u16string_view name) const
{
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        if (EqualsIgnoringCase(sections_[i], name))
            return static_cast<int>(i);
    }
    return -1;
}

const TIniFile::Line* TIniFile::FindEntry(int section, std::u16string_view key) const
{
    if (section < 0)
        return nullptr;
    for (const Line& line : lines_) {
        if (line.kind == LineKind::Entry && line.section == section &&
            EqualsIgnoringCase(line.key, key))
            return &line;
    }
    return nullptr;
}

bool TIniFile::SectionExists(std::u16string_view section) const
{
    return FindSection(section) >= 0;
}

std::optional<std::u16string> TIniFile::ReadValue(std::u16string_view section,
                                                  std::u16string_view key) const
{
    if (const Line* line = FindEntry(FindSection(section), key))
        return line->value;
    return std::nullopt;
}

std::u16string TIniFile::ReadString(std::u16string_view section, std::u16string_view key,
                                    std::u16string_view def) const
{
    if (auto v = ReadValue(section, key))
        return *std::move(v);
    return std::u16string(def);
}

std::int32_t TIniFile::ReadInteger(std::u16string_view section, std::u16string_view key,
                                   std::int32_t def) const
{
    if (const Line* line = FindEntry(FindSection(section), key)) {
        if (auto v = ParseIniInteger(line->value))
            return *v;
    }
    return def;
}

bool TIniFile::ReadBool(std::u16string_view section, std::u16string_view key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::SwitchToUtf8()
{
    encoding_ = TIniEncoding::Utf8Bom;
    for (Line& line : lines_)
        line.rewritten = true;
}

bool TIniFile::WriteString(std::u16string_view section, std::u16string_view key,
                           std::u16string_view value)
{
    const std::u16string_view trimmedKey = Trim(key);
    if (HoldsLineBreak(section) || HoldsLineBreak(key) || HoldsLineBreak(value) ||
        trimmedKey.empty() || key.find(u'=') != std::u16string_view::npos ||
        trimmedKey.front() == u';' || trimmedKey.front() == u'[')
        return false;
    if (encoding_ == TIniEncoding::Cp932 &&
        !(FitsCp932(section) && FitsCp932(key) && FitsCp932(value)))
        SwitchToUtf8();

    const int idx = FindSection(section);
    if (const Line* found = FindEntry(idx, key)) {
        Line& line = lines_[static_cast<std::size_t>(found - lines_.data())];
        if (line.value == value)
            return true;
        line.value = value;
        line.text = line.key + u"=" + line.value;
        line.rewritten = true;
        return true;
    }

    Line entry;
    entry.kind = LineKind::Entry;
    entry.key = key;
    entry.value = value;
    entry.text = entry.key + u"=" + entry.value;
    entry.rewritten = true;

    if (idx < 0) {
        const int newIdx = static_cast<int>(sections_.size());
        sections_.emplace_back(section);
        // Sections are kept apart by an empty line, as a person would write them.
        if (!lines_.empty() && !Trim(lines_.back().text).empty()) {
            Line blank;
            blank.rewritten = true;
            blank.section = lines_.back().section;
            lines_.push_back(std::move(blank));
        }
        Line header;
        header.kind = LineKind::Section;
        header.section = newIdx;
        header.text = u"[" + std::u16string(section) + u"]";
        header.rewritten = true;
        lines_.push_back(std::move(header));
        entry.section = newIdx;
        lines_.push_back(std::move(entry));
        return true;
    }

    // After the section's last entry (or its header), before any blank lines
    // and comments that lead into the next section.
    std::size_t after = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].section == idx && lines_[i].kind != LineKind::Other)
            after = i;
    }
    entry.section = idx;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after + 1), std::move(entry));
    return true;
}

void TIniFile::WriteInteger(std::u16string_view section, std::u16string_view key,
                            std::int32_t value)
{
    const std::string digits = std::to_string(value);
    WriteString(section, key, std::u16string(digits.begin(), digits.end()));
}

void TIniFile::WriteBool(std::u16string_view section, std::u16string_view key, bool value)
{
    WriteString(section, key, value ? u"1" : u"0");
}
