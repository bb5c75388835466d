#include "platform/durable_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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

// The file the caller means: a symbolic link is replaced by writing to the
// file it points to, so a settings file kept elsewhere stays linked.
std::string ResolveTarget(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return path;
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

// Some file systems cannot sync a folder; that is no reason to fail a save
// whose file is already in place.
bool SyncFolder(const std::string& folder, int& err)
{
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        err = errno;
        return false;
    }
    bool ok = true;
    if (::fsync(dfd) != 0 && errno != EINVAL && errno != EROFS) {
        err = errno;
        ok = false;
    }
    ::close(dfd);
    return ok;
}

} // namespace

bool WriteFileDurably(const std::string& path, std::string_view bytes, std::string* error)
{
    if (path.empty()) {
        SetError(error, "empty file name", EINVAL);
        return false;
    }
    const std::string target = ResolveTarget(path);
    const std::string folder = FolderOf(target);

    // The temporary name must stay a valid name even beside a very long one.
    std::string pattern = folder + "/." + BaseNameOf(target).substr(0, 200) + ".XXXXXX";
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
    // what a plainly created file would get.
    struct stat st {};
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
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
    if (::rename(tmp.c_str(), target.c_str()) != 0)
        return fail("cannot replace " + target, errno, false);

    int err = 0;
    if (!SyncFolder(folder, err)) {
        SetError(error, "cannot flush the folder " + folder, err);
        return false;
    }
    return true;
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
