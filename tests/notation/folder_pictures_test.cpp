// Pictures of a text read from its folder: sizes by bare name, in any letter
// case when the name is not there as written, never outside the folder.
#include <gtest/gtest.h>

#include <string>

#include "notation/picture_probe.h"

#include "../support/document_writer.h"
#include "../support/temp_folder.h"

namespace {

TEST(FolderPictures, TheFolderProbeReadsSizesByBareNameInAnyCase)
{
    TempFolder dir;
    WriteBytes(dir.file("book/Fig1.PNG"), PngHeader(320, 200));
    WriteBytes(dir.file("book/fig1.png"), PngHeader(10, 20)); // as written wins
    WriteBytes(dir.file("book/FIG2.GIF"), "no picture header");
    WriteBytes(dir.file("book/sub/fig3.png"), PngHeader(5, 5));
    WriteBytes(dir.file("fig4.png"), PngHeader(9, 9));
    const TPictureProbe probe = FolderPictureProbe(dir.file("book"));
    const struct {
        const char* name;
        bool there;
        int width, height;
    } cases[] = {
        {"Fig1.PNG", true, 320, 200}, {"fig1.png", true, 10, 20}, {"FIG1.png", true, 320, 200},
        {"fig2.gif", true, 0, 0},     {"fig3.png", false, 0, 0},  {"sub", false, 0, 0},
        {"fig4.png", false, 0, 0},    {"../fig4.png", false, 0, 0},
    };
    for (const auto& c : cases) {
        const std::optional<TPictureSize> size = probe(c.name);
        ASSERT_EQ(size.has_value(), c.there) << c.name;
        if (size) {
            EXPECT_EQ(size->width, c.width) << c.name;
            EXPECT_EQ(size->height, c.height) << c.name;
        }
    }
    // A folder that is not there finds nothing.
    EXPECT_FALSE(FolderPictureProbe(dir.file("none"))("fig1.png"));
}

} // namespace
