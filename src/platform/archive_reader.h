// Texts packed in archives (zip above all; also 7z, lzh and gzipped tar):
// the text and the pictures it names are read from the archive into memory,
// by bare name, within bounds. Nothing is ever written to disk, and no name
// found inside an archive is ever used as a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How much an archive may make the reader inflate. An entry that goes past a
// bound fails as soon as it does; nothing is inflated whole first.
struct TArchiveLimits {
    std::uint64_t maxTextBytes = 512ull << 20;   // unpacked size of the text
    std::uint64_t maxPictureBytes = 32ull << 20; // unpacked size of one picture
    // Bytes produced per byte consumed, checked once ratioSlack bytes have
    // been produced (small entries legitimately compress well).
    std::uint64_t maxRatio = 1000;
    std::uint64_t ratioSlack = 1ull << 20;
    std::size_t maxEntries = 100000; // entries walked before giving up
};

// An entry read whole: its name (UTF-8, the part after the last folder
// separator) and its bytes.
struct TArchiveFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Whether path names an archive the reader opens, by its extension in any
// letter case: .zip, .7z, .lzh, .tar.gz, .tgz.
bool IsArchivePath(std::string_view path);

// The text of an archive: the first entry, in archive order, whose name ends
// in ".txt" in any case, in any folder, skipping __MACOSX/ and names starting
// with "._". Names are read as UTF-8 when a zip entry says so (flag bit 11),
// else as code page 932. False with a short reason in *error when the archive
// cannot be read, holds no text, or its text is encrypted or too large.
bool ReadArchiveText(const std::string& archivePath, TArchiveFile& text,
                     std::string* error = nullptr, const TArchiveLimits& limits = {});
bool ReadArchiveTextFromMemory(const std::uint8_t* data, std::size_t size, TArchiveFile& text,
                               std::string* error = nullptr, const TArchiveLimits& limits = {});

// The entry whose bare name equals name, ignoring ASCII letter case, with the
// same skipping rules as the text; at most limits.maxPictureBytes unpacked.
// With headOnly, only the first headOnly bytes are read, whatever the size.
// A name with a folder separator in it is never looked up.
bool ReadArchivePicture(const std::string& archivePath, std::string_view name, TArchiveFile& file,
                        std::string* error = nullptr, const TArchiveLimits& limits = {},
                        std::size_t headOnly = 0);
bool ReadArchivePictureFromMemory(const std::uint8_t* data, std::size_t size, std::string_view name,
                                  TArchiveFile& file, std::string* error = nullptr,
                                  const TArchiveLimits& limits = {}, std::size_t headOnly = 0);
