// Finding the pictures a text shows: whether a picture the notation names
// is there, and its size in pixels read from the file's header (PNG, GIF,
// JPEG), without decoding it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct TPictureSize {
    int width = 0;
    int height = 0;
};

// Answers for a bare file name: the picture's size, or nothing when it is
// not there or not a picture. A size of 0 × 0 means there but of unknown size.
using TPictureProbe = std::function<std::optional<TPictureSize>(std::string_view file)>;

// A file name (UTF-8) a text may name for a picture beside it: a bare name
// in any script (IsBareFileName: no separator, no leading dot) with
// a picture extension (.png, .jpg, .jpeg, .gif, any case). Anything else —
// folders, absolute paths — is refused, so a text cannot point the reader at
// files outside its folder.
bool IsPictureFileName(std::string_view file);

// The size a picture's header gives; nothing for bytes that are no PNG, GIF
// or JPEG header, or a size of 0 or over 65535 pixels.
std::optional<TPictureSize> PictureSizeFromHeader(std::string_view bytes);

// A probe looking in folder (the text's own): only names IsPictureFileName
// accepts, found as FindFileInFolder finds them (in UTF-8 or code page 932,
// any letter case, a link only to the same folder), at most the first 256
// KiB read.
TPictureProbe FolderPictureProbe(std::string folder);

// A probe looking in an archive (the one the text came from): the same names
// as FolderPictureProbe, the entry matched by bare name in any letter case,
// at most its first 256 KiB inflated.
TPictureProbe ArchivePictureProbe(std::string archivePath);

// A probe looking where the text at textPath came from: its archive when the
// path is one (IsArchivePath), else the folder it stands in ("." for a bare
// file name).
TPictureProbe PictureProbeForText(const std::string& textPath);
