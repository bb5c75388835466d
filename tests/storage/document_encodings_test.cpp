// The encodings chosen for documents by hand: kept per checksum, the newest
// choice found, Auto forgetting it, lines that do not read kept as they are.
#include "storage/document_encodings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../support/temp_folder.h"

namespace {

// A path that cannot be opened gives an empty string here, not a failure of its own.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DocumentEncodings, ChoicesAreKeptPerDocumentAndForgotten)
{
    TempFolder dir;
    const std::string file =
        (std::filesystem::path(dir.path()) / ORVEL_ENCODINGS_FILE_NAME).string();
    EXPECT_EQ(FindDocumentEncoding(file, 0x12345678), TTextEncoding::Auto); // no file yet
    // The list starts with a line that does not parse, a CR LF end and an encoding name for
    // 0000000A that the lookup below answers with Auto. Storing a choice must carry both lines
    // over.
    std::ofstream(file, std::ios::binary) << "broken line\r\n0000000A\tKOI8-R\n";
    ASSERT_TRUE(StoreDocumentEncoding(file, 0x12345678, TTextEncoding::Utf8));
    ASSERT_TRUE(StoreDocumentEncoding(file, 0xABCDEF01, TTextEncoding::Utf16BE));
    ASSERT_TRUE(StoreDocumentEncoding(file, 0x12345678, TTextEncoding::Cp932));
    EXPECT_EQ(FindDocumentEncoding(file, 0x12345678), TTextEncoding::Cp932);
    EXPECT_EQ(FindDocumentEncoding(file, 0xABCDEF01), TTextEncoding::Utf16BE);
    EXPECT_EQ(FindDocumentEncoding(file, 0x0000000A), TTextEncoding::Auto);
    // The second choice for 12345678 took its old line out and went to the end, so ABCDEF01 now
    // stands before it. The CR LF came back as a plain LF.
    EXPECT_EQ(ReadAll(file), "broken line\n0000000A\tKOI8-R\nABCDEF01\tUTF-16BE\n"
                             "12345678\tShift_JIS\n");
    // Auto is also the answer for a document without a choice, so storing it has to take the
    // choice away.
    ASSERT_TRUE(StoreDocumentEncoding(file, 0x12345678, TTextEncoding::Auto));
    EXPECT_EQ(FindDocumentEncoding(file, 0x12345678), TTextEncoding::Auto);
    // A folder where the file should be cannot be read: nothing is written.
    const std::string folder = (std::filesystem::path(dir.path()) / "as-folder").string();
    std::filesystem::create_directory(folder);
    std::string error;
    EXPECT_FALSE(StoreDocumentEncoding(folder, 1, TTextEncoding::Utf8, &error));
    EXPECT_FALSE(error.empty());
}

TEST(DocumentEncodings, OnlyTheNewestChoicesAreKept)
{
    TempFolder dir;
    const std::string file =
        (std::filesystem::path(dir.path()) / ORVEL_ENCODINGS_FILE_NAME).string();
    // Checksums 1 to ORVEL_ENCODINGS_MAX + 5 are stored in turn, five more than the list holds, so
    // 1 to 5 drop out and 6 is the oldest one left.
    for (std::uint32_t crc = 1; crc <= ORVEL_ENCODINGS_MAX + 5; ++crc)
        ASSERT_TRUE(StoreDocumentEncoding(file, crc, TTextEncoding::Utf8));
    EXPECT_EQ(FindDocumentEncoding(file, 5), TTextEncoding::Auto);
    EXPECT_EQ(FindDocumentEncoding(file, 6), TTextEncoding::Utf8);
    EXPECT_EQ(FindDocumentEncoding(file, ORVEL_ENCODINGS_MAX + 5), TTextEncoding::Utf8);
}

} // namespace
