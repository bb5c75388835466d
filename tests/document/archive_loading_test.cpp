// Loading texts from archives: the same document, checksum included, as the
// text unpacked under its own name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "document/document_invariants.h"
#include "document/document_loader.h"
#include "test_util.h"

#include "../support/zip_builder.h"

namespace {

// Logical lines of a document as text, one string per line.
std::vector<std::u16string> LineTexts(const TLoadedDocument& doc)
{
    // A line without atoms still adds an empty string, so index i of the result stays line i and a
    // dropped blank line shows up as a difference.
    std::vector<std::u16string> texts;
    for (const TLogicalLineInfo& line : doc.lines)
        texts.push_back(line.atoms ? std::u16string(line.atoms->text) : u"");
    return texts;
}

// Loads both paths with one class table and compares the results. The checksum takes in the file
// name as well as the bytes, so the unpacked copy must be named like the entry in the archive. A
// failed ASSERT_TRUE leaves only this helper; the calling test goes on to its next case.
void ExpectSameDocument(const std::string& unpacked, const std::string& zipped)
{
    const TCharClasses classes;
    TLoadedDocument a;
    TLoadedDocument b;
    std::string error;
    ASSERT_TRUE(LoadDocumentFile(unpacked, classes, a, &error)) << error;
    ASSERT_TRUE(LoadDocumentFile(zipped, classes, b, &error)) << error;
    EXPECT_EQ(b.checksum, a.checksum);
    EXPECT_EQ(b.FileAllChars, a.FileAllChars);
    EXPECT_EQ(b.encoding, a.encoding);
    EXPECT_EQ(LineTexts(b), LineTexts(a));
    EXPECT_EQ(CheckDocumentInvariants(b.lines, b.FileAllChars), "");
}

TEST(ArchiveLoading, ZippedTextLoadsAsItsUnpackedSelf)
{
    const std::string novel = Sjis(NovelText(60));
    // The UTF-16 row gives its length, 8, because the literal holds NUL bytes: built from the
    // pointer alone, the string would end after the first letter. The empty row checks that a text
    // of zero bytes still counts as a text.
    const struct {
        const char* what;
        std::string bytes;
        bool deflate;
        const char* inner; // name inside the zip, with its folder
    } cases[] = {
        {"Shift_JIS, deflated", novel, true, "wagahaiwa_nekodearu.txt"},
        {"Shift_JIS, stored, in a folder", novel, false, "neko/wagahaiwa_nekodearu.txt"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + NovelText(20), true, "utf8_text.txt"},
        {"UTF-16", "\xFF\xFE" + std::string("a\0b\0\r\0\n\0", 8), true, "wide.txt"},
        {"empty", "", true, "empty.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        // Only the last part of the name is kept: neko/wagahaiwa_nekodearu.txt is unpacked into
        // plain/. With differing folders on the two sides, equal checksums mean that the folder
        // does not count.
        const std::string base = std::filesystem::path(c.inner).filename().string();
        const std::string unpacked = WriteBytes(dir.file("plain/" + base), c.bytes);
        // The archive has a name of its own and a picture as first entry, so the checksums agree
        // only if the loader passes over the picture and uses the inner name.
        const std::string zipped =
            WriteBytes(dir.file("wagahai_ruby_789.zip"),
                       MakeZip({{"fig789_01.png", "not text"}, {c.inner, c.bytes, c.deflate}}));
        ExpectSameDocument(unpacked, zipped);
    }
}

TEST(ArchiveLoading, CorpusTextsZippedKeepTheirChecksum)
{
    const std::filesystem::path corpus = ORVEL_CORPUS_DIR;
    std::error_code ec;
    if (!std::filesystem::is_directory(corpus, ec))
        GTEST_SKIP() << "no corpus beside the checkout";
    // Counts the texts compared, so that with both absent the test reports a skip rather than a
    // pass that checked nothing.
    int done = 0;
    for (const char* name : {"gon_gitsune.txt", "chumon_ryoriten.txt"}) {
        const std::filesystem::path text = corpus / name;
        if (!std::filesystem::is_regular_file(text, ec))
            continue;
        std::ifstream in(text, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        TempFolder dir;
        const std::string zipped =
            WriteBytes(dir.file("000123_ruby_4567.zip"), MakeZip({{std::string(name), bytes}}));
        SCOPED_TRACE(name);
        ExpectSameDocument(text.string(), zipped);
        ++done;
    }
    if (done == 0)
        GTEST_SKIP() << "corpus texts absent";
}

// A 7z archive of one text whose list of names is encrypted too (made with
// a password and header encryption).
constexpr char kHeaderEncrypted7z[] =
    "\x37\x7a\xbc\xaf\x27\x1c\x00\x04\x49\x4f\xe4\xb7\x80\x00\x00\x00"
    "\x00\x00\x00\x00\x2e\x00\x00\x00\x00\x00\x00\x00\x75\x49\x3b\x65"
    "\x41\x85\xc9\x0a\x5f\x98\xc5\x6c\x69\x3b\x56\xa4\x93\xf8\x91\xf4"
    "\x6a\xc3\xf7\x3a\xf5\x66\x6d\x96\xbc\xe9\xff\xaa\x0d\x1b\x0a\x5f"
    "\x07\x4a\x3d\xeb\x25\x6f\x19\x55\x33\x03\xd1\xf8\x10\xc2\x71\xa6"
    "\x2a\x9c\xe3\x90\xba\xd2\x13\xfc\x66\xe1\xc1\x54\xf9\x57\xd8\xb4"
    "\xa5\xa1\xd1\x3e\x0b\x5d\x11\x85\xb4\x45\xf7\x58\x8a\xaf\x34\x0e"
    "\x8d\xc8\xf8\xf3\x03\xab\x8a\x56\xc5\x1c\x97\x73\xd1\x19\x3d\x2d"
    "\x2e\x1c\x5c\x75\xef\xbc\x6b\x01\x4f\xf4\x37\xc3\x52\x75\x31\xc5"
    "\x53\x14\x43\xa6\xae\x9f\x2d\x49\x9e\xfc\xd0\x1d\x18\x23\x33\x69"
    "\x17\x06\x10\x01\x09\x70\x00\x07\x0b\x01\x00\x01\x24\x06\xf1\x07"
    "\x01\x12\x53\x0f\x72\x06\x1f\xfe\xe2\x41\xf1\x4f\x76\xf3\x49\xed"
    "\xb6\xae\x1f\xd8\x0c\x62\x0a\x01\x4d\x70\x7a\x0b\x00\x00";

TEST(ArchiveLoading, FailuresLeaveNoDocumentAndSayWhy)
{
    TempFolder dir;
    // Cutting the ZIP to 35 bytes leaves at most its 30-byte local header and the five letters of
    // t.txt, with neither content nor directory. The 7z bytes contain zeros, so they are copied by
    // size, less the literal's closing NUL.
    const struct {
        const char* what;
        std::string path;
        const char* error;
    } cases[] = {
        {"no text", WriteBytes(dir.file("a.zip"), MakeZip({{"fig.png", "x"}})),
         "the archive holds no text"},
        {"damaged", WriteBytes(dir.file("b.ZIP"), MakeZip({{"t.txt", "abc"}}).substr(0, 35)),
         "the archive is damaged"},
        {"encrypted", WriteBytes(dir.file("c.zip"), MakeZip({{"t.txt", "x", false, false, true}})),
         "the archive's text is encrypted"},
        {"names encrypted",
         WriteBytes(dir.file("d.7z"),
                    std::string(kHeaderEncrypted7z, sizeof kHeaderEncrypted7z - 1)),
         "the archive is encrypted"},
        {"missing", dir.file("none.zip"), "the archive cannot be opened"},
        {"a folder", dir.file("folder.zip/x"), "the archive cannot be opened"},
    };
    for (const auto& c : cases) {
        const TCharClasses classes;
        TLoadedDocument doc;
        // A leftover count of 7 gives the later check for 0 its meaning: the loader has to reset
        // the field even when it fails.
        doc.FileAllChars = 7;
        std::string error;
        // The row is const, so the path is trimmed in a copy: "folder.zip/x" loses two characters
        // and ends in folder.zip, an archive by its name, which must give the same message as a
        // missing one.
        std::string path = c.path;
        if (path.ends_with("/x"))
            path.resize(path.size() - 2); // the folder itself
        EXPECT_FALSE(LoadDocumentFile(path, classes, doc, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_TRUE(doc.lines.empty()) << c.what;
        EXPECT_EQ(doc.FileAllChars, 0) << c.what;
    }
}

} // namespace
