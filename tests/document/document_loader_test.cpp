/*
 * Tests the loader at two levels. LoadBytes feeds raw bytes through a memory stream and a line
 * reader into RunLoadingLoop, which fills the lines, updates the checksum in place and returns the
 * character count. The file tests go through LoadDocumentFile, which also settles the encoding and
 * takes the file name into the checksum. The expected sizes rest on one way of counting: base text
 * and ruby both add their UTF-16 units, an empty line adds 1, and markup and line ends add
 * nothing.
 */
#include "document/document_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "document/document_invariants.h"
#include "document/ruby.h"
#include "test_util.h"

namespace {

// Loads without a file name or an encoding choice: the loop gets a starting CRC of 0xFFFFFFFF by
// reference, and what it leaves there becomes the checksum. The invariants are checked here, so
// every test that uses this helper also checks them.
TLoadedDocument LoadBytes(std::string_view bytes)
{
    TCharClasses classes;
    TLoadedDocument doc;
    TMemoryStream stream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    TLineReader reader;
    reader.InitReadStream(stream);
    std::uint32_t crc = 0xFFFFFFFF;
    doc.FileAllChars = RunLoadingLoop(reader, stream, crc, classes, doc.lines);
    doc.checksum = crc;
    EXPECT_EQ(CheckDocumentInvariants(doc.lines, doc.FileAllChars), "");
    return doc;
}

TEST(Loading, LinesGetCharacterOffsets)
{
    TLoadedDocument doc = LoadBytes(Sjis("漢字《かんじ》です\r\n\r\nabc\r\n"));
    ASSERT_EQ(doc.lines.size(), 3u);
    // 漢字 2, かんじ 3 and です 2 make 7; the empty line counts 1 and abc 3. Position is the sum of the
    // sizes before a line, hence 0, 7 and 8, and the total is 11.
    const int sizes[] = {7, 1, 3};
    const int positions[] = {0, 7, 8};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(doc.lines[i].linesize, sizes[i]) << i;
        EXPECT_EQ(doc.lines[i].Position, positions[i]) << i;
    }
    EXPECT_EQ(doc.FileAllChars, 11);
    EXPECT_TRUE(doc.lines[1].IsEmptyLine());
    EXPECT_FALSE(doc.lines[0].IsEmptyLine());
    const TLineAtoms& t = *doc.lines[0].atoms;
    ASSERT_EQ(t.Str.size(), 2u);
    EXPECT_EQ(t.Text(t.Str[0]), u"漢字");
    EXPECT_EQ(t.Text(t.Str[1]), u"です");
    EXPECT_EQ(t.Text(t.Ruby[0]), u"かんじ");
}

TEST(Loading, EmptyLineTestIsMadeOnTheTextAsRead)
{
    // Tabs and CRs alone make an empty line; 《》 alone leaves a line of no units.
    TLoadedDocument doc = LoadBytes(Sjis("\t\r\n《》\r\n｜《》\r\nx"));
    ASSERT_EQ(doc.lines.size(), 4u);
    EXPECT_TRUE(doc.lines[0].IsEmptyLine());
    EXPECT_EQ(doc.lines[0].linesize, 1);
    EXPECT_FALSE(doc.lines[1].IsEmptyLine());
    EXPECT_EQ(doc.lines[1].linesize, 0);
    EXPECT_EQ(doc.lines[1].atoms->Str.size(), 1u);
    EXPECT_EQ(doc.lines[2].linesize, 0);
    EXPECT_EQ(doc.lines[2].atoms->Str.size(), 2u);
    // Lines of size 0 do not move the offset: sizes 1, 0 and 0 put x at 1, and its own unit makes
    // the total 2.
    EXPECT_EQ(doc.lines[3].Position, 1);
    EXPECT_EQ(doc.FileAllChars, 2);
}

TEST(Loading, AnnotationStepsRunInOrder)
{
    // The external character resolves first, so it can take ruby; the emphasis
    // annotation goes before ruby is split off.
    TLoadedDocument doc =
        LoadBytes(Sjis("｜※［＃「日＋向」、第3水準1-85-25］《あした》と晴［＃「晴」に傍点］\r\n"));
    ASSERT_EQ(doc.lines.size(), 1u);
    const TLineAtoms& t = *doc.lines[0].atoms;
    ASSERT_EQ(t.Str.size(), 3u);
    EXPECT_EQ(U8(t.Text(t.Str[0])), "");
    EXPECT_EQ(U8(t.Text(t.Str[1])), "晌");
    EXPECT_EQ(U8(t.Text(t.Ruby[0])), "あした");
    EXPECT_EQ(U8(t.Text(t.Str[2])), "と晴");
    // The flags run parallel to the text of the entry: index 1 in と晴 is 晴, the character the
    // annotation quotes.
    EXPECT_EQ(t.wdrpinfo(t.Str[2])[1], WDRP_EMPHASIS);
    EXPECT_EQ(doc.lines[0].linesize, 6);
}

