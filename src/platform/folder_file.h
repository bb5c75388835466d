// Finding a file a text names by its bare name in the text's own folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Whether name (UTF-8) is a bare file name a text may make the reader open:
// not empty, at most 255 bytes, valid UTF-8, no path separator, no control
// character and no leading dot (so never "." or "..").
bool IsBareFileName(std::string_view name);

// The path of the regular file called name (a bare UTF-8 name) in folder:
// the name as written, or stored in code page 932 (as archives unpacked on
// Windows leave it), or either in another ASCII letter case. A symbolic link
// is followed only when its target stands in the same folder. Nothing for
// any other name, or when no such file is there.
std::optional<std::string> FindFileInFolder(const std::string& folder, std::string_view name);
