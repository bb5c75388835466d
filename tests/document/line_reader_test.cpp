/*
 * Checks the running CRC-32 register and the line reader that feeds it. Most reader tests go
 * through one helper, which reads a byte string to its end and returns each line's offset, text
 * and size while the caller's register advances. The reader is attached to its stream before the
 * first read, and a negative offset ends the loop. Several block sizes are tried, because neither
 * the lines nor the checksum may depend on how the bytes are split into reads.
 */
#include "document/line_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_util.h"

namespace {

struct ReadResult {
    std::int32_t offset;
    std::u16string text;
    // Raw bytes the line took up, with its line feed and the bytes dropped from the text:
    // "one\ttwo\n" gives six characters but size 8.
    std::int32_t size;
};

// The register is taken as the caller left it and not reset here, so a file name seed can be
// carried on into the content.
std::vector<ReadResult> ReadAll(std::string_view bytes, std::uint32_t& crc,
                                std::size_t block = TLineReader::kBlockSize)
{
    TMemoryStream stream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    TLineReader reader(block);
    reader.InitReadStream(stream);
    std::vector<ReadResult> lines;
    std::u16string s = u"untouched";
    // Starts at an impossible value so that the check for 0 at the end proves that ReadLine sets
    // it, even for empty input.
    std::int32_t size = -7;
    for (;;) {
        std::int32_t off = reader.ReadLine(stream, s, size, crc);
        // Only a negative offset means the end; an empty text does not, since a lone \x1A still
        // comes back as a line of size 1.
        if (off < 0) {
            EXPECT_EQ(size, 0);
            break;
        }
        lines.push_back({off, s, size});
    }
    return lines;
}

TEST(Checksum, RegisterIsTheComplementOfTheStandardCrc)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (char c : std::string("123456789"))
        Crc32Update(static_cast<std::uint8_t>(c), crc);
    // The published CRC-32 check value for these nine digits is 0xCBF43926; the register holds its
    // bitwise complement because no final inversion is applied.
    EXPECT_EQ(crc, 0x340BC6D9u);

    std::uint32_t block = 0xFFFFFFFF;
    Crc32UpdateBlock(reinterpret_cast<const std::uint8_t*>("123456789"), 9, block);
    EXPECT_EQ(block, crc);
}

TEST(Checksum, DocumentChecksumCoversFileNameAndContent)
{
    TempDir dir;
    struct Case {
        std::string name;
        std::string content;
        std::uint32_t expected;
    } cases[] = {
        {"a.txt", "", 0x3E140845u},
        {"abc.txt", "abc\r\n", 0x023F1DE2u},
    };
    for (const Case& c : cases) {
        std::string path = dir.Write(c.name, c.content);
        std::uint32_t crc = 0;
        FileNameCrc(crc, path);
        ReadAll(c.content, crc);
        EXPECT_EQ(crc, c.expected) << c.name;
    }
}

TEST(Checksum, SameNameInAnotherFolderGivesSameSeedAndRenameChangesIt)
{
    TempDir dir;
    std::uint32_t a = 0, b = 0, c = 0;
    FileNameCrc(a, (dir / "one/note.txt").string());
    FileNameCrc(b, (dir / "two/note.txt").string());
    FileNameCrc(c, (dir / "two/other.txt").string());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(Checksum, JapaneseFileNameIsSeededInCodePage932)
{
    std::uint32_t fromName = 0;
    FileNameCrc(fromName, "/tmp/羅生門.txt");
    // The name's register starts from all ones although fromName was 0, and the folder part
    // "/tmp/" does not enter it.
    std::uint32_t expected = 0xFFFFFFFF;
    for (char ch : Sjis("羅生門.txt"))
        Crc32Update(static_cast<std::uint8_t>(ch), expected);
    EXPECT_EQ(fromName, expected);
}

TEST(LineReader, CutsLinesAtLineFeedsOnlyAndDropsControlBytes)
{
    struct Case {
        std::string bytes;
        std::vector<ReadResult> lines;
    } cases[] = {
        {"", {}},
        {"abc\r\n", {{0, u"abc", 5}}},
        {"x\ny", {{0, u"x", 2}, {2, u"y", 1}}},
        {"a\rb\rc\r", {{0, u"abc", 6}}}, // bare CR files are one line
        {"one\ttwo\n", {{0, u"onetwo", 8}}},
        {"end\n\x1A", {{0, u"end", 4}, {4, u"", 1}}},
        {"\t\r\n\n", {{0, u"", 3}, {3, u"", 1}}},
        {"\x7F\x80\n", {{0, u"\x7F\x80", 3}}},
        {"\x8a\xbf\x8e\x9a\r\n", {{0, u"漢字", 6}}},
        {std::string("a\0b\n", 4), {{0, u"ab", 4}}},
    };
    for (const Case& c : cases) {
        // Tiny blocks make a CR LF pair or a double-byte character straddle two reads; a block of
        // 1 splits all of them.
        for (std::size_t block : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(5),
                                  TLineReader::kBlockSize}) {
            std::uint32_t crc = 0xFFFFFFFF;
            std::vector<ReadResult> got = ReadAll(c.bytes, crc, block);
            // Must stop the test on a mismatch, because the loop below indexes both vectors with
            // the same i.
            ASSERT_EQ(got.size(), c.lines.size()) << "block " << block;
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].offset, c.lines[i].offset) << "block " << block << " line " << i;
                EXPECT_EQ(got[i].text, c.lines[i].text) << "block " << block << " line " << i;
                EXPECT_EQ(got[i].size, c.lines[i].size) << "block " << block << " line " << i;
            }
        }
    }
}

