#include "render/picture_source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/archive_reader.h"

bool IsBarePictureName(std::string_view name)
{
    if (name.empty() || name.size() > 255 || name.front() == '.')
        return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

std::optional<QByteArray> TFolderPictureSource::Read(std::string_view name, qint64 maxBytes)
{
    if (!IsBarePictureName(name) || folder_.isEmpty())
        return std::nullopt;
    const QDir folder(folder_);
    const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // Only regular files: a pipe or a device named like a picture would
    // block or never end.
    QFileInfo info(folder.filePath(wanted));
    if (!info.isFile()) {
        const QStringList names = folder.entryList(QDir::Files | QDir::Readable);
        const auto it = std::find_if(names.begin(), names.end(), [&](const QString& n) {
            return n.compare(wanted, Qt::CaseInsensitive) == 0;
        });
        if (it == names.end())
            return std::nullopt;
        info = QFileInfo(folder.filePath(*it));
        if (!info.isFile())
            return std::nullopt;
    }
    if (info.size() > maxBytes)
        return std::nullopt;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file may have grown since it was looked at.
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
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
