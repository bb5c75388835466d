// Where the pictures a document shows come from: the bytes of a picture by
// the bare file name the notation gives, from the document's folder or from
// the archive it came from.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TPictureSource {
public:
    virtual ~TPictureSource() = default;
    // The bytes of the picture called name, when it exists, can be read and
    // holds at most maxBytes; nullopt otherwise. A name that is not a bare
    // file name (IsBarePictureName) is never looked up.
    virtual std::optional<QByteArray> Read(std::string_view name, qint64 maxBytes) = 0;
};

// A name a text may make the reader open: a file name with no folder in it,
// so that nothing outside the document's folder can be reached. Empty names,
// path separators, a leading dot (".." and hidden files), control
// characters and names longer than 255 bytes are refused.
bool IsBarePictureName(std::string_view name);

// Pictures in one folder of the file system, the name matched exactly or,
// failing that, ignoring ASCII letter case (texts are often written on
// systems that ignore it).
class TFolderPictureSource final : public TPictureSource {
public:
    explicit TFolderPictureSource(QString folder) : folder_(std::move(folder)) {}
    std::optional<QByteArray> Read(std::string_view name, qint64 maxBytes) override;

private:
    QString folder_;
};

// Pictures in the archive a document was read from, matched by bare name in
// any letter case; never more than maxBytes inflated.
class TArchivePictureSource final : public TPictureSource {
public:
    explicit TArchivePictureSource(std::string archivePath) : archivePath_(std::move(archivePath))
    {
    }
    std::optional<QByteArray> Read(std::string_view name, qint64 maxBytes) override;

private:
    std::string archivePath_;
};

// Where the pictures of the text at path come from: its archive when path is
// one (IsArchivePath), else folder.
std::shared_ptr<TPictureSource> PictureSourceForText(const std::string& path, QString folder);
