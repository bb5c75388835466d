// Whole-file I/O for the system's own small files: replacement that survives a
// crash or power cut (the old content or the new one, never half of either),
// and reading that cannot hang on a pipe or swallow a huge file.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// Writes bytes to a temporary file beside path, flushes it to disk, renames it
// over path and flushes the folder. The name path itself is replaced, never
// written through: a symbolic link there becomes a regular file and the file it
// named stays as it was. An existing file that may not be written (no write
// permission bit at all, or none for this user) is left alone and refused.
// On a failure before the rename returns false with a message in *error,
// removes the temporary file and leaves path untouched. Once the rename has
// happened the save is done, even when the folder cannot be flushed.
bool WriteFileDurably(const std::string& path, std::string_view bytes,
                      std::string* error = nullptr);

// Removes the temporary files that saves of path killed half-way left behind:
// regular files of this user, named as WriteFileDurably names them, unchanged
// for longer than minAge (a save running now in another process is younger).
// Returns how many were removed.
std::size_t RemoveStaleTemporaryFiles(const std::string& path,
                                      std::chrono::seconds minAge = std::chrono::seconds(60));

enum class TSmallFileStatus { Missing, Read, Failed };

// Reads the whole regular file at path into bytes. Missing when there is no
// file; Failed (with a message in *error naming `what`) when it cannot be
// opened or read, is not a regular file, or is larger than maxSize.
TSmallFileStatus ReadSmallFile(const std::string& path, std::size_t maxSize, std::string& bytes,
                               std::string* error, const char* what);
