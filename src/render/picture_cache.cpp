/*
 * Decodes pictures by name and keeps recent results in one list, latest used first. An entry with
 * an invalid size holds just the header's outcome, the natural size or an invalid one after a
 * failure; an entry with a real size also holds the image scaled to it. NaturalSize and Scaled
 * both search the list before Decode reads the source.
 */
#include "render/picture_cache.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>

namespace {

// Megabytes Qt's readers may allocate for one image: room for the largest
// picture decoded (kMaxPixels at four bytes each) and no more.
constexpr int kAllocationLimitMB = 160;

bool IsDecodedFormat(const QByteArray& format)
{
    return format == "png" || format == "jpeg" || format == "gif";
}

} // namespace

TPictureCache::TPictureCache()
{
    // The limit is static in Qt, so it holds for every QImageReader in the process, not just the
    // ones made here.
    QImageReader::setAllocationLimit(kAllocationLimitMB);
}

void TPictureCache::SetSource(std::shared_ptr<TPictureSource> source)
{
    source_ = std::move(source);
    entries_.clear();
}

TPictureCache::TEntry* TPictureCache::Find(const std::string& name, QSize size)
{
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const TEntry& e) { return e.size == size && e.name == name; });
    if (it == entries_.end())
        return nullptr;
    // Splicing relinks the node without copying its image, and keeps the least recently used entry
    // at the back, where Insert evicts.
    entries_.splice(entries_.begin(), entries_, it);
    return &entries_.front();
}

TPictureCache::TEntry& TPictureCache::Insert(TEntry entry)
{
    entries_.push_front(std::move(entry));
    if (entries_.size() > kCapacity)
        entries_.pop_back();
    return entries_.front();
}

QSize TPictureCache::Decode(const std::string& name, QSize scaledTo, QImage* decoded)
{
    if (!source_)
        return {};
    std::optional<QByteArray> bytes = source_->Read(name, kMaxFileBytes);
    if (!bytes)
        return {};
    QBuffer buffer(&*bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!IsDecodedFormat(reader.format()))
        return {};
    // The header's size bounds the work before anything is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide ||
        qint64{size.width()} * size.height() > kMaxPixels)
        return {};
    // A null decoded asks for the size alone, so the pixel data stays undecoded.
    if (!decoded)
        return size;
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    *decoded = image.size() == scaledTo
                   ? image
                   : image.scaled(scaledTo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return size;
}

QSize TPictureCache::NaturalSize(const std::string& name)
{
    if (const TEntry* e = Find(name, QSize()))
        return e->found;
    TEntry e;
    e.name = name;
    e.found = Decode(name, QSize(), nullptr);
    return Insert(std::move(e)).found;
}

QImage TPictureCache::Scaled(const std::string& name, QSize size)
{
    if (size.isEmpty())
        return {};
    if (const TEntry* e = Find(name, size))
        return e->image;
    // A picture known not to decode is not read again.
    if (const TEntry* header = Find(name, QSize()); header && !header->found.isValid())
        return {};
    TEntry e;
    e.name = name;
    e.size = size;
    e.found = Decode(name, size, &e.image);
    // The failure is kept under the invalid size, so later calls at any size return early while
    // that entry stays cached. It also replaces a natural size read earlier from a good header,
    // after which NaturalSize reports an invalid size too.
    if (e.image.isNull()) {
        // Nor at any other size.
        if (TEntry* header = Find(name, QSize()))
            header->found = QSize();
        else
            Insert(TEntry{name, QSize(), QSize(), QImage()});
        return {};
    }
    return Insert(std::move(e)).image;
}
