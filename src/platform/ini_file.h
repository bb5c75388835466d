// INI-style settings text: "[section]" headers and "key=value" entries, read
// with forgiving rules and rewritten so that every line left alone keeps its
// bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

    std::string ToBytes() const;
    // Replaces path durably; on failure path keeps its old content.
    bool Save(const std::string& path, std::string* error = nullptr) const;

    TIniEncoding Encoding() const { return encoding_; }

    bool SectionExists(std::u16string_view section) const;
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
    enum class LineKind { Other, Section, Entry };
    struct Line {
        std::string raw;        // the line's bytes as found, without its line end
        std::u16string text;    // the line decoded
        bool rewritten = false; // text no longer matches raw
        LineKind kind = LineKind::Other;
        int section = -1;     // index into sections_, -1 before the first header
        std::u16string key;   // entries: trimmed key
        std::u16string value; // entries: trimmed value
    };

    int FindSection(std::u16string_view name) const;
    const Line* FindEntry(int section, std::u16string_view key) const;
    void ParseLine(Line& line, int& current);
    void SwitchToUtf8();

    TIniEncoding encoding_ = TIniEncoding::Cp932;
    std::vector<Line> lines_;
    std::vector<std::u16string> sections_; // trimmed names, first spelling seen
};

// The integer form of a value: signed 32-bit decimal with an optional sign,
// or hexadecimal after "$", "0x" or "0X" (up to 0xFFFFFFFF, taken as the bit
// pattern, so colour values with a high byte read back as written). Anything
// else, out-of-range numbers included, is nothing.
std::optional<std::int32_t> ParseIniInteger(std::u16string_view text);
