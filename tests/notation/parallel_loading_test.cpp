// Loading in chunks on several threads makes the very document loading on one
// thread makes, in both notation modes, wherever the chunks are cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "document/chunked_loading.h"
#include "notation/notation_loader.h"
#include "platform/cp932.h"
#include "platform/utf.h"

#include "../support/document_writer.h"
#include "../support/temp_folder.h"
#include "../support/zip_builder.h"

namespace {

// Loads the same file once with these one-thread settings and again in chunks, and requires the
// two documents to be equal. Load runs the loader, Chunked makes the settings for a given chunk
// size, and FirstDifference compares two documents and names the first thing that differs, or
// gives an empty string. Most tests go through these three, over a fixture full of open blocks,
// other encodings, an archive, near-miss rules and footers, empty texts and the corpus. Two tests
// stand apart: one checks the loading of a document's first part, the other the chunk splitter by
// itself.
constexpr TParallelLoad kOneThread{SIZE_MAX, 0, 1};

// Writes the entries as text, so two lists can be compared by value without an equality operator
// on the entry type.
std::string Entries(std::span<const TTextEntry> list)
{
    std::ostringstream s;
    for (const TTextEntry& e : list)
        s << e.start << ',' << e.length << ',' << e.info.index << ',' << e.info.stridx << ';';
    return s.str();
}

// The int casts print enum values as numbers and would keep a byte-sized field from being streamed
// as a character. The text also serves as the message when two blocks differ.
std::string LineBlock(const TLineBlock& b)
{
    std::ostringstream s;
    s << int(b.part) << ' ' << b.annotationsOnly << ' ' << int(b.indentFirst) << ' '
      << int(b.indentRest) << ' ' << b.endAlign << ' ' << b.endAlignFrom << ' ' << int(b.lineLimit)
      << ' ' << int(b.heading) << ' ' << b.boxed << ' ' << b.pageCentre << ' '
      << int(b.breakBefore);
    return s.str();
}

// Everything a loaded document holds, line by line; the first difference
// between two, or "" when they are the same.
std::string FirstDifference(const TLoadedDocument& a, const TLoadedDocument& b)
{
    if (a.checksum != b.checksum)
        return "checksum";
    if (a.FileAllChars != b.FileAllChars)
        return "FileAllChars";
    if (a.encoding != b.encoding)
        return "encoding";
    if (a.lines.styleSummary != b.lines.styleSummary)
        return "styleSummary";
    // Must come before the loop, which indexes both documents with the same i.
    if (a.lines.size() != b.lines.size())
        return "line count";
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        const TLogicalLineInfo& x = a.lines[i];
        const TLogicalLineInfo& y = b.lines[i];
        const std::string at = "line " + std::to_string(i) + ": ";
        if (x.Position != y.Position || x.linesize != y.linesize)
            return at + "Position or linesize";
        if (LineBlock(x.block) != LineBlock(y.block))
            return at + "block " + LineBlock(x.block) + " / " + LineBlock(y.block);
        // Settles that both lines are empty or neither is. After that, testing x alone is enough
        // to know that both atoms pointers may be followed below.
        if (x.IsEmptyLine() != y.IsEmptyLine())
            return at + "empty";
        if (x.IsEmptyLine())
            continue;
        const TLineAtoms& p = *x.atoms;
        const TLineAtoms& q = *y.atoms;
        if (p.text != q.text || !std::ranges::equal(p.attr, q.attr) ||
            !std::ranges::equal(p.style, q.style))
            return at + "text, attributes or styles";
        if (Entries(p.Str) != Entries(q.Str) || Entries(p.Ruby) != Entries(q.Ruby))
            return at + "atoms or ruby";
        if (!std::ranges::equal(p.pictures, q.pictures, [](const auto& m, const auto& n) {
                return m.unit == n.unit && m.width == n.width && m.height == n.height &&
                       m.figure == n.figure;
            }))
            return at + "picture cells";
    }
    // Headings carry their line and offset in the document. A chunk that counted these from its
    // own start would be caught here, even with the heading text right.
    if (!std::ranges::equal(a.lines.headings, b.lines.headings, [](const auto& m, const auto& n) {
            return m.level == n.level && m.text == n.text && m.line == n.line &&
                   m.offset == n.offset;
        }))
        return "headings";
    if (!std::ranges::equal(a.lines.pictures, b.lines.pictures, [](const auto& m, const auto& n) {
            return m.line == n.line && m.unit == n.unit && m.file == n.file &&
                   m.description == n.description;
        }))
        return "pictures";
    return "";
}

