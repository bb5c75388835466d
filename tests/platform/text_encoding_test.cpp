// Telling a text's encoding from its first bytes, and reading UTF-8 and
// UTF-16 texts as UTF-8.
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/document_writer.h"

namespace {

std::vector<std::uint8_t> Bytes(std::string_view s)
{
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

TEST(TextEncoding, TheFirstBytesTellTheEncoding)
{
    const struct {
        std::string bytes;
        bool complete;
        TTextEncoding expected;
    } cases[] = {
        // Byte-order marks name their encoding, whatever follows.
        {"\xEF\xBB\xBF"
         "abc",
         true, TTextEncoding::Utf8},
        {"\xFF\xFE"
         "a\0",
         true, TTextEncoding::Utf16LE},
        {std::string("\xFE\xFF\0a", 4), true, TTextEncoding::Utf16BE},
        {"\xEF\xBB\xBF\x82\xA0", true, TTextEncoding::Utf8},
        // Valid UTF-8 with multi-byte sequences, no mark.
        {"\xE3\x81\x82\xE3\x81\x84", true, TTextEncoding::Utf8},
        {"ruby \xEF\xBD\x9C", true, TTextEncoding::Utf8},
        // ASCII alone, Shift_JIS, broken or overlong UTF-8: code page 932.
        {"plain ASCII\r\n", true, TTextEncoding::Cp932},
        {"", true, TTextEncoding::Cp932},
        {"\x82\xA0\x82\xA2", true, TTextEncoding::Cp932},
        {"\x88\xA4\x8C\xEA", true, TTextEncoding::Cp932},
        {"\xE3\x81\x82\xE3\x81", true, TTextEncoding::Cp932}, // cut off: the whole text
        {"\xC0\xAF", true, TTextEncoding::Cp932},             // overlong
        {"\xED\xA0\x80", true, TTextEncoding::Cp932},         // a surrogate
        {"\xE3\x81\x82\xFF", true, TTextEncoding::Cp932},
        // A sequence cut off by the end of a head that is not the whole text.
        {"\xE3\x81\x82\xE3\x81", false, TTextEncoding::Utf8},
        {"\xE3\x81\x82\xE3\x41", false, TTextEncoding::Cp932},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> b = Bytes(c.bytes);
        EXPECT_EQ(SniffEncoding(b, c.complete), c.expected) << c.bytes;
    }
}

TEST(TextEncoding, AChoiceStandsUnlessAutoOrTurnedByTheMark)
{
    const std::string le("\xFF\xFE"
                         "a\0",
                         4);
    const std::string be("\xFE\xFF\0a", 4);
    const std::string utf8 = "\xE3\x81\x82";
    const struct {
        TTextEncoding choice;
        std::string head;
        TTextEncoding expected;
    } cases[] = {
        {TTextEncoding::Auto, utf8, TTextEncoding::Utf8},
        {TTextEncoding::Auto, be, TTextEncoding::Utf16BE},
        {TTextEncoding::Cp932, utf8, TTextEncoding::Cp932},
        {TTextEncoding::Utf8, le, TTextEncoding::Utf8},
        {TTextEncoding::Utf16LE, be, TTextEncoding::Utf16BE},
        {TTextEncoding::Utf16BE, le, TTextEncoding::Utf16LE},
        {TTextEncoding::Utf16BE, "\xFE", TTextEncoding::Utf16BE},
        {TTextEncoding::Utf16LE, utf8, TTextEncoding::Utf16LE},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> b = Bytes(c.head);
        EXPECT_EQ(ResolveEncoding(c.choice, b, true), c.expected) << c.head;
    }
}

TEST(TextEncoding, TextsBecomeUtf8WithoutTheirMark)
{
    const struct {
        std::string bytes;
        TTextEncoding encoding;
        std::string expected;
    } cases[] = {
        {"\xEF\xBB\xBF\xE3\x81\x82\r\n", TTextEncoding::Utf8, "\xE3\x81\x82\r\n"},
        {"\xE3\x81\x82", TTextEncoding::Utf8, "\xE3\x81\x82"},
        // UTF-16 both ways, a pair to one character, the mark gone.
        {std::string("\xFF\xFE\x42\x30\x0A\x00", 6), TTextEncoding::Utf16LE, "\xE3\x81\x82\n"},
        {std::string("\x30\x42\x00\x0A", 4), TTextEncoding::Utf16BE, "\xE3\x81\x82\n"},
        {std::string("\x40\xD8\x9F\xDF", 4), TTextEncoding::Utf16LE, "\xF0\xA0\x8E\x9F"},
        // Unpaired surrogates and an odd last byte become U+FFFD.
        {std::string("\x40\xD8\x41\x00", 4), TTextEncoding::Utf16LE,
         "\xEF\xBF\xBD"
         "A"},
        {std::string("\x41\x00\x42", 3), TTextEncoding::Utf16LE, "A\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> b = Bytes(c.bytes);
        EXPECT_EQ(TextAsUtf8(b, c.encoding), c.expected);
    }
}

} // namespace

TEST(TextEncoding, OnlyTextIsGuessedAt)
{
    std::string sjisWithStray = SjisBytes("本文です。") + std::string(200, 'a');
    sjisWithStray[4] = '\xFD'; // one byte that cannot be read among two hundred
    const struct {
        const char* what;
        std::string bytes;
        bool text;
    } cases[] = {
        {"Shift_JIS", SjisBytes("吾輩は猫である。\r\n名前はまだ無い。\r\n"), true},
        {"UTF-8", "吾輩は猫である。\n", true},
        {"UTF-16 with its mark", std::string("\xFF\xFE\x42\x30\x00\x00", 6), true},
        {"empty", "", true},
        {"a stray byte", sjisWithStray, true},
        {"a program",
         std::string("\x7F"
                     "ELF\x02\x01\x01\x00\x00\x00",
                     10),
         false},
        {"no NUL, nothing readable", std::string(64, '\xFF'), false},
        {"UTF-16 without its mark", std::string("A\0B\0", 4), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* p = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        EXPECT_EQ(LooksLikeText({p, c.bytes.size()}, true), c.text);
    }
}