TEST(LineReader, EveryByteEntersTheChecksumOnceWhateverTheBlockSize)
{
    std::string bytes;
    // 37 is odd, so any 256 consecutive steps produce each byte value once, including line feeds
    // and control bytes that never reach the text but still count in the checksum.
    for (int i = 0; i < 3000; ++i)
        bytes += static_cast<char>((i * 37) % 256);
    std::uint32_t whole = 0xFFFFFFFF;
    Crc32UpdateBlock(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), whole);
    for (std::size_t block : {std::size_t(1), std::size_t(7), std::size_t(4096)}) {
        std::uint32_t crc = 0xFFFFFFFF;
        ReadAll(bytes, crc, block);
        EXPECT_EQ(crc, whole) << "block " << block;
    }
}

TEST(LineReader, LinesLongerThanABlockComeBackWholeAtTheirTrueOffsets)
{
    std::string first(100, 'a');
    std::string longLine;
    for (int i = 0; i < 5000; ++i)
        longLine += "\x88\x9f"; // 亜, double-byte across every block boundary
    std::string bytes = first + "\r\n" + longLine + "\r\n" + "z";
    std::uint32_t crc = 0xFFFFFFFF;
    std::vector<ReadResult> got = ReadAll(bytes, crc);
    ASSERT_EQ(got.size(), 3u);
    // 100 letters plus CR LF put the second line at 102; its 5000 two-byte characters plus CR LF
    // make 10002 bytes, so the third starts at 10104.
    EXPECT_EQ(got[1].offset, 102);
    EXPECT_EQ(got[1].text, std::u16string(5000, u'亜'));
    EXPECT_EQ(got[1].size, 10002);
    EXPECT_EQ(got[2].offset, 102 + 10002);
}

// Delivers okBytes bytes of ten-byte lines, nine x and a line feed, then throws where a normal
// stream would report its end.
class FailingStream final : public TByteStream {
public:
    explicit FailingStream(std::size_t okBytes) : ok_(okBytes) {}
    std::int64_t Position() const override { return static_cast<std::int64_t>(pos_); }
    std::size_t Read(std::uint8_t* buf, std::size_t n) override
    {
        if (pos_ >= ok_)
            throw TReadError("injected");
        // Cuts the request short so that all the good bytes are handed out before a later call
        // throws.
        n = std::min(n, ok_ - pos_);
        // Counts from the stream position, not the buffer start, so the line feeds fall in the
        // same places whatever read sizes are used.
        for (std::size_t i = 0; i < n; ++i)
            buf[i] = (pos_ + i) % 10 == 9 ? '\n' : 'x';
        pos_ += n;
        return n;
    }

private:
    std::size_t ok_;
    std::size_t pos_ = 0;
};

TEST(LineReader, ReadFailurePropagates)
{
    FailingStream stream(5000);
    TLineReader reader;
    reader.InitReadStream(stream);
    std::u16string s;
    std::int32_t size = 0;
    std::uint32_t crc = 0;
    // If the reader took the error for the end of the stream, the loop would finish quietly and
    // this check would fail.
    EXPECT_THROW(
        {
            while (reader.ReadLine(stream, s, size, crc) >= 0) {
            }
        },
        TReadError);
}

} // namespace

namespace {

TEST(Checksum, BlockUpdateMatchesByteSteps)
{
    std::string bytes;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes the top byte because the low bits of such a generator repeat after short periods;
        // the fixed seed gives the same bytes on each run.
        bytes += static_cast<char>(seed >> 24);
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // Lengths sit on and next to multiples of 16, 64 and 128, where a block routine may switch
    // between wide steps and leftover bytes; the offsets vary the alignment of the start.
    for (std::size_t len :
         {0, 1, 15, 16, 63, 64, 65, 79, 80, 127, 128, 129, 200, 1000, 4096, 5000}) {
        for (std::size_t offset : {0, 1, 3}) {
            // Skips ranges past the buffer: length 5000 runs at offset 0 only.
            if (offset + len > bytes.size())
                continue;
            // Varies the starting register with the length, for example 0xFFFFE110 for length 1.
            // At length 0 the block update must leave it unchanged.
            std::uint32_t bytewise = 0xFFFFFFFF ^ static_cast<std::uint32_t>(len * 7919);
            std::uint32_t block = bytewise;
            for (std::size_t i = 0; i < len; ++i)
                Crc32Update(p[offset + i], bytewise);
            Crc32UpdateBlock(p + offset, len, block);
            EXPECT_EQ(block, bytewise) << "len " << len << " offset " << offset;
        }
    }
}

} // namespace