TLoadedDocument Load(const std::string& path, TNotationMode mode, const TParallelLoad& parallel,
                     TTextEncoding encoding = TTextEncoding::Auto)
{
    TCharClasses classes;
    TLoadedDocument doc;
    std::string error;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns a document.
    EXPECT_TRUE(LoadDocumentInMode(path, classes, mode, doc, &error, encoding, parallel)) << error;
    return doc;
}

// Chunks of every size from one byte to the whole text, on two threads.
TParallelLoad Chunked(std::size_t chunkBytes)
{
    return TParallelLoad{0, chunkBytes, 2};
}

// A text with blocks, headings and a footer that chunks cut through.
constexpr char kBlocks[] =
    "作品名\r\n著者名\r\n\r\n"
    "-------------------------------------------------------\r\n"
    "【テキスト中に現れる記号について】\r\n《》：ルビ\r\n（例）漢字《かんじ》\r\n"
    "-------------------------------------------------------\r\n"
    "\r\n［＃ここから大見出し］\r\n第一章\r\n　始まりの朝\r\n［＃ここで大見出し終わり］\r\n"
    "［＃ここから２字下げ］\r\n一行目の字下げ\r\n二行目の字下げ\r\n［＃ここで字下げ終わり］\r\n"
    "［＃ここから罫囲み］\r\n囲みの中\r\n囲みの二行目\r\n［＃ここで罫囲み終わり］\r\n"
    "［＃ここから太字］\r\n太い文字の行\r\n［＃ここで太字終わり］\r\n"
    "［＃改ページ］\r\n［＃中見出し］二章［＃中見出し終わり］\r\n"
    "絵の行［＃挿絵（fig1.png、横100×縦50）入る］\r\n"
    "本文の漢字《かんじ》と傍点［＃「傍点」に傍点］\r\n"
    "［＃ここから３字下げ］\r\n［＃ここから１段階小さな文字］\r\n開いたまま\r\n"
    "\r\n底本：「なにか」出版社\r\n［＃ここから２字下げ］\r\n入力：誰か\r\n";

// Guards the other tests: if the fixture lost its headings, blocks or picture, the comparisons
// would still pass but would prove much less.
TEST(ParallelLoading, TheFixtureHasWhatChunksMustCarry)
{
    TempFolder dir;
    const std::string path = WriteBytes(dir.file("blocks.txt"), SjisBytes(kBlocks));
    WriteBytes(dir.file("fig1.png"), PngHeader(100, 50));
    const TLoadedDocument doc = Load(path, TNotationMode::Full, kOneThread);
    ASSERT_EQ(doc.lines.headings.size(), 2u);
    EXPECT_EQ(doc.lines.headings[0].text, Utf8ToUtf16("第一章　始まりの朝"));
    ASSERT_EQ(doc.lines.pictures.size(), 1u);
    const auto has = [&](auto pred) { return std::ranges::any_of(doc.lines, pred); };
    EXPECT_TRUE(has([](const TLogicalLineInfo& l) { return l.block.indentFirst == 2; }));
    EXPECT_TRUE(has([](const TLogicalLineInfo& l) { return l.block.boxed; }));
    EXPECT_TRUE(
        has([](const TLogicalLineInfo& l) { return l.block.part == TLinePart::SymbolKey; }));
    EXPECT_TRUE(has([](const TLogicalLineInfo& l) { return l.block.part == TLinePart::Footer; }));
    EXPECT_TRUE(
        has([](const TLogicalLineInfo& l) { return l.block.breakBefore == TPageBreak::Page; }));
    EXPECT_NE(doc.lines.styleSummary, 0u);
}

