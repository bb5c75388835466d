/*
 * Packs small archives in memory and checks what the archive reader gives back: which paths count
 * as archives, which entry is taken as the text, which message each failure gives, and how a
 * picture is found. Most inputs are zips from MakeZip, which can also mark an entry encrypted or
 * declare a false size; WriteArchive covers further formats through libarchive's own writer. The
 * packed bytes then go through ReadText or straight to ReadArchivePictureFromMemory, with limits
 * lowered where a bound is under test. The tests share no state, and nothing here touches the
 * disk.
 */
#include "platform/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/utf.h"

#include "../support/zip_builder.h"

namespace {

// Goes through UTF-16 because the encoder takes that. A character without a CP932 code would turn
// into '?', so the literals passed here must have one.
std::string Cp932(std::string_view utf8)
{
    return EncodeCp932(Utf8ToUtf16(utf8));
}

std::string AsString(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

struct TTextResult {
    bool ok = false;
    TArchiveFile file;
    std::string error;
};

// The length is passed on its own because a zip holds NUL bytes. Omitting the limits tests the
// reader's defaults.
TTextResult ReadText(const std::string& zip, const TArchiveLimits& limits = {})
{
    TTextResult r;
    r.ok = ReadArchiveTextFromMemory(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size(),
                                     r.file, &r.error, limits);
    return r;
}

TEST(ArchivePath, KnownExtensionsInAnyCase)
{
    // Only the end of the last path component counts: "dir.zip/x.txt" is a text inside a folder. A
    // gzip counts only around a tar, so "f.tar.gz" passes while "i.gz" and "k.tar" do not, and
    // ".zip" alone is a name without an extension.
    const struct {
        const char* path;
        bool archive;
    } cases[] = {
        {"a.zip", true},  {"/x/B.ZIP", true},       {"c.Zip", true}, {"d.7z", true},
        {"e.LZH", true},  {"f.tar.gz", true},       {"g.TGZ", true}, {"h.txt", false},
        {"zip", false},   {".zip", false},          {"i.gz", false}, {"j.zip.txt", false},
        {"k.tar", false}, {"dir.zip/x.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsArchivePath(c.path), c.archive) << c.path;
}

TEST(ArchiveText, FirstTextEntryWithItsNameDecoded)
{
    // Names come back as UTF-8 while contents come back undecoded, so this is compared byte for
    // byte, CRLF included.
    const std::string body = Cp932("吾輩は猫である。\r\n");
    const struct {
        const char* what;
        // After the name and data, an entry's optional values are, in order: deflate, the UTF-8
        // name flag, encryption and the declared size.
        std::vector<TZipEntry> entries;
        // The bare name, without folders. Decoding has to come before splitting at backslashes: ソ
        // is 83 5C in CP932, and 5C alone is a backslash. Without the UTF-8 flag the bytes C3 A9
        // are two half-width katakana, not é.
        const char* name; // UTF-8
    } cases[] = {
        {"deflated", {{"neko.txt", body}}, "neko.txt"},
        {"stored", {{"neko.txt", body, false}}, "neko.txt"},
        {"upper-case extension", {{"NEKO.TXT", body}}, "NEKO.TXT"},
        {"in a folder", {{"dir/", "", false}, {"dir/sub/neko.txt", body}}, "neko.txt"},
        {"after a picture", {{"fig1_01.png", "png"}, {"neko.txt", body}}, "neko.txt"},
        {"first of two", {{"a/neko.txt", body}, {"b.txt", "other"}}, "neko.txt"},
        {"CP932 name", {{Cp932("吾輩.txt"), body}}, "吾輩.txt"},
        {"CP932 name with 0x5C trail byte", {{Cp932("表/ソ.txt"), body}}, "ソ.txt"},
        {"UTF-8 name", {{"吾輩.txt", body, true, true}}, "吾輩.txt"},
        {"the flag decides, not the bytes", {{"\xC3\xA9.txt", body}}, "ﾃｩ.txt"},
        {"broken UTF-8 under the flag", {{"a\xFF.txt", body, true, true}}, "a\uFFFD.txt"},
        {"Macintosh leftovers skipped",
         {{"__MACOSX/neko.txt", "x"},
          {"__MACOSX/d/a.txt", "x"},
          {"._neko.txt", "x"},
          {"d/._neko.txt", "x"},
          {"d/neko.txt", body}},
         "neko.txt"},
        {"names that climb out are only read", {{"../../etc/x.txt", body}}, "x.txt"},
        {"absolute names are only read", {{"/tmp/abs.txt", body}}, "abs.txt"},
        {"backslash folders", {{"dir\\in.txt", body}}, "in.txt"},
    };
    for (const auto& c : cases) {
        const TTextResult r = ReadText(MakeZip(c.entries));
        // Stops at the first failed read, since name and bytes mean nothing then.
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_EQ(r.file.name, c.name) << c.what;
        EXPECT_EQ(AsString(r.file.bytes), body) << c.what;
    }
}

TEST(ArchiveText, FailuresGiveTheirReason)
{
    const std::string big(300000, 'a');
    // A zip local header takes 30 bytes before the name. Cutting at 20 therefore ends inside the
    // header, and cutting at 40 ends just after the five-byte name, in the data.
    const std::string good = MakeZip({{"t.txt", "some text"}});
    TArchiveLimits small;
    small.maxTextBytes = 100000;
    small.ratioSlack = 1000;
    // Set out of reach, so that 300000 equal letters fail on the size bound and not on the ratio
    // first.
    small.maxRatio = 1000000;
    TArchiveLimits lowRatio;
    lowRatio.maxRatio = 20;
    // Output up to the slack is exempt from the ratio check; the 1 MiB of 'z' goes far beyond it.
    lowRatio.ratioSlack = 4096;
    TArchiveLimits ratio500;
    // Zeros deflate to roughly 1000:1, so this bound must stop them. BoundsLeaveRoomForWhatFits
    // passes the same 4 MiB under 2000:1.
    ratio500.maxRatio = 500;
    ratio500.ratioSlack = 1000;
    TArchiveLimits fewEntries;
    fewEntries.maxEntries = 3;
    std::vector<TZipEntry> many;
    // Five pictures already exceed the bound of three, so the walk must fail before it reaches the
    // text behind them.
    for (int i = 0; i < 5; ++i)
        many.push_back({"p" + std::to_string(i) + ".png", "x"});
    many.push_back({"t.txt", "x"});
    // The size bound has to hold against both the declared and the real size. An entry declaring
    // 10 bytes but inflating to 300000 fails, and so does one declaring almost 4 GiB around the
    // four bytes of "tiny". The entry "t.txt/" is a folder despite its ending, so it is no text.
    const struct {
        const char* what;
        std::string zip;
        TArchiveLimits limits;
        const char* error;
    } cases[] = {
        {"no text",
         MakeZip({{"fig1.png", "x"}, {"t.txt/", "", false}}),
         {},
         "the archive holds no text"},
        {"only leftovers",
         MakeZip({{"__MACOSX/t.txt", "x"}, {"._t.txt", "x"}}),
         {},
         "the archive holds no text"},
        {"empty archive", MakeZip({}), {}, "the archive holds no text"},
        {"not an archive", "just some bytes, not a zip at all", {}, "the archive is damaged"},
        {"empty bytes", "", {}, "the archive is damaged"},
        {"truncated in the data", good.substr(0, 40), {}, "the archive is damaged"},
        {"truncated in the header", good.substr(0, 20), {}, "the archive is damaged"},
        {"encrypted",
         MakeZip({{"t.txt", "secret", false, false, true}}),
         {},
         "the archive's text is encrypted"},
        {"too large, declared", MakeZip({{"t.txt", big}}), small,
         "the archive's text is too large"},
        {"too large, declared small", MakeZip({{"t.txt", big, true, false, false, 10}}), small,
         "the archive's text is too large"},
        {"huge declared size",
         MakeZip({{"t.txt", "tiny", false, false, false, 0xFFFFFFF0u}}),
         {},
         "the archive's text is too large"},
        {"high ratio", MakeZip({{"t.txt", std::string(1 << 20, 'z')}}), lowRatio,
         "the text inflates more than 20:1"},
        {"too many entries", MakeZip(many), fewEntries, "the archive holds too many entries"},
        {"zeros over the ratio", MakeZip({{"t.txt", std::string(4 << 20, '\0')}}), ratio500,
         "the text inflates more than 500:1"},
    };
    for (const auto& c : cases) {
        const TTextResult r = ReadText(c.zip, c.limits);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
        // Holds even where the failure shows only during inflation: no partial text may be left
        // behind.
        EXPECT_TRUE(r.file.bytes.empty()) << c.what;
    }
}

TEST(ArchiveText, BoundsLeaveRoomForWhatFits)
{
    // Exactly at the size bound, and a well-packed text under the ratio.
    TArchiveLimits limits;
    limits.maxTextBytes = 5000;
    limits.maxRatio = 20;
    // All 5000 bytes fall within this slack, so the 20:1 bound does not reject them although a run
    // of one letter packs far tighter. The size bound itself is inclusive.
    limits.ratioSlack = 100000;
    const TTextResult atBound = ReadText(MakeZip({{"t.txt", std::string(5000, 'q')}}), limits);
    EXPECT_TRUE(atBound.ok) << atBound.error;
    EXPECT_EQ(atBound.file.bytes.size(), 5000u);
    // Zeros inflate about 1000:1: under a bound of 2000:1 they pass, with
    // the check running from the first kilobyte on.
    TArchiveLimits ratio2000;
    ratio2000.maxRatio = 2000;
    ratio2000.ratioSlack = 1000;
    const TTextResult zeros = ReadText(MakeZip({{"t.txt", std::string(4 << 20, '\0')}}), ratio2000);
    EXPECT_TRUE(zeros.ok) << zeros.error;
    EXPECT_EQ(zeros.file.bytes.size(), 4u << 20);
    // An empty text is a success, unlike an archive without text. Callers must go by the return
    // value, not by whether bytes came back.
    const TTextResult empty = ReadText(MakeZip({{"t.txt", ""}}));
    EXPECT_TRUE(empty.ok) << empty.error;
    EXPECT_TRUE(empty.file.bytes.empty());
}

TEST(ArchiveText, ManyEntriesAreWalked)
{
    std::vector<TZipEntry> entries;
    for (int i = 0; i < 10000; ++i)
        entries.push_back({"d/fig" + std::to_string(i) + ".png", "x", false});
    // The text is entry 10001, so the default entry limit must lie above that.
    entries.push_back({"last.txt", "end"});
    const TTextResult r = ReadText(MakeZip(entries));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.file.name, "last.txt");
    EXPECT_EQ(AsString(r.file.bytes), "end");
}

TEST(ArchivePicture, MatchedByBareNameInAnyCase)
{
    // The leftovers share the wanted bare name and come first, so a match that did not skip them
    // would return "leftover".
    const std::string zip = MakeZip({
        {"t.txt", "text"},
        {"__MACOSX/fig1_01.png", "leftover"},
        {"._fig1_01.png", "leftover"},
        {"files/FIG1_01.PNG", "picture one"},
        {"fig1_02.png", std::string(2000, 'p'), false},
        {"fig1_03.png", "locked", false, false, true},
    });
    const auto* data = reinterpret_cast<const std::uint8_t*>(zip.data());
    TArchiveLimits limits;
    // Half the size of fig1_02.png, which is 2000 bytes.
    limits.maxPictureBytes = 1000;
    // Folders are dropped from the entry's name but not from the requested one, so asking for
    // "files/FIG1_01.PNG" finds nothing even though that entry exists.
    const struct {
        const char* name;
        // Zero reads the whole picture; any other value caps the bytes returned, as 4 turns
        // "picture one" into "pict".
        std::size_t headOnly;
        const char* expect; // nullptr: not read
    } cases[] = {
        {"fig1_01.png", 0, "picture one"},
        {"Fig1_01.Png", 0, "picture one"},
        {"fig1_01.png", 4, "pict"},
        {"fig1_02.png", 0, nullptr}, // over the bound
        {"fig1_03.png", 0, nullptr}, // encrypted
        {"files/FIG1_01.PNG", 0, nullptr},
        {"fig1_04.png", 0, nullptr},
        {"", 0, nullptr},
    };
    for (const auto& c : cases) {
        TArchiveFile file;
        std::string error;
        const bool ok = ReadArchivePictureFromMemory(data, zip.size(), c.name, file, &error, limits,
                                                     c.headOnly);
        EXPECT_EQ(ok, c.expect != nullptr) << c.name << ": " << error;
        if (ok && c.expect) {
            EXPECT_EQ(AsString(file.bytes), c.expect) << c.name;
        }
        if (!ok) {
            EXPECT_FALSE(error.empty()) << c.name;
        }
    }
    // Reading only a head gets past the picture bound: ten bytes of the 2000-byte picture are
    // returned although the limit is 1000. The error pointer may be null.
    TArchiveFile head;
    EXPECT_TRUE(
        ReadArchivePictureFromMemory(data, zip.size(), "fig1_02.png", head, nullptr, limits, 10));
    EXPECT_EQ(head.bytes.size(), 10u);
}

// An archive of the given format written by libarchive, in memory.
std::string WriteArchive(int format, bool gzip,
                         const std::vector<std::pair<std::string, std::string>>& files)
{
    // The writer fills this buffer in place, so it must not be resized or moved until the archive
    // is closed. Packed output has to fit in 1 MiB.
    std::string out(1 << 20, '\0');
    std::size_t used = 0;
    archive* a = archive_write_new();
    // Format and filter have to be chosen before the archive is opened.
    archive_write_set_format(a, format);
    if (gzip)
        archive_write_add_filter_gzip(a);
    EXPECT_EQ(archive_write_open_memory(a, out.data(), out.size(), &used), ARCHIVE_OK);
    for (const auto& [name, data] : files) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The size belongs to the header and must be set before it is written; libarchive accepts
        // no more data for the entry than this.
        archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
        EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
        EXPECT_EQ(archive_write_data(a, data.data(), data.size()),
                  static_cast<la_ssize_t>(data.size()));
        archive_entry_free(e);
    }
    // Closing writes what is still buffered and the archive's trailing records, so the used count
    // is final only afterwards.
    EXPECT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
    archive_write_free(a);
    out.resize(used);
    return out;
}

TEST(ArchiveText, OtherFormatsReadAsZipsDo)
{
    const std::string body = Cp932("本文です。\r\n");
    // The leftover and the picture stand before the text, so each format has to skip entries to
    // reach it.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"._t.txt", "leftover"}, {"d/fig1_01.png", "picture"}, {"d/t.txt", body}};
    const struct {
        const char* what;
        int format;
        bool gzip;
    } cases[] = {
        {"7z", ARCHIVE_FORMAT_7ZIP, false},
        {"tar.gz", ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, true},
        {"zip by libarchive", ARCHIVE_FORMAT_ZIP, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string packed = WriteArchive(c.format, c.gzip, files);
        const TTextResult r = ReadText(packed);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.file.name, "t.txt");
        EXPECT_EQ(AsString(r.file.bytes), body);
        // A second, independent pass over the same bytes, asking for an entry in a folder and in
        // other letter case.
        TArchiveFile picture;
        EXPECT_TRUE(
            ReadArchivePictureFromMemory(reinterpret_cast<const std::uint8_t*>(packed.data()),
                                         packed.size(), "FIG1_01.png", picture));
        EXPECT_EQ(AsString(picture.bytes), "picture");
    }
}

} // namespace
