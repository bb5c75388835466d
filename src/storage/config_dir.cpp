/*
 * Chooses the folder for the reader's own files and provides the lock and the clean-up that go
 * with it. The first candidate that passes its test wins, so the order of the tests decides where
 * existing files are looked for. The helpers return an empty string when no folder can be named.
 * The lock is derived from a file's path, so functions given different files of one folder,
 * spelled alike, share one lock.
 */
#include "storage/config_dir.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/durable_file.h"

namespace {

// An unset variable and an empty one look the same to callers.
std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string HomeDir()
{
    std::string home = Env("HOME");
    if (!home.empty())
        return home;
    // Backs the strings that pw points to, so it must live until pw_dir has been copied into the
    // returned string.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return {};
}

// $XDG_CONFIG_HOME/orvelview; a relative XDG_CONFIG_HOME is ignored, as the
// base-directory convention asks.
std::string UserConfigDir()
{
    std::string base = Env("XDG_CONFIG_HOME");
    if (base.empty() || base.front() != '/') {
        const std::string home = HomeDir();
        if (home.empty())
            return {};
        base = home + "/.config";
    }
    // "/cfg//" becomes "/cfg", so that the joined path has a single slash.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/orvelview";
}

bool IsFile(const std::string& path)
{
    // stat follows links, so a symbolic link to a regular file counts as the file.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CanCreateFileIn(const std::string& dir)
{
    if (dir.empty())
        return false;
    // A folder nobody may write (an installed program's, made read-only) is
    // not ours to write even where the super-user could.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        return false;
    // mkostemp replaces the X's in this string, so the unlink below names the file that was really
    // made. The unique name also keeps copies probing at once apart.
    std::string pattern = dir + "/.orvelview-probe-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(pattern.c_str());
    return true;
}

// mkdir -p, every folder made private to the user.
void CreateFolders(const std::string& path)
{
    // The search starts at 1 to skip the leading slash: "/a/b/c" makes "/a", "/a/b" and then, when
    // no slash is left, "/a/b/c".
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        // A folder that exists is passed over with its permissions unchanged; any other error ends
        // the walk, since the deeper folders would have no parent.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            return;
    }
}

} // namespace

std::string ResolveConfigDir(const std::string& exeDir)
{
    const std::string override = Env("ORVEL_CONFIG_DIR");
    if (!override.empty())
        return override;

    const std::string user = UserConfigDir();
    if (user.empty())
        return exeDir;
    // Comes before the probe of exeDir, so that files already in the user's folder stay in use.
    // Only these two files are looked for.
    if (IsFile(user + "/" + ORVEL_INI_FILE_NAME) || IsFile(user + "/" + ORVEL_FILEINFO_LIST_NAME))
        return user;
    if (CanCreateFileIn(exeDir))
        return exeDir;
    // A folder that cannot be made shows up as a save failure at close.
    CreateFolders(user);
    return user;
}

TFileLock LockConfigFolderOf(const std::string& path, std::chrono::milliseconds timeout)
{
    const auto slash = path.rfind('/');
    // A bare file name means the current folder. The slash is kept, so "/a/x.cfg" gives "/a/" and
    // the lock file lands beside the file.
    const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    return TFileLock::Acquire(folder + ORVEL_LOCK_FILE_NAME, timeout);
}

std::size_t RemoveStaleSaveFiles(const std::string& dir)
{
    std::size_t removed = 0;
    for (const char* name : {ORVEL_INI_FILE_NAME, ORVEL_FILEINFO_LIST_NAME,
                             ORVEL_BOOKMARKS_FILE_NAME, ORVEL_ENCODINGS_FILE_NAME})
        removed += RemoveStaleTemporaryFiles(dir + "/" + name);
    return removed;
}
