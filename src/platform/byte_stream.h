// Byte streams the loader reads from: a file on disk, or bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A stream that could not deliver its bytes (an I/O error, a folder).
class TReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TByteStream {
public:
    virtual ~TByteStream() = default;
    // Offset of the next byte the stream will deliver.
    virtual std::int64_t Position() const = 0;
    // Reads up to n bytes; returns how many were delivered, 0 at the end.
    // Throws TReadError when the stream fails.
    virtual std::size_t Read(std::uint8_t* buf, std::size_t n) = 0;
    // The stream's length in bytes when known beforehand, else -1.
    virtual std::int64_t SizeHint() const { return -1; }
};

class TFileStream final : public TByteStream {
public:
    // Opens path for reading; nullptr (and a message in *error) on failure.
    static std::unique_ptr<TFileStream> Open(const std::string& path, std::string* error = nullptr);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Position() const override { return pos_; }
    std::size_t Read(std::uint8_t* buf, std::size_t n) override;
    std::int64_t SizeHint() const override { return size_; }

private:
    TFileStream(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    std::size_t ReadSome(std::uint8_t* buf, std::size_t n);

    static constexpr std::size_t kReadAhead = 256 * 1024;
    int fd_;
    std::int64_t size_;
    std::unique_ptr<std::uint8_t[]> ahead_; // read-ahead buffer, made on first use
    std::size_t have_ = 0;                  // bytes in ahead_
    std::size_t used_ = 0;                  // of them already delivered
    std::int64_t pos_ = 0;
};

class TMemoryStream final : public TByteStream {
public:
    TMemoryStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::int64_t Position() const override { return static_cast<std::int64_t>(pos_); }
    std::size_t Read(std::uint8_t* buf, std::size_t n) override;
    std::int64_t SizeHint() const override { return static_cast<std::int64_t>(size_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Up to n bytes of F, fewer only at its end; memory grows with what is read,
// not with n. Throws TReadError as F.Read does.
std::vector<std::uint8_t> ReadUpTo(TByteStream& F, std::size_t n);