TEST(Loading, SurrogatePairCountsTwo)
{
    TLoadedDocument doc = LoadBytes(Sjis("※［＃「丈」、第4水準2-1-1］\n"));
    // U+20089 lies beyond the 16-bit range, so it takes two char16_t units, and sizes count units.
    EXPECT_EQ(doc.lines[0].linesize, 2);
    EXPECT_EQ(doc.lines[0].atoms->text, u"\U00020089");
}

TEST(Loading, EmptyFileGivesNoLines)
{
    TLoadedDocument doc = LoadBytes("");
    EXPECT_TRUE(doc.lines.empty());
    EXPECT_EQ(doc.FileAllChars, 0);
}

TEST(Loading, ArbitraryBytesLoad)
{
    std::string bytes;
    // Unsigned arithmetic wraps modulo 2^32 and the shift keeps the top byte, so the 65536 bytes
    // look irregular but are the same on each run; i = 1 gives 0x9E.
    for (int i = 0; i < 1 << 16; ++i)
        bytes += static_cast<char>((i * 2654435761u) >> 24);
    bytes += '\x81'; // lone lead byte at the very end
    TLoadedDocument doc = LoadBytes(bytes);
    EXPECT_FALSE(doc.lines.empty());
}

TEST(Loading, PathologicalLinesLoad)
{
    // Each of these makes a literal reading of the annotation rules quadratic.
    for (const char* unit :
         {"《", "［＃「", "※［＃", "※［＃］", "｜", "》", "［＃「あ」に傍点］"}) {
        std::string line;
        // No unit holds a line break, so 100000 copies must load as one line. There is no time
        // limit here: quadratic work would show as a test that hardly ends.
        for (int i = 0; i < 100000; ++i)
            line += unit;
        TLoadedDocument doc = LoadBytes(Sjis(line));
        ASSERT_EQ(doc.lines.size(), 1u) << unit;
    }
}

