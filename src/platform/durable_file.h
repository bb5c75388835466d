// Whole-file I/O for the system's own small files: replacement that survives a
// crash or power cut (the old content or the new one, never half of either),
// and reading that cannot hang on a pipe or swallow a huge file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Writes bytes to a temporary file beside path, flushes it to disk, renames it
// over path and flushes the folder. On any failure returns false with a
// message in *error, removes the temporary file and leaves path untouched.
// A symbolic link at path is followed, so the file it names is replaced.
bool WriteFileDurably(const std::string& path, std::string_view bytes,
                      std::string* error = nullptr);

enum class TSmallFileStatus { Missing, Read, Failed };

// Reads the whole regular file at path into bytes. Missing when there is no
// file; Failed (with a message in *error naming `what`) when it cannot be
// opened or read, is not a regular file, or is larger than maxSize.
TSmallFileStatus ReadSmallFile(const std::string& path, std::size_t maxSize, std::string& bytes,
                               std::string* error, const char* what);