TEST(ParallelLoading, EveryChunkBorderGivesTheSameDocument)
{
    TempFolder dir;
    // The fixture ends in a carriage return and a line feed, so cutting two bytes below removes
    // exactly that line end.
    const std::string bytes = SjisBytes(kBlocks);
    // Without a line feed at the end the last line is still one.
    const std::string unterminated = bytes.substr(0, bytes.size() - 2);
    WriteBytes(dir.file("fig1.png"), PngHeader(100, 50));
    for (const std::string& text : {bytes, unterminated}) {
        const std::string path = WriteBytes(dir.file("blocks.txt"), text);
        for (const TNotationMode mode : {TNotationMode::Full, TNotationMode::AsWritten}) {
            // The serial document is loaded once for each text and mode and serves as the
            // reference for all chunk sizes.
            const TLoadedDocument serial = Load(path, mode, kOneThread);
            // Chunks end after line feeds, so size 1 puts each line in a chunk of its own and the
            // full size gives a single chunk. The sizes between group the lines differently, which
            // moves the borders through the open blocks. ASSERT stops at the first size that
            // fails.
            for (std::size_t chunk = 1; chunk <= text.size(); ++chunk)
                ASSERT_EQ(FirstDifference(serial, Load(path, mode, Chunked(chunk))), "")
                    << "chunks of " << chunk << " bytes, mode " << int(mode);
        }
    }
}

// The first part of a document, for showing its page before the rest is in:
// the lines the whole document starts with, up to the characters wanted for
// the whole document's checksum, and all of it when all is wanted.
TEST(ParallelLoading, FirstPartIsTheWholeDocumentsStart)
{
    TempFolder dir;
    WriteBytes(dir.file("fig1.png"), PngHeader(100, 50));
    const std::string path = WriteBytes(dir.file("blocks.txt"), SjisBytes(kBlocks));
    for (const TNotationMode mode : {TNotationMode::Full, TNotationMode::AsWritten}) {
        SCOPED_TRACE(int(mode));
        const TLoadedDocument whole = Load(path, mode, kOneThread);
        TCharClasses classes;
        // Zero asks for nothing and one more than the whole asks past the end; both must still
        // give a usable document.
        for (std::int64_t wanted = 0; wanted <= whole.FileAllChars + 1; ++wanted) {
            TLoadedDocument part;
            bool complete = false;
            std::uint32_t asked = 0;
            // The loader hands over the checksum and gets back the number of characters wanted, so
            // it has to know the whole file's checksum before it settles how much to build.
            ASSERT_TRUE(LoadDocumentFirstPart(
                path, classes, mode,
                [&](std::uint32_t checksum) {
                    asked = checksum;
                    return wanted;
                },
                part, complete));
            // asked starts at 0, so this also shows that the callback was run.
            EXPECT_EQ(asked, whole.checksum);
            EXPECT_EQ(part.checksum, whole.checksum);
            ASSERT_LE(part.lines.size(), whole.lines.size());
            ASSERT_FALSE(part.lines.empty());
            // Together with the next check this fixes where the part ends: it covers the
            // characters wanted, or all there are, and its last line starts before that count.
            // With 5 wanted, a last line at Position 5 would be one too many. With 0 wanted, the
            // max with 1 still allows the line at Position 0.
            EXPECT_GE(part.FileAllChars, std::min<std::int64_t>(wanted, whole.FileAllChars));
            // No line more than needed.
            EXPECT_LT(part.lines.back().Position, std::max<std::int64_t>(wanted, 1));
            EXPECT_EQ(complete, part.lines.size() == whole.lines.size());
            if (complete) {
                EXPECT_EQ(FirstDifference(part, whole), "");
                continue;
            }
            // A part that is not complete is compared by its lines alone, since its document-wide
            // lists need not match those of the whole.
            for (std::size_t i = 0; i < part.lines.size(); ++i) {
                const TLogicalLineInfo& x = part.lines[i];
                const TLogicalLineInfo& y = whole.lines[i];
                ASSERT_EQ(x.Position, y.Position) << "line " << i;
                ASSERT_EQ(x.linesize, y.linesize) << "line " << i;
                ASSERT_EQ(LineBlock(x.block), LineBlock(y.block)) << "line " << i;
                ASSERT_EQ(x.IsEmptyLine(), y.IsEmptyLine()) << "line " << i;
                if (!x.IsEmptyLine()) {
                    ASSERT_EQ(Entries(x.atoms->Str), Entries(y.atoms->Str)) << "line " << i;
                }
            }
        }
    }
}

