// Whole-file replacement that survives a crash or power cut: the old content
// or the new one, never half of either.
#pragma once

#include <string>
#include <string_view>

// Writes bytes to a temporary file beside path, flushes it to disk, renames it
// over path and flushes the folder. On any failure returns false with a
// message in *error, removes the temporary file and leaves path untouched.
// A symbolic link at path is followed, so the file it names is replaced.
bool WriteFileDurably(const std::string& path, std::string_view bytes,
                      std::string* error = nullptr);
