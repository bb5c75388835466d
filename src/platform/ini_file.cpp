/*
 * Parses settings text into a chain of lines and turns it back into bytes. FromBytes keeps the
 * source bytes and has ParseLine note offsets into them, while section and entry tables with two
 * hash indexes serve the lookups. Writes change those tables and mark or add lines as rewritten,
 * without touching the source bytes. ToBytes then follows the chain, copying the bytes of unmarked
 * lines where the encoding allows and composing marked ones from their parts. Lines refer to each
 * other and to the tables by index, so growing vectors and moving the object leave these links
 * valid.
 */
#include "platform/ini_file.h"

#include "platform/cp932.h"
#include "platform/durable_file.h"
#include "platform/utf.h"

namespace {

bool IsTrimmed(char16_t c)
{
    // Covers tab, CR, LF, NUL and the other control units along with the space; the ideographic
    // space U+3000 is above the limit and stays part of the text.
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

std::u16string AsciiLowered(std::u16string_view s)
{
    std::u16string out(s);
    for (char16_t& c : out)
        c = AsciiLower(c);
    return out;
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
        // The bytes 41 00 make U+0041 in little-endian order and U+4100 in big-endian order.
        // Surrogate pairs need no care, since each half is carried over as a unit of its own.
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

// Calls visit(begin, size, next) for every line of bytes: its text, and where
// the line after it starts. CR LF, LF and a lone CR each end a line; a final
// line end adds no empty line. UTF-16 is cut at whole units so that a line break byte inside a
// character does not count.
template <typename Visit> void ForEachLine(TIniEncoding e, std::string_view bytes, Visit visit)
{
    const std::size_t n = bytes.size();
    std::size_t start = 0;
    if (!IsUtf16(e)) {
        std::size_t i = 0;
        while (i < n) {
            const char c = bytes[i];
            if (c != '\r' && c != '\n') {
                ++i;
                continue;
            }
            const std::size_t end = i;
            // CR LF counts as one line end. For the bytes a, CR, LF, LF, b the visits are (0, 1,
            // 3), (3, 0, 4) and (4, 1, 5), the last one coming from the check after the loops.
            i += (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ? 2 : 1;
            visit(start, end - start, i);
            start = i;
        }
    } else {
        const bool le = e == TIniEncoding::Utf16LeBom;
        auto unitAt = [&](std::size_t i) -> unsigned {
            const auto b0 = static_cast<unsigned char>(bytes[i]);
            const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
            return le ? (b1 << 8 | b0) : (b0 << 8 | b1);
        };
        std::size_t i = 0;
        // A lone byte at the end of an odd-sized text forms no unit; it stays in the last line,
        // which the check after the loops hands over.
        while (i + 2 <= n) {
            const unsigned u = unitAt(i);
            if (u != '\r' && u != '\n') {
                i += 2;
                continue;
            }
            const std::size_t end = i;
            i += 2;
            if (u == '\r' && i + 2 <= n && unitAt(i) == '\n')
                i += 2;
            visit(start, end - start, i);
            start = i;
        }
    }
    if (start < n)
        visit(start, n - start, n);
}

// Nothing but white space (units up to U+0020), judged on the bytes: in code
// page 932 and UTF-8 such units are single bytes that no other character uses.
bool IsBlankRaw(TIniEncoding e, std::string_view raw)
{
    if (!IsUtf16(e)) {
        for (char c : raw) {
            if (static_cast<unsigned char>(c) > 0x20)
                return false;
        }
        return true;
    }
    if (raw.size() % 2 != 0)
        return false;
    // The offset of the high byte within a unit; 1 - high is then that of the low byte. U+0120 has
    // the low byte 20 but is no white space, because its high byte is 01.
    const std::size_t high = e == TIniEncoding::Utf16LeBom ? 1 : 0;
    for (std::size_t i = 0; i < raw.size(); i += 2) {
        if (raw[i + high] != 0 || static_cast<unsigned char>(raw[i + 1 - high]) > 0x20)
            return false;
    }
    return true;
}

void DecodeInto(TIniEncoding e, std::string_view raw, std::u16string& out)
{
    out.clear();
    if (e == TIniEncoding::Cp932)
        DecodeCp932Append(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(), out);
    else
        out = Decode(e, raw);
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
        // A letter in a decimal number gives 10 or more and fails here; a unit that is no digit at
        // all keeps -1.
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
            // Checked after each digit, v fits in 32 bits before the next step, so the 64-bit
            // product cannot wrap however many digits follow. "$FF0000" gives 16711680 and
            // "$FFFFFFFF" gives -1.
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
        // One above INT32_MAX is let through because the sign is applied later: "-2147483648"
        // reaches 2147483648 and is valid, while the same digits without the minus are refused by
        // the last range check.
        if (v > static_cast<std::int64_t>(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// Puts the section index, as two 16-bit units, in front of the lowered key, so one map serves all
// sections. Section 2 with the key "Size" gives the units 2, 0, s, i, z, e. The prefix has a fixed
// length, so no key text can be mistaken for part of it.
std::u16string TIniFile::EntryKey(int section, std::u16string_view key)
{
    std::u16string k;
    k.reserve(key.size() + 2);
    k.push_back(static_cast<char16_t>(static_cast<std::uint32_t>(section) & 0xFFFF));
    k.push_back(static_cast<char16_t>(static_cast<std::uint32_t>(section) >> 16));
    for (char16_t c : key)
        k.push_back(AsciiLower(c));
    return k;
}

// The line must already be in lines_, as its index is what gets stored. A repeated key keeps its
// line in the file, but lookups do not reach it and the section's keys leave it out.
void TIniFile::IndexEntry(int section, std::u16string_view key, std::int32_t line)
{
    // The first occurrence of a key counts.
    if (entryIndex_.emplace(EntryKey(section, key), line).second)
        sections_[static_cast<std::size_t>(section)].keys.push_back(line);
}

// Links the line behind the tail, or makes it the head of an empty chain. The index returned stays
// the same afterwards, since lines are added but not removed.
std::int32_t TIniFile::AppendLine(Line line)
{
    const auto idx = static_cast<std::int32_t>(lines_.size());
    line.next = -1;
    lines_.push_back(std::move(line));
    if (tail_ >= 0)
        lines_[static_cast<std::size_t>(tail_)].next = idx;
    else
        head_ = idx;
    tail_ = idx;
    return idx;
}

// Needs the index of a line already in the chain. Adding behind the tail goes to AppendLine
// because tail_ has to move too; elsewhere only two links change.
std::int32_t TIniFile::InsertAfter(std::int32_t after, Line line)
{
    if (after == tail_)
        return AppendLine(std::move(line));
    const auto idx = static_cast<std::int32_t>(lines_.size());
    line.next = lines_[static_cast<std::size_t>(after)].next;
    lines_.push_back(std::move(line));
    lines_[static_cast<std::size_t>(after)].next = idx;
    return idx;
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
    f.sourceEncoding_ = f.encoding_;
    // The mark is dropped before the copy, so the offsets in lines count from the first byte of
    // text, and ToBytes puts a mark back by itself.
    bytes.remove_prefix(ByteOrderMark(f.encoding_).size());
    f.source_.assign(bytes);

    int current = -1;
    std::u16string text;
    ForEachLine(f.encoding_, f.source_, [&](std::size_t begin, std::size_t size, std::size_t next) {
        DecodeInto(f.encoding_, std::string_view(f.source_).substr(begin, size), text);
        f.ParseLine(begin, size, next, text, current);
    });
    return f;
}

TIniFile::LoadStatus TIniFile::Load(const std::string& path, std::string* error)
{
    *this = TIniFile();
    std::string bytes;
    switch (ReadSmallFile(path, kMaxFileSize, bytes, error, "settings file")) {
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

std::u16string TIniFile::TextOf(const Line& line) const
{
    if (!line.rewritten) {
        std::u16string text;
        DecodeInto(sourceEncoding_, std::string_view(source_).substr(line.rawBegin, line.rawSize),
                   text);
        return text;
    }
    // A rewritten line gets its text from the tables. The kind Other then means the blank
    // separator made by WriteString, whose text is empty.
    switch (line.kind) {
    case LineKind::Entry: {
        const Entry& e = entries_[static_cast<std::size_t>(line.entry)];
        return e.key + u"=" + e.value;
    }
    case LineKind::Section:
        return u"[" + sections_[static_cast<std::size_t>(line.section)].name + u"]";
    case LineKind::Other:
        break;
    }
    return {};
}

std::string TIniFile::ToBytes() const
{
    // Encoded once in the target encoding; in UTF-16 it takes four bytes. It follows each line
    // written, so a last line that had no line end gains one.
    const std::string lineEnd = Encode(encoding_, u"\r\n");
    std::string out(ByteOrderMark(encoding_));
    out.reserve(out.size() + source_.size() + source_.size() / 8 + 64);
    // Blank lines carry nothing; a run of them is kept as its first line, so
    // that a file of line ends does not grow with every rewrite.
    bool afterBlank = false;
    auto put = [&](std::string_view raw, bool blank, const Line* made) {
        if (blank && afterBlank)
            return;
        afterBlank = blank;
        // A UTF-16 file cut short in the middle of a unit: its last line is
        // written from its text, so that the line end stays aligned.
        if (made)
            out += Encode(encoding_, TextOf(*made));
        else if (encoding_ == sourceEncoding_ && !(IsUtf16(encoding_) && raw.size() % 2 != 0))
            out += raw;
        else
            out += Encode(encoding_, Decode(sourceEncoding_, raw));
        out += lineEnd;
    };
    // Follows the links, not the vector: a line inserted in the middle of the file sits at the end
    // of lines_ when it is made.
    for (std::int32_t i = head_; i >= 0; i = lines_[static_cast<std::size_t>(i)].next) {
        const Line& line = lines_[static_cast<std::size_t>(i)];
        const std::string_view raw = std::string_view(source_).substr(line.rawBegin, line.rawSize);
        if (line.rewritten) {
            put({}, line.blank, &line);
        } else if (line.kind == LineKind::Other) {
            // A run holds several lines with their own line ends, so it is cut again to give each
            // one CR LF and to judge blank lines one at a time.
            ForEachLine(sourceEncoding_, raw, [&](std::size_t b, std::size_t n, std::size_t) {
                put(raw.substr(b, n), IsBlankRaw(sourceEncoding_, raw.substr(b, n)), nullptr);
            });
        } else {
            put(raw, false, nullptr);
        }
    }
    return out;
}

bool TIniFile::Save(const std::string& path, std::string* error) const
{
    const std::string bytes = ToBytes();
    // Written, it would be refused at the next start and its settings lost.
    if (bytes.size() > kMaxFileSize) {
        if (error)
            *error = "the settings would not fit in a readable settings file (" +
                     std::to_string(bytes.size()) + " bytes); " + path + " was left as it is";
        return false;
    }
    return WriteFileDurably(path, bytes, error);
}

void TIniFile::ParseLine(std::size_t begin, std::size_t size, std::size_t next,
                         std::u16string_view text, int& current)
{
    const std::u16string_view t = Trim(text);
    Line line;
    line.rawBegin = begin;
    line.rawSize = size;
    line.section = current;
    // The header test comes before the entry test, so "[a=b]" opens a section named "a=b". Without
    // its closing bracket the line is tried as an entry.
    if (t.size() >= 2 && t.front() == u'[' && t.back() == u']') {
        const std::u16string_view name = Trim(t.substr(1, t.size() - 2));
        // A repeated header joins the section already known under that name. Its last then points
        // at the later header, so new keys are added in that later place.
        int idx = FindSection(name);
        if (idx < 0) {
            idx = static_cast<int>(sections_.size());
            sections_.push_back(Section{std::u16string(name), -1, {}});
            sectionIndex_.emplace(AsciiLowered(name), idx);
        }
        current = idx;
        line.section = idx;
        line.kind = LineKind::Section;
        sections_[static_cast<std::size_t>(idx)].last = AppendLine(std::move(line));
        return;
    }
    // The first "=" decides: "a = b = c" gives the key "a" and the value "b = c".
    const auto eq = t.find(u'=');
    if (!t.empty() && t.front() != u';' && current >= 0 && eq != std::u16string_view::npos) {
        line.kind = LineKind::Entry;
        line.entry = static_cast<std::int32_t>(entries_.size());
        entries_.push_back(
            Entry{std::u16string(Trim(t.substr(0, eq))), std::u16string(Trim(t.substr(eq + 1)))});
        const std::int32_t idx = AppendLine(std::move(line));
        // Only headers and entries move last; comments and blank lines do not, which is what lets
        // WriteString add a key ahead of them.
        sections_[static_cast<std::size_t>(current)].last = idx;
        IndexEntry(current, entries_.back().key, idx);
        return;
    }
    // Comments, blank and stray lines in a row make one run of source bytes,
    // line ends included, so that many of them cost no more than their bytes.
    if (tail_ >= 0) {
        // While parsing, the tail is the line just before this one in the source, so stretching
        // its size to next keeps the run unbroken. For ";x" with CR LF and then an empty line with
        // CR LF, one Line covers 6 bytes and its blank ends up true.
        Line& last = lines_[static_cast<std::size_t>(tail_)];
        if (last.kind == LineKind::Other && !last.rewritten) {
            last.rawSize = next - last.rawBegin;
            last.blank = t.empty();
            return;
        }
    }
    line.rawSize = next - begin;
    line.blank = t.empty();
    AppendLine(std::move(line));
}

int TIniFile::FindSection(std::u16string_view name) const
{
    const auto it = sectionIndex_.find(AsciiLowered(name));
    return it == sectionIndex_.end() ? -1 : it->second;
}

// Accepts the -1 of FindSection, so the two calls can be nested without a check in between. The
// pointer aims into lines_ and is good only until a line is added.
const TIniFile::Line* TIniFile::FindEntry(int section, std::u16string_view key) const
{
    if (section < 0)
        return nullptr;
    const auto it = entryIndex_.find(EntryKey(section, key));
    return it == entryIndex_.end() ? nullptr : &lines_[static_cast<std::size_t>(it->second)];
}

bool TIniFile::SectionExists(std::u16string_view section) const
{
    return FindSection(section) >= 0;
}

std::vector<std::u16string> TIniFile::SectionNames() const
{
    std::vector<std::u16string> names;
    names.reserve(sections_.size());
    for (const Section& s : sections_)
        names.push_back(s.name);
    return names;
}

std::vector<std::u16string> TIniFile::KeyNames(std::u16string_view section) const
{
    std::vector<std::u16string> keys;
    const int idx = FindSection(section);
    if (idx < 0)
        return keys;
    for (std::int32_t line : sections_[static_cast<std::size_t>(idx)].keys)
        keys.push_back(
            entries_[static_cast<std::size_t>(lines_[static_cast<std::size_t>(line)].entry)].key);
    return keys;
}

std::optional<std::u16string> TIniFile::ReadValue(std::u16string_view section,
                                                  std::u16string_view key) const
{
    if (const Line* line = FindEntry(FindSection(section), key))
        return entries_[static_cast<std::size_t>(line->entry)].value;
    return std::nullopt;
}

std::u16string TIniFile::ReadString(std::u16string_view section, std::u16string_view key,
                                    std::u16string_view def) const
{
    // An entry with an empty value is present, so it gives empty text and not def.
    if (auto v = ReadValue(section, key))
        return *std::move(v);
    return std::u16string(def);
}

std::int32_t TIniFile::ReadInteger(std::u16string_view section, std::u16string_view key,
                                   std::int32_t def) const
{
    if (const Line* line = FindEntry(FindSection(section), key)) {
        if (auto v = ParseIniInteger(entries_[static_cast<std::size_t>(line->entry)].value))
            return *v;
    }
    return def;
}

bool TIniFile::ReadBool(std::u16string_view section, std::u16string_view key, bool def) const
{
    // The default travels as 1 or 0. Words are not understood: "true" gives def, while "-1" and
    // "$10" give true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::WriteString(std::u16string_view section, std::u16string_view key,
                           std::u16string_view value)
{
    const std::u16string_view trimmedKey = Trim(key);
    // Line breaks are looked for before trimming, which would hide those at the ends. A leading
    // ";" would turn the line into a comment when read back, and a leading "[" could make it a
    // header: the key "[a" with the value "b]" would be written as "[a=b]".
    if (HoldsLineBreak(section) || HoldsLineBreak(key) || HoldsLineBreak(value) ||
        trimmedKey.empty() || key.find(u'=') != std::u16string_view::npos ||
        trimmedKey.front() == u';' || trimmedKey.front() == u'[')
        return false;
    // Stored as a later reading of the file will find them.
    section = Trim(section);
    key = trimmedKey;
    value = Trim(value);
    // A code page 932 file that has to take a character the code page cannot
    // hold is written as UTF-8 from here on; lines left alone are re-encoded
    // from their decoded text when written.
    if (encoding_ == TIniEncoding::Cp932 &&
        !(FitsCp932(section) && FitsCp932(key) && FitsCp932(value)))
        encoding_ = TIniEncoding::Utf8Bom;

    const int idx = FindSection(section);
    if (const Line* found = FindEntry(idx, key)) {
        // FindEntry gives a const pointer; its distance from the start of lines_ is the index of
        // the same line in writable form.
        Line& line = lines_[static_cast<std::size_t>(found - lines_.data())];
        Entry& entry = entries_[static_cast<std::size_t>(line.entry)];
        // An equal value does not mark the line, so a line from the file keeps its original
        // spacing.
        if (entry.value == value)
            return true;
        entry.value = value;
        line.rewritten = true;
        return true;
    }

    Line entryLine;
    entryLine.kind = LineKind::Entry;
    entryLine.rewritten = true;
    entryLine.entry = static_cast<std::int32_t>(entries_.size());
    entries_.push_back(Entry{std::u16string(key), std::u16string(value)});

    if (idx < 0) {
        const int newIdx = static_cast<int>(sections_.size());
        sections_.push_back(Section{std::u16string(section), -1, {}});
        sectionIndex_.emplace(AsciiLowered(section), newIdx);
        // Sections are kept apart by an empty line, as a person would write them.
        if (tail_ >= 0 && !lines_[static_cast<std::size_t>(tail_)].blank) {
            Line blank;
            blank.rewritten = true;
            blank.blank = true;
            blank.section = lines_[static_cast<std::size_t>(tail_)].section;
            AppendLine(std::move(blank));
        }
        // The header is appended before the entry, since the order of these calls is the order in
        // the file. The section's last then becomes the entry, so that the next new key lands
        // after it.
        Line header;
        header.kind = LineKind::Section;
        header.section = newIdx;
        header.rewritten = true;
        AppendLine(std::move(header));
        entryLine.section = newIdx;
        const std::int32_t at = AppendLine(std::move(entryLine));
        sections_[static_cast<std::size_t>(newIdx)].last = at;
        IndexEntry(newIdx, key, at);
        return true;
    }

    // After the section's last entry (or its header), before any blank lines
    // and comments that lead into the next section.
    entryLine.section = idx;
    Section& s = sections_[static_cast<std::size_t>(idx)];
    // Moving last on to the new line keeps keys added in turn in that order. InsertAfter may move
    // the elements of lines_, but s refers into sections_ and stays valid.
    s.last = InsertAfter(s.last, std::move(entryLine));
    IndexEntry(idx, key, s.last);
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
    // Stored as a number because ReadBool reads the value through ReadInteger.
    WriteString(section, key, value ? u"1" : u"0");
}
