// Pictures from a document's folder or archive: only bare names inside it,
// only regular files, none larger than asked.
#include "render/picture_source.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <fstream>
#include <sys/stat.h>

#include "platform/cp932.h"

#include "../support/temp_folder.h"
#include "../support/zip_builder.h"

namespace {

// The ASSERT macros need a void function, and a failing one returns from this helper only, so the
// calling test runs on. The QFile closes as it goes out of scope, so the bytes are written out
// before the caller reads them back.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(FolderPictures, OnlyBareNamesInTheFolderAreRead)
{
    TempFolder root;
    const QString folder = root.qPath() + QStringLiteral("/text");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    WriteFile(folder + QStringLiteral("/fig1_01.png"), "picture");
    WriteFile(folder + QStringLiteral("/Fig1_02.PNG"), "upper");
    WriteFile(folder + QStringLiteral("/.hidden.png"), "hidden");
    WriteFile(folder + QStringLiteral("/sub/inner.png"), "inner");
    WriteFile(root.qPath() + QStringLiteral("/secret.png"), "secret");
    // One byte over the limit of 1000 that the table below passes to Read.
    WriteFile(folder + QStringLiteral("/big.png"), QByteArray(1001, 'x'));
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("folder.png")));
    ASSERT_EQ(mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.png")).constData(), 0600), 0);
    // Links: to a picture in the same folder, followed; to one elsewhere, not.
    ASSERT_TRUE(
        QFile::link(folder + QStringLiteral("/fig1_01.png"), folder + QStringLiteral("/same.png")));
    ASSERT_TRUE(QFile::link(root.qPath() + QStringLiteral("/secret.png"),
                            folder + QStringLiteral("/outside.png")));
    // A relative target is resolved from the link's own folder, so this reaches the same
    // secret.png as outside.png does by its absolute path.
    ASSERT_TRUE(QFile::link(QStringLiteral("../secret.png"), folder + QStringLiteral("/up.png")));
    // Names in any script: stored in UTF-8, or in code page 932 as archives
    // unpacked on Windows leave them.
    WriteFile(folder + QStringLiteral("/図.png"), "utf8 name");
    {
        // The name is put together from raw bytes because a QString path would be encoded again on
        // its way to the file system and lose the code page 932 form. The enclosing block closes
        // the stream before the source reads the file.
        std::ofstream out(QFile::encodeName(folder).toStdString() + "/" + EncodeCp932(u"挿絵.png"),
                          std::ios::binary);
        out << "cp932 name";
    }

    TFolderPictureSource source(folder);
    const struct {
        const char* name;
        const char* bytes; // null: refused
    } cases[] = {
        {"fig1_01.png", "picture"},
        {"FIG1_01.png", "picture"}, // letter case ignored when nothing matches exactly
        {"fig1_02.png", "upper"},
        {"../secret.png", nullptr},
        {"..", nullptr},
        {"sub/inner.png", nullptr},
        {"sub\\inner.png", nullptr},
        {"/etc/passwd", nullptr},
        {".hidden.png", nullptr},
        {"", nullptr},
        {"fig1_01.png\n", nullptr},
        {"missing.png", nullptr},
        {"big.png", nullptr}, // over the limit
        {"folder.png", nullptr},
        {"pipe.png", nullptr}, // never opened: it would block
        {"same.png", "picture"},
        {"outside.png", nullptr},
        {"up.png", nullptr},
        {"図.png", "utf8 name"},
        {"挿絵.png", "cp932 name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> read = source.Read(c.name, 1000);
        // Fatal on purpose: a mismatch ends the test here, so the dereference below only happens
        // when read holds a value.
        ASSERT_EQ(read.has_value(), c.bytes != nullptr);
        if (c.bytes) {
            EXPECT_EQ(*read, QByteArray(c.bytes));
        }
    }
    // The limit is inclusive: 1001 bytes pass at 1001 and are refused at 1000. A refusal would
    // show up here as size 0.
    EXPECT_EQ(source.Read("big.png", 1001).value_or(QByteArray()).size(), 1001);
    EXPECT_FALSE(TFolderPictureSource(QString()).Read("fig1_01.png", 1000));
}

TEST(FolderPictures, BareNamesHaveNoFolderAndNoLeadingDot)
{
    // Dots within a name are fine, even two in a row; only a leading one is refused. Bytes of a
    // UTF-8 character pass too, unlike the control characters tab and 0x7F below.
    for (const char* good : {"fig58401_07.png", "a.b..c.jpg", "図.png", "x"})
        EXPECT_TRUE(IsBarePictureName(good)) << good;
    for (const char* bad :
         {"", ".", "..", "../a.png", "a/b.png", "a\\b.png", ".png", "a\tb.png", "a\x7f.png"})
        EXPECT_FALSE(IsBarePictureName(bad)) << bad;
    // One more than the 255 bytes that common file systems allow for a name.
    EXPECT_FALSE(IsBarePictureName(std::string(256, 'a')));
}

TEST(ArchivePictures, OnlyBareNamesInTheArchiveAreRead)
{
    TempFolder root;
    const std::string zip = root.file("text.zip");
    {
        // A request is compared with the last part of an entry's path, whatever folder the entry
        // is in: secret.png finds ../secret.png, and fig1_02.png finds text/sub/Fig1_02.PNG once
        // case is ignored. The request itself must still be bare, so the full entry path is
        // refused.
        const std::string bytes = MakeZip({{"text/t.txt", "text"},
                                           {"text/fig1_01.png", "picture"},
                                           {"text/sub/Fig1_02.PNG", "upper"},
                                           {"__MACOSX/text/._fig1_03.png", "leftover"},
                                           {"../secret.png", "secret"},
                                           {"big.png", std::string(1001, 'x')}});
        // The length is passed along because zip data contains zero bytes, at which a plain C
        // string would end.
        WriteFile(QFile::decodeName(zip.c_str()), QByteArray(bytes.data(), bytes.size()));
    }
    TArchivePictureSource source(zip);
    const struct {
        const char* name;
        const char* bytes; // null: refused
    } cases[] = {
        {"fig1_01.png", "picture"},     {"FIG1_01.png", "picture"},
        {"fig1_02.png", "upper"},       {"secret.png", "secret"},
        {"../secret.png", nullptr},     {"sub/Fig1_02.PNG", nullptr},
        {"text\\fig1_01.png", nullptr}, {"fig1_03.png", nullptr},
        {"._fig1_03.png", nullptr},     {"", nullptr},
        {"missing.png", nullptr},       {"big.png", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> read = source.Read(c.name, 1000);
        ASSERT_EQ(read.has_value(), c.bytes != nullptr);
        if (c.bytes) {
            EXPECT_EQ(*read, QByteArray(c.bytes));
        }
    }
    EXPECT_EQ(source.Read("big.png", 1001).value_or(QByteArray()).size(), 1001);
    // An archive that can't be read shows up as a refused picture, not as an error from the
    // constructor.
    EXPECT_FALSE(TArchivePictureSource(root.file("none.zip")).Read("fig1_01.png", 1000));
}

TEST(PicturesOfAText, AnArchivePathReadsTheArchiveAnyOtherTheFolder)
{
    TempFolder root;
    const std::string zip = root.file("text.zip");
    const std::string bytes = MakeZip({{"text/t.txt", "text"}, {"text/fig.png", "archive"}});
    WriteFile(QFile::decodeName(zip.c_str()), QByteArray(bytes.data(), bytes.size()));
    // The same name as in the archive but with other bytes, so the result tells which source
    // answered.
    WriteFile(root.qPath() + QStringLiteral("/fig.png"), "folder");

    // Both calls get the same folder, so the text's path alone decides. Comparing the optional
    // directly makes a refusal fail the check, since an empty optional equals no value.
    EXPECT_EQ(PictureSourceForText(zip, root.qPath())->Read("fig.png", 100), "archive");
    EXPECT_EQ(PictureSourceForText(root.file("t.txt"), root.qPath())->Read("fig.png", 100),
              "folder");
}

} // namespace
