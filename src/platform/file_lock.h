// An exclusive advisory lock (flock) on a small lock file, held while the
// object lives: running copies of the reader take turns with it.
#pragma once

#include <chrono>
#include <string>

class TFileLock {
public:
    // Not held.
    TFileLock() = default;
    // Waits up to timeout for the lock on the file at path, creating the file
    // when it is missing. The result is not held (with a reason in *error)
    // when the file cannot be opened, is no regular file (a symbolic link
    // there is not followed), or another holder keeps the lock past timeout.
    static TFileLock Acquire(const std::string& path, std::chrono::milliseconds timeout,
                             std::string* error = nullptr);

    ~TFileLock() { Release(); }
    TFileLock(TFileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TFileLock& operator=(TFileLock&& other) noexcept;
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    explicit TFileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};
