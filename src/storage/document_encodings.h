// The encodings the reader chose for documents by hand (表示 > 文字コード),
// kept beside the reading-position list so that a document reopens in the
// encoding it was last read in.
//
// A line is CRC<TAB>NAME: the document checksum in 8 hex digits and the
// encoding's name as EncodingName gives it ("Shift_JIS", "UTF-8",
// "UTF-16LE", "UTF-16BE"). Lines end in LF; CR LF is read too. A line that
// does not read so is skipped, and kept as it stands when the file is
// rewritten. The newest choices are last; beyond ORVEL_ENCODINGS_MAX lines
// the oldest are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text_encoding.h"
#include "storage/config_dir.h" // ORVEL_ENCODINGS_FILE_NAME

inline constexpr std::size_t ORVEL_ENCODINGS_MAX = 1000;
// A file beyond this size is not read, and not written.
inline constexpr std::size_t ORVEL_ENCODINGS_MAX_BYTES = 1024 * 1024;

// The encoding chosen for the document crc; Auto when none was (or the file
// cannot be read).
TTextEncoding FindDocumentEncoding(const std::string& path, std::uint32_t crc);

// Keeps encoding as the choice for the document crc (Auto forgets it): the
// file is re-read and replaced durably under the config folder's lock
// (LockConfigFolderOf). False with a reason in *error when it exists but
// cannot be read, or cannot be written; the old file is then untouched.
bool StoreDocumentEncoding(const std::string& path, std::uint32_t crc, TTextEncoding encoding,
                           std::string* error = nullptr);