TEST(ParallelLoading, OtherEncodingsAndArchivesGiveTheSameDocument)
{
    TempFolder dir;
    WriteBytes(dir.file("fig1.png"), PngHeader(100, 50));
    const std::u16string text = Utf8ToUtf16(kBlocks);
    // The byte order mark of little-endian UTF-16; the loop below then writes the low byte of each
    // unit first. The fixture's 《 is U+300A and is stored as 0A 30, so a splitter that took any 0A
    // byte for a line feed would cut inside it.
    std::string utf16("\xFF\xFE", 2);
    for (char16_t c : text) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    // The archive holds its own fig1.png, 7 by 9, while the one in the folder is 100 by 50, so the
    // two can be told apart by size.
    const struct {
        std::string name;
        std::string bytes;
    } files[] = {
        {"utf8.txt", kBlocks},
        {"utf16.txt", utf16},
        {"text.zip", MakeZip({{"text.txt", SjisBytes(kBlocks)}, {"fig1.png", PngHeader(7, 9)}})},
    };
    for (const auto& f : files) {
        const std::string path = WriteBytes(dir.file(f.name), f.bytes);
        for (const TNotationMode mode : {TNotationMode::Full, TNotationMode::AsWritten}) {
            const TLoadedDocument serial = Load(path, mode, kOneThread);
            // The fixture has 35 lines. Without this floor, two loads that misread the file in the
            // same way would pass as equal.
            EXPECT_GT(serial.lines.size(), 30u) << f.name;
            for (const std::size_t chunk : {1, 2, 17, 100, 400, 100000})
                ASSERT_EQ(FirstDifference(serial, Load(path, mode, Chunked(chunk))), "")
                    << f.name << ", chunks of " << chunk << " bytes, mode " << int(mode);
        }
    }
}

// The chunked load finds the key's rules and the footer from the lines'
// bytes; lines that nearly are one, or are one only once decoded, part the
// text as the serial load does.
TEST(ParallelLoading, RulesAndFootersFoundFromBytesAsFromLines)
{
    TempFolder dir;
    // Twenty hyphens make a rule. The first case splits them 9 and 11 around a tab, and the second
    // drops one to get nineteen.
    const std::string rule(20, '-');
    // None of the texts closes this block, so it is still open when a later line may end the key
    // or begin the footer.
    const std::string bold = "［＃ここから太字］\r\n";
    const std::string cases[] = {
        // A rule with a control byte inside is one once the byte is dropped.
        "題\r\n" + rule.substr(0, 9) + "\t" + rule.substr(9) + "\r\n" + bold + "記号\r\n" + rule +
            "\r\n本文\r\n",
        // Nineteen hyphens, or hyphens followed by more, are no rule.
        "題\r\n" + rule.substr(1) + "\r\n" + bold + rule + "x\r\n" + rule + "\r\n本文\r\n" + rule +
            "漢\r\n",
        // 底本： after a dropped control byte, after a character of four
        // bytes, beyond the first bytes of a long line, and as a prefix only.
        bold + "本文\r\n\t底本：一\r\n" + bold + "続き\r\n",
        bold + "本文\r\n𠀋底本：二\r\n" + bold + "続き\r\n",
        bold + "本文\r\n" + std::string(14, ' ') + "底本：三\r\n" + bold + "続き\r\n",
        bold + "本文\r\n底本\r\n底本：\r\n" + bold + "続き\r\n",
    };
    for (const std::string& text : cases) {
        // Each text is tried in both encodings, as byte positions differ between them. After
        // fourteen spaces, 底本： takes bytes 14 to 19 in Shift_JIS, at two bytes a character, and 14
        // to 22 in UTF-8, at three.
        for (const std::string& bytes : {SjisBytes(text), text}) {
            const std::string path = WriteBytes(dir.file("parts.txt"), bytes);
            const TLoadedDocument serial = Load(path, TNotationMode::Full, kOneThread);
            for (const std::size_t chunk : {1, 5, 100000})
                ASSERT_EQ(FirstDifference(serial, Load(path, TNotationMode::Full, Chunked(chunk))),
                          "")
                    << text << ", chunks of " << chunk << " bytes";
        }
    }
}

