// Pictures of a text read from an archive come from the same archive.
#include <gtest/gtest.h>

#include <string>

#include "notation/notation_loader.h"
#include "notation/picture_probe.h"
#include "platform/cp932.h"
#include "platform/utf.h"

#include "../support/document_writer.h"
#include "../support/picture_probe_cases.h"
#include "../support/temp_folder.h"
#include "../support/zip_builder.h"

namespace {

// The entry w/FIG5_01.PNG answers to fig5_01.png in any case, but not to a name with a folder in
// it. An entry without a picture header is still found, with size 0x0, so existing and having a
// known size are separate answers. The copy under __MACOSX does not count.
TEST(ArchivePictures, TheArchiveProbeReadsSizesByBareName)
{
    TempFolder dir;
    const std::string zip =
        WriteBytes(dir.file("w.zip"), MakeZip({{"w/t.txt", "x"},
                                               {"w/FIG5_01.PNG", PngHeader(320, 200)},
                                               {"fig5_02.png", "no picture header"},
                                               {"__MACOSX/fig5_03.png", PngHeader(1, 1)}}));
    // A picture beside the archive is not one of the archive's.
    WriteBytes(dir.file("fig5_04.png"), PngHeader(9, 9));
    const TPictureProbe probe = ArchivePictureProbe(zip);
    ExpectProbeAnswers(probe, {
                                  {"fig5_01.png", true, 320, 200},
                                  {"Fig5_01.png", true, 320, 200},
                                  {"fig5_02.png", true, 0, 0},
                                  {"fig5_03.png", false, 0, 0},
                                  {"fig5_04.png", false, 0, 0},
                                  {"w/FIG5_01.PNG", false, 0, 0},
                                  {"../fig5_01.png", false, 0, 0},
                              });
    // A probe can be made for an archive that does not exist; it then finds nothing.
    EXPECT_FALSE(ArchivePictureProbe(dir.file("none.zip"))("fig5_01.png"));
}

// The two pictures share a name but differ in size, so the size tells which place answered: 3x4
// from the archive, 5x6 from the folder. book.txt itself is never written to the folder; its path
// is enough to choose where to look.
TEST(ArchivePictures, ATextsProbeLooksInItsArchiveOrElseItsFolder)
{
    TempFolder dir;
    const std::string zip = WriteBytes(dir.file("book.zip"),
                                       MakeZip({{"book.txt", "x"}, {"fig8.png", PngHeader(3, 4)}}));
    WriteBytes(dir.file("fig8.png"), PngHeader(5, 6));
    ExpectProbeAnswers(PictureProbeForText(zip), {{"fig8.png", true, 3, 4}});
    ExpectProbeAnswers(PictureProbeForText(dir.file("book.txt")), {{"fig8.png", true, 5, 6}});
}

// Loads the same bytes from an archive and from a plain folder, each with the first picture
// present and the second missing, and expects the same document from both.
TEST(ArchivePictures, FullNotationTakesPicturesFromTheTextsArchive)
{
    TempFolder dir;
    const std::string text = SjisBytes("前\r\n［＃挿絵（fig7_01.png）入る］\r\n"
                                       "［＃挿絵（fig7_02.png）入る］\r\n後\r\n");
    const std::string zip = WriteBytes(
        dir.file("book.zip"), MakeZip({{"book.txt", text}, {"fig7_01.png", PngHeader(300, 150)}}));
    const std::string plain = WriteBytes(dir.file("plain/book.txt"), text);
    WriteBytes(dir.file("plain/fig7_01.png"), PngHeader(300, 150));
    const TCharClasses classes;
    TLoadedDocument zipped;
    TLoadedDocument unpacked;
    std::string error;
    ASSERT_TRUE(LoadDocumentInMode(zip, classes, TNotationMode::Full, zipped, &error)) << error;
    ASSERT_TRUE(LoadDocumentInMode(plain, classes, TNotationMode::Full, unpacked, &error)) << error;
    // The checksum must not depend on where the text was read from.
    EXPECT_EQ(zipped.checksum, unpacked.checksum);
    ASSERT_EQ(zipped.lines.size(), 4u);
    ASSERT_TRUE(zipped.lines[1].atoms);
    ASSERT_EQ(zipped.lines[1].atoms->pictures.size(), 1u);
    // The note names no size, so 300x150 can only come from the picture's header in the archive.
    EXPECT_EQ(zipped.lines[1].atoms->pictures[0].width, 300);
    EXPECT_EQ(zipped.lines[1].atoms->pictures[0].height, 150);
    // The missing picture is shown as its description, as from a folder.
    for (std::size_t i = 0; i < zipped.lines.size(); ++i) {
        // A line may have no atoms, in which case its text counts as empty instead of being read
        // through a null pointer.
        const auto text = [](const TLoadedDocument& d, std::size_t k) {
            return d.lines[k].atoms ? std::u16string(d.lines[k].atoms->text) : u"";
        };
        EXPECT_EQ(text(zipped, i), text(unpacked, i)) << i;
    }
    // Only the picture that was found is listed in the document; the missing one leaves no entry.
    ASSERT_EQ(zipped.lines.pictures.size(), 1u);
    EXPECT_EQ(zipped.lines.pictures[0].file, "fig7_01.png");
}

} // namespace

namespace {

// A picture named in any script is shown from the text's folder and from
// its archive, the archive's name stored in UTF-8 or in code page 932.
TEST(ArchivePictures, PicturesNamedInAnyScriptAreFound)
{
    // The first note states its picture's size and the second does not, so 挿絵.png has to be opened
    // under its own name to give a width of 30.
    TempFolder dir;
    const std::string text = SjisBytes("［＃挿絵（図.png、横320×縦240）入る］\r\n"
                                       "［＃挿絵（挿絵.png）入る］\r\n");
    const std::string plain = WriteBytes(dir.file("plain/book.txt"), text);
    WriteBytes(dir.file("plain/図.png"), PngHeader(320, 240));
    WriteBytes(dir.file("plain/挿絵.png"), PngHeader(30, 20));
    // One archive mixes both encodings: 図.png is given as it stands, and 挿絵.png as code page 932
    // bytes.
    const std::string zip =
        WriteBytes(dir.file("book.zip"), MakeZip({{"book.txt", text},
                                                  {"図.png", PngHeader(320, 240), true, true},
                                                  {EncodeCp932(u"挿絵.png"), PngHeader(30, 20)}}));
    const TCharClasses classes;
    for (const std::string& path : {plain, zip}) {
        SCOPED_TRACE(path);
        TLoadedDocument doc;
        std::string error;
        ASSERT_TRUE(LoadDocumentInMode(path, classes, TNotationMode::Full, doc, &error)) << error;
        ASSERT_EQ(doc.lines.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {
            ASSERT_TRUE(doc.lines[k].atoms);
            ASSERT_EQ(doc.lines[k].atoms->pictures.size(), 1u) << k;
        }
        EXPECT_EQ(doc.lines[1].atoms->pictures[0].width, 30);
        ASSERT_EQ(doc.lines.pictures.size(), 2u);
        // The listed name is the one in the text, in UTF-8, whichever place the picture came from.
        EXPECT_EQ(doc.lines.pictures[0].file, "図.png");
    }
}

} // namespace
