// Pictures of a text read from its folder: sizes by bare name, in any letter
// case when the name is not there as written, never outside the folder.
#include <gtest/gtest.h>

#include <string>

#include "notation/picture_probe.h"

#include "../support/document_writer.h"
#include "../support/picture_probe_cases.h"
#include "../support/temp_folder.h"

namespace {

TEST(FolderPictures, TheFolderProbeReadsSizesByBareNameInAnyCase)
{
    TempFolder dir;
    WriteBytes(dir.file("book/Fig1.PNG"), PngHeader(320, 200));
    WriteBytes(dir.file("book/fig1.png"), PngHeader(10, 20)); // as written wins
    WriteBytes(dir.file("book/FIG2.GIF"), "no picture header");
    WriteBytes(dir.file("book/Fig3.Png"), PngHeader(7, 8));
    WriteBytes(dir.file("book/sub/fig6.png"), PngHeader(5, 5));
    WriteBytes(dir.file("fig4.png"), PngHeader(9, 9));
    const TPictureProbe probe = FolderPictureProbe(dir.file("book"));
    ExpectProbeAnswers(probe, {
                                  {"Fig1.PNG", true, 320, 200},
                                  {"fig1.png", true, 10, 20},
                                  {"fig3.png", true, 7, 8},
                                  {"fig2.gif", true, 0, 0},
                                  {"fig6.png", false},
                                  {"sub", false},
                                  {"fig4.png", false},
                                  {"../fig4.png", false},
                              });
    // A folder that is not there finds nothing.
    EXPECT_FALSE(FolderPictureProbe(dir.file("none"))("fig1.png"));
}

} // namespace