TEST(ParallelLoading, EmptyTextsAndMissingFiles)
{
    TempFolder dir;
    const std::string empty = WriteBytes(dir.file("empty.txt"), "");
    // Nothing but line ends, of both kinds, so chunks of one byte hold a line end and no text.
    const std::string feeds = WriteBytes(dir.file("feeds.txt"), "\n\n\r\n");
    for (const TNotationMode mode : {TNotationMode::Full, TNotationMode::AsWritten}) {
        for (const std::string& path : {empty, feeds})
            EXPECT_EQ(FirstDifference(Load(path, mode, kOneThread), Load(path, mode, Chunked(1))),
                      "");
        TCharClasses classes;
        TLoadedDocument doc;
        std::string error;
        // A missing file has to be reported through the return value and the message in a chunked
        // load too.
        EXPECT_FALSE(LoadDocumentInMode(dir.file("none.txt"), classes, mode, doc, &error,
                                        TTextEncoding::Auto, Chunked(1)));
        EXPECT_FALSE(error.empty());
    }
}

TEST(ParallelLoading, ChunksEndAfterLineFeeds)
{
    const std::string text = "ab\ncd\n\nefgh";
    const TMemoryTextSource source(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // A chunk ends after the first line feed at or beyond the size asked for, or at the end of the
    // text. Lines here end at bytes 3, 6, 7 and 11. With size 4 the first chunk runs on to 6, and
    // the remaining 5 bytes hold no line feed at or past the fourth, so they form the last chunk.
    const struct {
        std::size_t chunkBytes;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {1, {3, 3, 1, 4}}, {3, {3, 3, 5}}, {4, {6, 5}}, {7, {7, 4}}, {100, {11}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> sizes;
        std::size_t offset = 0;
        for (const TTextChunk& chunk : SplitAtLineFeeds(source, c.chunkBytes)) {
            // Each chunk starts where the one before ended, so no byte is skipped or read twice.
            EXPECT_EQ(chunk.offset, offset);
            offset += chunk.size;
            sizes.push_back(chunk.size);
        }
        EXPECT_EQ(sizes, c.sizes) << c.chunkBytes;
    }
}

TEST(ParallelLoadingCorpus, RealTextsLoadTheSameInChunks)
{
    const std::vector<std::filesystem::path> files = CorpusTexts();
    if (files.empty())
        GTEST_SKIP() << "corpus not present";
    for (const std::filesystem::path& file : files) {
        for (const TNotationMode mode : {TNotationMode::Full, TNotationMode::AsWritten}) {
            const std::string path = file.string();
            // EXPECT lets the remaining files run after one differs. A text shorter than 64 KiB is
            // loaded as a single chunk.
            EXPECT_EQ(
                FirstDifference(Load(path, mode, kOneThread), Load(path, mode, Chunked(64 * 1024))),
                "")
                << path << " mode " << int(mode);
        }
    }
}

} // namespace
