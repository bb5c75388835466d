// INI-style settings text: "[section]" headers and "key=value" entries, read
// with forgiving rules and rewritten so that every line left alone keeps its
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// How the file's text is stored. A file without a byte-order mark is code
// page 932; one with a mark is written back with the same mark.
enum class TIniEncoding { Cp932, Utf8Bom, Utf16LeBom, Utf16BeBom };

// Reading: every line is trimmed of white space (units up to U+0020); empty
// lines and lines starting with ";" are skipped; "[name]" opens a section;
// any other line inside a section is an entry, "key=value" split at the first
// "=" with both sides trimmed. Lines before the first section are not read.
// Section and key names match without regard to ASCII letter case; a key
// that occurs twice counts at its first occurrence, and a section whose
// header occurs twice is one section over both places.
//
// Writing: a changed entry is rewritten in place as "key=value" (keeping the
// file's spelling of the key), a new key goes after the last entry of its
// section and a new section at the end of the file. All other lines, comments
// and lines before the first section included, keep their bytes. Lines end in
// CR LF.
class TIniFile {
public:
    enum class LoadStatus { Missing, Read, Failed };

    // An empty file, code page 932.
    TIniFile() = default;

    static TIniFile FromBytes(std::string_view bytes);
    // Replaces the content with the file at path. Missing leaves an empty
    // file; Failed (with *error) also does, when the file exists but cannot
    // be read (not a regular file, an I/O error, unreasonably large).
    LoadStatus Load(const std::string& path, std::string* error = nullptr);

    // Larger files are refused by Load, and so never written by Save.
    static constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

    std::string ToBytes() const;
    // Replaces path durably; on failure path keeps its old content. Content
    // that Load would refuse to read back is not written.
    bool Save(const std::string& path, std::string* error = nullptr) const;

    TIniEncoding Encoding() const { return encoding_; }

    bool SectionExists(std::u16string_view section) const;
    // Section names in the order of their first header, as first spelled.
    std::vector<std::u16string> SectionNames() const;
    // The keys of section in file order, each once, as first spelled.
    std::vector<std::u16string> KeyNames(std::u16string_view section) const;
    // The value of the first entry of key in section, or nothing.
    std::optional<std::u16string> ReadValue(std::u16string_view section,
                                            std::u16string_view key) const;
    std::u16string ReadString(std::u16string_view section, std::u16string_view key,
                              std::u16string_view def) const;
    // The value as an integer (see ParseIniInteger); def when absent or not one.
    std::int32_t ReadInteger(std::u16string_view section, std::u16string_view key,
                             std::int32_t def) const;
    // An integer that is not 0 is true; def when absent or not an integer.
    bool ReadBool(std::u16string_view section, std::u16string_view key, bool def) const;

    // Sets the first entry of key in section to value, adding what is missing.
    // All three are trimmed first, as reading the file would trim them.
    // False, and nothing changed, when the text cannot be kept on one line
    // (a CR or LF anywhere, an empty key or one holding "=").
    // A code page 932 file that has to take a character the code page cannot
    // hold is switched to UTF-8 with a byte-order mark rather than lose it.
    bool WriteString(std::u16string_view section, std::u16string_view key,
                     std::u16string_view value);
    // Decimal.
    void WriteInteger(std::u16string_view section, std::u16string_view key, std::int32_t value);
    // "1" or "0".
    void WriteBool(std::u16string_view section, std::u16string_view key, bool value);

private:
    enum class LineKind : std::uint8_t { Other, Section, Entry };
    // A line of the file or made by a change. Consecutive lines of the file
    // that are neither headers nor entries share one Line: their bytes with
    // their line ends.
    struct Line {
        std::size_t rawBegin = 0;  // the bytes in source_; without the line end
        std::size_t rawSize = 0;   // for headers and entries
        std::int32_t next = -1;    // the line after this one in the file, -1 at the end
        std::int32_t section = -1; // index into sections_, -1 before the first header
        std::int32_t entry = -1;   // entries: index into entries_
        LineKind kind = LineKind::Other;
        bool rewritten = false; // made from its parts, not from its bytes
        bool blank = false;     // nothing but white space (the last line of a run)
    };
    struct Entry {
        std::u16string key;   // trimmed, as spelled in the file
        std::u16string value; // trimmed
    };
    struct Section {
        std::u16string name;            // trimmed, first spelling seen
        std::int32_t last = -1;         // its last header or entry line in file order
        std::vector<std::int32_t> keys; // entry lines of its keys' first occurrences, in order
    };

    const Line* FindEntry(int section, std::u16string_view key) const;
    int FindSection(std::u16string_view name) const;
    std::int32_t AppendLine(Line line);
    std::int32_t InsertAfter(std::int32_t after, Line line);
    void ParseLine(std::size_t begin, std::size_t size, std::size_t next, std::u16string_view text,
                   int& current);
    std::u16string TextOf(const Line& line) const;
    static std::u16string EntryKey(int section, std::u16string_view key);
    void IndexEntry(int section, std::u16string_view key, std::int32_t line);

    std::string source_; // the file's bytes after the byte-order mark
    TIniEncoding sourceEncoding_ = TIniEncoding::Cp932;
    TIniEncoding encoding_ = TIniEncoding::Cp932;
    // Lines in the order they were made; next links them in file order, so a
    // line goes in anywhere without moving the others.
    std::vector<Line> lines_;
    std::int32_t head_ = -1;
    std::int32_t tail_ = -1;
    std::vector<Entry> entries_;
    std::vector<Section> sections_;
    std::unordered_map<std::u16string, std::int32_t> sectionIndex_; // lower-case name
    std::unordered_map<std::u16string, std::int32_t> entryIndex_;   // see EntryKey; first line
};

// The integer form of a value: signed 32-bit decimal with an optional sign,
// or hexadecimal after "$", "0x" or "0X" (up to 0xFFFFFFFF, taken as the bit
// pattern, so colour values with a high byte read back as written). Anything
// else, out-of-range numbers included, is nothing.
std::optional<std::int32_t> ParseIniInteger(std::u16string_view text);
