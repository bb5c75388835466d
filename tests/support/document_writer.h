// Documents on disk for tests: text written as the reader's files hold it,
// Shift_JIS (CP932), and a few texts many tests read. Qt-free; where Qt is at
// hand the paths may also be QStrings.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp932.h"
#include "platform/utf.h"

#if __has_include(<QString>)
#include <QFile>
#include <QString>
#define ORVEL_DOCUMENT_WRITER_WITH_QT 1
#endif

// Two logical lines, "abc" and "漢字": five character offsets.
inline constexpr char kShortDocument[] = "abc\r\n漢字\r\n";

// Shift_JIS bytes of UTF-8 text.
inline std::string SjisBytes(std::string_view utf8)
{
    return EncodeCp932(Utf8ToUtf16(utf8));
}

// Writes bytes as the whole file at path, making its folders; returns path.
// Throws when the file cannot be written.
inline std::string WriteBytes(const std::string& path, std::string_view bytes)
{
    const std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}

// Writes text (UTF-8 or UTF-16) as a Shift_JIS document at path; returns path.
inline std::string WriteDocument(const std::string& path, std::string_view utf8)
{
    return WriteBytes(path, SjisBytes(utf8));
}
inline std::string WriteDocument(const std::string& path, std::u16string_view text)
{
    return WriteBytes(path, EncodeCp932(text));
}

#ifdef ORVEL_DOCUMENT_WRITER_WITH_QT
inline QString WriteBytes(const QString& path, std::string_view bytes)
{
    WriteBytes(QFile::encodeName(path).toStdString(), bytes);
    return path;
}
inline QString WriteDocument(const QString& path, std::string_view utf8)
{
    return WriteBytes(path, SjisBytes(utf8));
}
inline QString WriteDocument(const QString& path, std::u16string_view text)
{
    return WriteBytes(path, EncodeCp932(text));
}
#endif

// A novel-like text: `lines` lines long enough to wrap, each opening with a
// word under ruby, and an empty line after the first and then every seventh.
// Pages of several logical lines, lines of several display lines, ruby and
// empty lines all come up within a few pages.
inline std::string NovelText(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text +=
            "　吾輩《わがはい》は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\r\n";
        if (i % 7 == 0)
            text += "\r\n";
    }
    return text;
}

// The first bytes of a PNG file of the given size: enough for its header.
inline std::string PngHeader(std::uint32_t width, std::uint32_t height)
{
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            png += static_cast<char>((v >> shift) & 0xFF);
    return png + std::string(40, '\0');
}

#ifdef ORVEL_CORPUS_DIR
// The texts of the corpus folder beside the checkout, in name order; none
// when the folder is absent (tests using them skip then).
inline std::vector<std::filesystem::path> CorpusTexts()
{
    std::vector<std::filesystem::path> files;
    const std::filesystem::path dir = ORVEL_CORPUS_DIR;
    if (!std::filesystem::is_directory(dir))
        return files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".txt")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}
#endif