TEST(Loading, FileThatCannotBeReadGivesNoDocument)
{
    TempDir dir;
    TCharClasses classes;
    TLoadedDocument doc;
    std::string error;
    EXPECT_FALSE(LoadDocumentFile((dir / "missing.txt").string(), classes, doc, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(LoadDocumentFile(dir.path(), classes, doc, &error)); // a folder
    EXPECT_TRUE(doc.lines.empty());

    // The fixed checksum below covers the name abc.txt and the five bytes, so a change to either
    // breaks it. CR LF is part of those bytes but not of the 3 characters.
    std::string path = dir.Write("abc.txt", "abc\r\n");
    ASSERT_TRUE(LoadDocumentFile(path, classes, doc, &error));
    EXPECT_EQ(doc.checksum, 0x023F1DE2u);
    EXPECT_EQ(doc.FileAllChars, 3);
}

TEST(Loading, EveryEncodingShowsTheSameText)
{
    // ｜漢字《かんじ》 in code page
    // 932, UTF-8 with and without a mark, and UTF-16 both ways with a mark.
    const std::string sjis =
        "\x81\x62\x8A\xBF\x8E\x9A\x81\x73\x82\xA9\x82\xF1\x82\xB6\x81\x74\r\nA\r\n";
    const std::string utf8 =
        "\xEF\xBD\x9C\xE6\xBC\xA2\xE5\xAD\x97\xE3\x80\x8A\xE3\x81\x8B\xE3\x82\x93"
        "\xE3\x81\x98\xE3\x80\x8B\r\nA\r\n";
    std::u16string units = u"｜漢字《かんじ》\r\nA\r\n";
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    // Each unit is split by hand so that the byte order does not depend on the machine: ｜, U+FF5C,
    // goes out as 5C FF in le and as FF 5C in be.
    for (const char16_t u : units) {
        le += static_cast<char>(u & 0xFF);
        le += static_cast<char>(u >> 8);
        be += static_cast<char>(u >> 8);
        be += static_cast<char>(u & 0xFF);
    }
    TempDir dir;
    TCharClasses classes;
    const struct {
        const char* name;
        std::string bytes;
        TTextEncoding encoding;
    } files[] = {
        {"sjis.txt", sjis, TTextEncoding::Cp932},
        {"utf8.txt", utf8, TTextEncoding::Utf8},
        {"utf8bom.txt", "\xEF\xBB\xBF" + utf8, TTextEncoding::Utf8},
        {"utf16le.txt", le, TTextEncoding::Utf16LE},
        {"utf16be.txt", be, TTextEncoding::Utf16BE},
    };
    std::vector<std::string> shown;
    for (const auto& f : files) {
        const std::string path = dir.Write(f.name, f.bytes);
        TLoadedDocument doc;
        ASSERT_TRUE(LoadDocumentFile(path, classes, doc)) << f.name;
        EXPECT_EQ(doc.encoding, f.encoding) << f.name;
        ASSERT_EQ(doc.lines.size(), 2u) << f.name;
        ASSERT_NE(doc.lines[0].atoms, nullptr);
        // Base entries are joined first, then each ruby reading follows a slash. An empty entry
        // left by ｜ adds nothing, so the result is 漢字/かんじ.
        std::u16string line;
        for (const TTextEntry& e : doc.lines[0].atoms->Str)
            line += doc.lines[0].atoms->Text(e);
        for (const TTextEntry& e : doc.lines[0].atoms->Ruby)
            line += u"/" + std::u16string(doc.lines[0].atoms->Text(e));
        EXPECT_EQ(line, u"漢字/かんじ") << f.name;
        EXPECT_EQ(doc.FileAllChars, 6) << f.name;
        // The checksum is over the file's bytes: the name and the bytes.
        std::uint32_t crc = 0;
        // The order matters: the name goes in first and the bytes continue from its CRC,
        // byte-order mark included.
        FileNameCrc(crc, path);
        Crc32UpdateBlock(reinterpret_cast<const std::uint8_t*>(f.bytes.data()), f.bytes.size(),
                         crc);
        EXPECT_EQ(doc.checksum, crc) << f.name;
    }
    // A choice of encoding overrides the guess.
    TLoadedDocument doc;
    // Read as code page 932, the UTF-8 bytes become other characters, so the count must differ
    // from the 6 found above.
    ASSERT_TRUE(LoadDocumentFile(dir / "utf8.txt", classes, doc, nullptr, TTextEncoding::Cp932));
    EXPECT_EQ(doc.encoding, TTextEncoding::Cp932);
    EXPECT_NE(doc.FileAllChars, 6);
    // UTF-16 chosen: the byte-order mark says which way round.
    ASSERT_TRUE(
        LoadDocumentFile(dir / "utf16be.txt", classes, doc, nullptr, TTextEncoding::Utf16LE));
    EXPECT_EQ(doc.encoding, TTextEncoding::Utf16BE);
    EXPECT_EQ(doc.FileAllChars, 6);
}

TEST(Corpus, RealTextsLoadConsistently)
{
    std::filesystem::path dir = ORVEL_CORPUS_DIR;
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "corpus not present";
    TCharClasses classes;
    int files = 0;
    std::size_t ruby = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".txt")
            continue;
        TLoadedDocument doc;
        ASSERT_TRUE(LoadDocumentFile(entry.path().string(), classes, doc)) << entry.path();
        EXPECT_EQ(CheckDocumentInvariants(doc.lines, doc.FileAllChars), "") << entry.path();
        for (const TLogicalLineInfo& line : doc.lines)
            if (line.atoms)
                ruby += line.atoms->Ruby.size();
        ++files;
    }
    EXPECT_GT(files, 0);
    // The texts carry tens of thousands of ruby groups; a loader that finds
    // few of them is broken.
    EXPECT_GT(ruby, 100000u);
}

} // namespace

namespace {

TEST(Loading, KinsokuTableInForceAtLoadGivesTheClassBits)
{
    TCharClasses classes;
    // The lambda holds classes by reference, so every call loads with the table as it stands at
    // that moment.
    auto load = [&] {
        std::string bytes = Sjis("、");
        TMemoryStream stream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        TLineReader reader;
        reader.InitReadStream(stream);
        std::uint32_t crc = 0;
        TDocumentLines list;
        RunLoadingLoop(reader, stream, crc, classes, list);
        return list[0].atoms->attr[0];
    };
    EXPECT_EQ(load(), CLS_LINETOP | CLS_VERTFORM);
    // Clearing the line-top set takes one bit away from 、 and leaves its vertical-form bit.
    SetProhibitTable(u"", true, classes.kinsoku);
    EXPECT_EQ(load(), CLS_VERTFORM);
    classes.kinsoku = kDefaultKinsokuTable;
    EXPECT_EQ(load(), CLS_LINETOP | CLS_VERTFORM);
}

} // namespace
