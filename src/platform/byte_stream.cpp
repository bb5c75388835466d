/*
 * Delivers bytes in order from a file descriptor or from memory the stream does not own. File
 * reads pass through a read-ahead buffer or go straight to the caller, and both ways advance the
 * same position. Read may return fewer bytes than asked for, so ReadUpTo repeats it until it has n
 * or gets 0.
 */
#include "platform/byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<TFileStream> TFileStream::Open(const std::string& path, std::string* error)
{
    // Opened without blocking so a named pipe cannot hang the reader; only
    // regular files are documents (a folder, a pipe or a device is refused).
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (error)
            *error = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        if (error)
            *error = err == EISDIR ? std::strerror(err) : "not a regular file";
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The stream owns fd from here on and closes it in its destructor.
    return std::unique_ptr<TFileStream>(new TFileStream(fd, st.st_size));
}

TFileStream::~TFileStream()
{
    ::close(fd_);
}

std::size_t TFileStream::Read(std::uint8_t* buf, std::size_t n)
{
    // Small reads are served from a larger buffer: one system call per
    // 256 KiB instead of one per block the reader asks for.
    if (have_ == used_ && n < kReadAhead) {
        if (!ahead_)
            ahead_ = std::make_unique<std::uint8_t[]>(kReadAhead);
        have_ = ReadSome(ahead_.get(), kReadAhead);
        used_ = 0;
    }
    // Buffered bytes go out first even for a large n, or the order would break: with 100 left, a
    // request for 300000 returns 100, and the next such request reads directly.
    if (have_ > used_) {
        const std::size_t take = std::min(n, have_ - used_);
        std::memcpy(buf, ahead_.get() + used_, take);
        used_ += take;
        pos_ += static_cast<std::int64_t>(take);
        return take;
    }
    // Reached with the buffer empty: either n is at least kReadAhead, or the refill just got
    // nothing.
    const std::size_t got = ReadSome(buf, n);
    pos_ += static_cast<std::int64_t>(got);
    return got;
}

std::size_t TFileStream::ReadSome(std::uint8_t* buf, std::size_t n)
{
    for (;;) {
        const ssize_t got = ::read(fd_, buf, n);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw TReadError(std::strerror(errno));
    }
}

std::size_t TMemoryStream::Read(std::uint8_t* buf, std::size_t n)
{
    std::size_t left = size_ - pos_;
    if (n > left)
        n = left;
    // memcpy must not be given a null data_, even for 0 bytes.
    if (n)
        std::memcpy(buf, data_ + pos_, n);
    pos_ += n;
    return n;
}

std::vector<std::uint8_t> ReadUpTo(TByteStream& F, std::size_t n)
{
    std::vector<std::uint8_t> bytes;
    if (const std::int64_t hint = F.SizeHint(); hint > 0)
        bytes.reserve(std::min(n, static_cast<std::size_t>(hint)));
    constexpr std::size_t kChunk = 1 << 20;
    while (bytes.size() < n) {
        const std::size_t have = bytes.size();
        const std::size_t want = std::min(kChunk, n - have);
        // Grown for the largest possible read, then cut back to what came, so no zero filler stays
        // at the end.
        bytes.resize(have + want);
        const std::size_t got = F.Read(bytes.data() + have, want);
        bytes.resize(have + got);
        if (got == 0)
            break;
    }
    return bytes;
}
