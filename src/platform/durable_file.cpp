#include "platform/durable_file.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void SetError(std::string* error, const std::string& what, int err)
{
    if (error)
        *error = what + ": " + std::strerror(err);
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporary files are hidden and named after the file they will replace; the
// name must stay valid even beside a very long one.
std::string TemporaryPrefix(const std::string& path)
{
    std::string prefix = ".";
    prefix += BaseNameOf(path).substr(0, 200);
    prefix += '.';
    return prefix;
}

// The six characters mkstemp puts in place of XXXXXX.
bool IsTemporarySuffix(std::string_view s)
{
    if (s.size() != 6)
        return false;
    for (char c : s) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// A file the user or the super-user has marked read-only is not ours to replace:
// rename would do it silently, as it only needs the folder to be writable.
bool IsReadOnlyFile(const std::string& path, const struct stat& st)
{
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

bool WriteAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Makes the rename itself durable. Best effort: the new file is in place, so
// a folder that cannot be opened (one this user may write but not read) or
// synced is no reason to report the save as failed.
void SyncFolder(const std::string& folder)
{
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    ::fsync(dfd);
    ::close(dfd);
}

} // namespace

bool WriteFileDurably(const std::string& path, std::string_view bytes, std::string* error)
{
    if (path.empty()) {
        SetError(error, "empty file name", EINVAL);
        return false;
    }
    const std::string folder = FolderOf(path);

    struct stat st {};
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    const bool regular = exists && S_ISREG(st.st_mode);
    if (regular && IsReadOnlyFile(path, st)) {
        if (error)
            *error = path + " is read-only; it was left as it is";
        return false;
    }

    std::string pattern = folder + "/" + TemporaryPrefix(path) + "XXXXXX";
    std::vector<char> tmpName(pattern.begin(), pattern.end());
    tmpName.push_back('\0');
    const int fd = ::mkostemp(tmpName.data(), O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "cannot create a temporary file in " + folder, errno);
        return false;
    }
    const std::string tmp(tmpName.data());

    auto fail = [&](const std::string& what, int err, bool open) {
        if (open)
            ::close(fd);
        ::unlink(tmp.c_str());
        SetError(error, what, err);
        return false;
    };

    // mkstemp makes the file private; give it the old file's permissions, or
    // what a plainly created file would get (also in place of a link).
    mode_t mode;
    if (regular) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        return fail("cannot set the permissions of " + tmp, errno, true);

    if (!WriteAll(fd, bytes))
        return fail("cannot write " + tmp, errno, true);
    if (::fsync(fd) != 0)
        return fail("cannot flush " + tmp, errno, true);
    if (::close(fd) != 0)
        return fail("cannot close " + tmp, errno, false);
    // rename replaces a symbolic link itself, not the file it names.
    if (::rename(tmp.c_str(), path.c_str()) != 0)
        return fail("cannot replace " + path, errno, false);
    SyncFolder(folder);
    return true;
}

std::size_t RemoveStaleTemporaryFiles(const std::string& path, std::chrono::seconds minAge)
{
    const std::string folder = FolderOf(path);
    const std::string prefix = TemporaryPrefix(path);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    const std::time_t now = std::time(nullptr);
    std::size_t removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (!name.starts_with(prefix) || !IsTemporarySuffix(name.substr(prefix.size())))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            now - st.st_mtime <= static_cast<std::time_t>(minAge.count()))
            continue;
        if (::unlinkat(::dirfd(dir), e->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

TSmallFileStatus ReadSmallFile(const std::string& path, std::size_t maxSize, std::string& bytes,
                               std::string* error, const char* what)
{
    bytes.clear();
    // Non-blocking, so a pipe put where the file belongs cannot hang the
    // reader; it is refused below as not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return TSmallFileStatus::Missing;
        if (error)
            *error = "cannot open " + path + ": " + std::strerror(errno);
        return TSmallFileStatus::Failed;
    }
    struct stat st {};
    TSmallFileStatus status = TSmallFileStatus::Read;
    auto refuse = [&](std::string message) {
        if (error)
            *error = std::move(message);
        status = TSmallFileStatus::Failed;
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > maxSize) {
        refuse(path + " is not a readable " + what);
    } else {
        bytes.reserve(static_cast<std::size_t>(st.st_size));
        char buf[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                refuse("cannot read " + path + ": " + std::strerror(errno));
                break;
            }
            if (n == 0)
                break;
            bytes.append(buf, static_cast<std::size_t>(n));
            if (bytes.size() > maxSize) {
                refuse(path + " is not a readable " + what);
                break;
            }
        }
    }
    ::close(fd);
    if (status != TSmallFileStatus::Read)
        bytes.clear();
    return status;
}
