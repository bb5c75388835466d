// Pictures decoded from a picture source with bounded effort (Qt's own PNG,
// JPEG and GIF readers, limited file and image sizes) and kept, scaled to the
// sizes pages draw them at, in a small least-recently-used cache.
#pragma once

#include <QImage>
#include <QSize>
#include <list>
#include <memory>
#include <string>

#include "render/picture_source.h"

class TPictureCache {
public:
    // Files larger than this are not read, images wider or taller than
    // kMaxSide pixels or of more than kMaxPixels not decoded.
    static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
    static constexpr int kMaxSide = 8192;
    static constexpr qint64 kMaxPixels = qint64{8192} * 4096;
    // Scaled pictures kept.
    static constexpr std::size_t kCapacity = 16;

    TPictureCache();

    // Pictures come from source from now on (null: there are none); the
    // pictures kept are dropped.
    void SetSource(std::shared_ptr<TPictureSource> source);
    bool HasSource() const { return source_ != nullptr; }

    // The picture's own size in pixels, from its header; an invalid size when
    // it cannot be shown (missing, too large, not a picture we decode).
    QSize NaturalSize(const std::string& name);
    // The picture scaled to size; a null image when it cannot be shown.
    QImage Scaled(const std::string& name, QSize size);

private:
    struct TEntry {
        std::string name;
        QSize size;  // as asked for; invalid for the header's entry
        QSize found; // the header's size; invalid when the picture cannot be shown
        QImage image;
    };
    // The entry for (name, size), moved to the front, or null.
    TEntry* Find(const std::string& name, QSize size);
    TEntry& Insert(TEntry entry);
    // The header's size, and the decoded picture when decode is set.
    QSize Decode(const std::string& name, QSize scaledTo, QImage* decoded);

    std::shared_ptr<TPictureSource> source_;
    std::list<TEntry> entries_; // most recently used first
};
