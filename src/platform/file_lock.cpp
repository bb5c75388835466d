#include "platform/file_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

void SetError(std::string* error, std::string message)
{
    if (error)
        *error = std::move(message);
}

int OpenLockFile(const std::string& path)
{
    // No link is followed and no pipe waited on: the lock file is only ever
    // a plain empty file of ours.
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
    // A lock file left by another user, in a folder this one can still save
    // in, locks as well when opened for reading.
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.c_str(), O_RDONLY | kFlags);
    return fd;
}

} // namespace

TFileLock TFileLock::Acquire(const std::string& path, std::chrono::milliseconds timeout,
                             std::string* error)
{
    const int fd = OpenLockFile(path);
    if (fd < 0) {
        SetError(error, "cannot open the lock file " + path + ": " + std::strerror(errno));
        return TFileLock();
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetError(error, path + " is not a lock file");
        return TFileLock();
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return TFileLock(fd);
        if (errno == EINTR)
            continue;
        const int err = errno;
        if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            SetError(error, err == EWOULDBLOCK ? "the lock " + path + " is held by another process"
                                               : "cannot lock " + path + ": " + std::strerror(err));
            return TFileLock();
        }
        // Saves hold the lock for milliseconds; poll briskly, then back off.
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

TFileLock& TFileLock::operator=(TFileLock&& other) noexcept
{
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void TFileLock::Release()
{
    if (fd_ >= 0) {
        // Closing the only descriptor of the open file drops the lock.
        ::close(fd_);
        fd_ = -1;
    }
}
