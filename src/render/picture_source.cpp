#include "render/picture_source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <fstream>

#include "platform/archive_reader.h"
#include "platform/folder_file.h"

bool IsBarePictureName(std::string_view name)
{
    return IsBareFileName(name);
}

std::optional<QByteArray> TFolderPictureSource::Read(std::string_view name, qint64 maxBytes)
{
    if (!IsBarePictureName(name) || folder_.isEmpty())
        return std::nullopt;
    // Only regular files (a pipe or a device named like a picture would
    // block or never end), and links only to the same folder.
    const std::optional<std::string> path =
        FindFileInFolder(QFile::encodeName(folder_).toStdString(), name);
    if (!path)
        return std::nullopt;
    // Read by its bytes: a name stored in code page 932 is no QString.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(*path, ec);
    std::ifstream in(*path, std::ios::binary);
    if (ec || !in || maxBytes < 0 || size > static_cast<std::uintmax_t>(maxBytes))
        return std::nullopt;
    // One byte more than it had: a file that has grown since it was looked
    // at is refused.
    QByteArray bytes(static_cast<qsizetype>(size) + 1, '\0');
    in.read(bytes.data(), bytes.size());
    const auto got = static_cast<qsizetype>(in.gcount());
    if (got > static_cast<qsizetype>(size) || in.bad())
        return std::nullopt;
    bytes.resize(got);
    return bytes;
}

std::optional<QByteArray> TArchivePictureSource::Read(std::string_view name, qint64 maxBytes)
{
    if (!IsBarePictureName(name) || maxBytes < 0)
        return std::nullopt;
    TArchiveLimits limits;
    limits.maxPictureBytes = static_cast<std::uint64_t>(maxBytes);
    TArchiveFile file;
    if (!ReadArchivePicture(archivePath_, name, file, nullptr, limits))
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(file.bytes.data()),
                      static_cast<qsizetype>(file.bytes.size()));
}

std::shared_ptr<TPictureSource> PictureSourceForText(const std::string& path, QString folder)
{
    if (IsArchivePath(path))
        return std::make_shared<TArchivePictureSource>(path);
    return std::make_shared<TFolderPictureSource>(std::move(folder));
}
