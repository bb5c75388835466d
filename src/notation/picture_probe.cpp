/*
 * Turns a picture's file name into its size in pixels without decoding the image. Each probe first
 * filters the name, then reads at most the leading 256 KiB from a folder or an archive, and hands
 * those bytes to one shared header parser. No result means the picture can't be used, while 0 × 0
 * means it was read but the parser got no size from it. The probes keep only their path, so every
 * call reads afresh.
 */
#include "notation/picture_probe.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/archive_reader.h"
#include "platform/ascii_case.h"
#include "platform/folder_file.h"

namespace {

// The caller must have checked that at + 1 is inside b. The casts through unsigned char keep bytes
// of 0x80 and above from sign-extending; 0x01 0x90 gives 400.
std::uint32_t Big16(std::string_view b, std::size_t at)
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 8) |
           static_cast<unsigned char>(b[at + 1]);
}
std::uint32_t Big32(std::string_view b, std::size_t at)
{
    return (Big16(b, at) << 16) | Big16(b, at + 2);
}
std::uint32_t Little16(std::string_view b, std::size_t at)
{
    return static_cast<unsigned char>(b[at]) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8);
}

std::optional<TPictureSize> Sized(std::uint32_t w, std::uint32_t h)
{
    // Zero is refused here because 0 × 0 is what the probes return for an unknown size.
    if (w == 0 || h == 0 || w > 65535 || h > 65535)
        return std::nullopt;
    return TPictureSize{static_cast<int>(w), static_cast<int>(h)};
}

} // namespace

bool IsPictureFileName(std::string_view file)
{
    return IsBareFileName(file) &&
           (EndsWithAsciiNoCase(file, ".png") || EndsWithAsciiNoCase(file, ".jpg") ||
            EndsWithAsciiNoCase(file, ".jpeg") || EndsWithAsciiNoCase(file, ".gif"));
}

std::optional<TPictureSize> PictureSizeFromHeader(std::string_view b)
{
    // PNG: signature, then the IHDR chunk with width and height.
    if (b.size() >= 24 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8) &&
        b.substr(12, 4) == "IHDR")
        return Sized(Big32(b, 16), Big32(b, 20));
    // GIF: the logical screen's size.
    if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a"))
        return Sized(Little16(b, 6), Little16(b, 8));
    // JPEG: the first start-of-frame segment.
    if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF &&
        static_cast<unsigned char>(b[1]) == 0xD8) {
        std::size_t at = 2;
        // Four bytes cover the marker and the segment length read below.
        while (at + 4 <= b.size()) {
            if (static_cast<unsigned char>(b[at]) != 0xFF)
                return std::nullopt;
            const auto marker = static_cast<unsigned char>(b[at + 1]);
            // Moves one byte only, since the second 0xFF may itself begin the marker.
            if (marker == 0xFF) { // fill byte
                ++at;
                continue;
            }
            // These markers stand alone, with no length field to skip by.
            if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                at += 2;
                continue;
            }
            const std::uint32_t length = Big16(b, at + 2);
            if (length < 2)
                return std::nullopt;
            // C4, C8 and CC lie in the frame range but don't start a frame.
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                               marker != 0xC8 && marker != 0xCC;
            if (frame) {
                // The loop condition promises four bytes only, and the width ends at the ninth.
                if (at + 9 > b.size())
                    return std::nullopt;
                // JPEG stores height before width, hence the swapped offsets.
                return Sized(Big16(b, at + 7), Big16(b, at + 5));
            }
            // The length counts its own two bytes but not the marker's: FF E0 00 10 at offset 2
            // leads to offset 20.
            at += 2 + length;
        }
    }
    return std::nullopt;
}

TPictureProbe FolderPictureProbe(std::string folder)
{
    return [folder = std::move(folder)](std::string_view file) -> std::optional<TPictureSize> {
        if (!IsPictureFileName(file))
            return std::nullopt;
        const std::optional<std::string> path = FindFileInFolder(folder, file);
        if (!path)
            return std::nullopt;
        std::ifstream in(*path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::string head(256 * 1024, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        // A shorter file fills only part of the buffer; the cut keeps the zero padding from being
        // parsed as picture data.
        head.resize(static_cast<std::size_t>(in.gcount()));
        if (const std::optional<TPictureSize> size = PictureSizeFromHeader(head))
            return size;
        return TPictureSize{}; // there, but its size is for the decoder to find
    };
}

TPictureProbe ArchivePictureProbe(std::string archivePath)
{
    return [archivePath =
                std::move(archivePath)](std::string_view file) -> std::optional<TPictureSize> {
        if (!IsPictureFileName(file))
            return std::nullopt;
        TArchiveFile head;
        if (!ReadArchivePicture(archivePath, file, head, nullptr, {}, 256 * 1024))
            return std::nullopt;
        // Only a view into head, which must outlive the parsing.
        const std::string_view bytes(reinterpret_cast<const char*>(head.bytes.data()),
                                     head.bytes.size());
        if (const std::optional<TPictureSize> size = PictureSizeFromHeader(bytes))
            return size;
        return TPictureSize{};
    };
}

TPictureProbe PictureProbeForText(const std::string& textPath)
{
    if (IsArchivePath(textPath))
        return ArchivePictureProbe(textPath);
    const std::string folder = std::filesystem::path(textPath).parent_path().string();
    // A bare name such as "a.txt" has an empty parent path, so the current folder is searched.
    return FolderPictureProbe(folder.empty() ? "." : folder);
}
