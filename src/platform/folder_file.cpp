/*
 * Resolves a bare file name to a usable path in one folder. The name is checked first, then tried
 * directly in two spellings, and only when both fail is the folder listed for a match in another
 * letter case. Every candidate goes through the same test of file type and link target before its
 * path is returned.
 */
#include "platform/folder_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/ascii_case.h"
#include "platform/cp932.h"
#include "platform/utf.h"

namespace {

std::string RealPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// The entry called entry in folder, when it is a regular file or a link to
// one in the same folder.
std::optional<std::string> Usable(const std::string& folder, const std::string& entry)
{
    const std::string path = folder + "/" + entry;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
        const std::string target = RealPath(path);
        const std::string home = RealPath(folder);
        // Both paths are resolved, so a link in the folder's own path causes no mismatch. A target
        // "/a/x" has its last slash at 2 and the parent "/a"; for "/x" the slash is at 0 and the
        // parent is "/" itself.
        const std::size_t slash = target.rfind('/');
        if (target.empty() || home.empty() || slash == std::string::npos ||
            target.substr(0, slash == 0 ? 1 : slash) != home)
            return std::nullopt;
        if (::stat(path.c_str(), &st) != 0)
            return std::nullopt;
    }
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    return path;
}

} // namespace

bool IsBareFileName(std::string_view name)
{
    // A leading dot refuses "." and ".." (and hidden files); with no
    // separator, dots inside a name reach nowhere.
    if (name.empty() || name.size() > 255 || name.front() == '.' || !IsValidUtf8(name))
        return false;
    for (const char c : name) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
        // characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

std::optional<std::string> FindFileInFolder(const std::string& folder, std::string_view name)
{
    if (!IsBareFileName(name) || folder.empty())
        return std::nullopt;
    const std::string asWritten(name);
    const std::string stored = EncodeCp932(Utf8ToUtf16(name));
    for (const std::string& entry : {asWritten, stored})
        if (std::optional<std::string> path = Usable(folder, entry))
            return path;
    // Another letter case, in either encoding.
    struct TCloseDir {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, TCloseDir> dir(::opendir(folder.c_str()));
    if (!dir)
        return std::nullopt;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string_view entry = e->d_name;
        // A match that is not usable, such as a directory, does not end the search.
        if (EqualsAsciiNoCase(entry, asWritten) || EqualsAsciiNoCase(entry, stored))
            if (std::optional<std::string> path = Usable(folder, std::string(entry)))
                return path;
    }
    return std::nullopt;
}
