// Loading a long text on several threads: the text is cut at line feeds into
// chunks of whole lines, and each chunk is decoded and annotated on a worker
// of its own; the chunks' lines, offsets and checksums are joined in file
// order into what loading on one thread makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/char_classes.h"
#include "document/document_model.h"

// When and how a text is loaded in chunks.
struct TParallelLoad {
    // Texts shorter than this many bytes load on one thread.
    std::size_t threshold = 1u << 20;
    // Bytes a chunk holds at least (it runs on to the end of its last line);
    // 0: a few chunks per worker, each at least 256 KiB.
    std::size_t chunkBytes = 0;
    // Threads at most; 0: one per core.
    unsigned workers = 0;
};

// The bytes of a whole text, read a stretch at a time: from memory, or from
// a file as a worker needs them, so a file is never held whole in memory.
class TTextSource {
public:
    virtual ~TTextSource() = default;
    virtual std::size_t Size() const = 0;
    // The bytes [offset, offset + n), n within the text; they may be read
    // into scratch. Throws TReadError when they cannot be read.
    virtual std::span<const std::uint8_t> View(std::size_t offset, std::size_t n,
                                               std::vector<std::uint8_t>& scratch) const = 0;
};

class TMemoryTextSource final : public TTextSource {
public:
    explicit TMemoryTextSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Size() const override { return bytes_.size(); }
    std::span<const std::uint8_t> View(std::size_t offset, std::size_t n,
                                       std::vector<std::uint8_t>& scratch) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

// A file read with positioned reads, safe from several threads at once.
class TFileTextSource final : public TTextSource {
public:
    // Throws TReadError when the file cannot be opened.
    explicit TFileTextSource(const std::string& path);
    ~TFileTextSource() override;
    TFileTextSource(const TFileTextSource&) = delete;
    TFileTextSource& operator=(const TFileTextSource&) = delete;
    std::size_t Size() const override { return size_; }
    std::span<const std::uint8_t> View(std::size_t offset, std::size_t n,
                                       std::vector<std::uint8_t>& scratch) const override;

private:
    int fd_ = -1;
    std::size_t size_ = 0;
};

// A stretch of whole lines of a text: it starts at the text's start or
// after a line feed, and ends after a line feed or at the text's end.
struct TTextChunk {
    std::size_t offset = 0;
    std::size_t size = 0;
};

// The text cut into chunks of at least chunkBytes (1 if 0), each ending at
// the first line feed from there on; one empty chunk for an empty text.
std::vector<TTextChunk> SplitAtLineFeeds(const TTextSource& text, std::size_t chunkBytes);

// The workers a load uses: options.workers or one per core, at least 1.
unsigned WorkerCount(const TParallelLoad& options);
// The chunk size a load of textSize bytes uses.
std::size_t ChunkBytesFor(std::size_t textSize, const TParallelLoad& options);

// Runs work(i) for every i below n on up to workers threads, the caller's
// among them; indices are taken in increasing order. After the first
// exception no new index is taken, and it is rethrown here once every
// thread has stopped.
void RunChunks(std::size_t n, unsigned workers, const std::function<void(std::size_t)>& work);

// Read buffers handed from one chunk to the next, so that their pages are
// faulted in and zeroed once per load rather than once per chunk; it holds
// no more buffers than were in use at once.
class TScratchPool {
public:
    std::vector<std::uint8_t> Take();
    void Give(std::vector<std::uint8_t>&& buffer);

private:
    std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> free_;
};

// Decodes the lines of a chunk of text as TLineReader gives them and hands
// each to take, until take returns false; returns the CRC register over the
// chunk's bytes alone (started at 0xFFFFFFFF) when every line was taken. The
// chunk is read a window at a time into scratch.
std::uint32_t ReadChunkLines(const TTextSource& text, const TTextChunk& chunk,
                             std::vector<std::uint8_t>& scratch, bool utf8,
                             const std::function<bool(const std::u16string&)>& take);

// The same lines undecoded: each line's bytes, control bytes dropped, valid
// only during the call of take.
std::uint32_t ReadChunkLineBytes(const TTextSource& text, const TTextChunk& chunk,
                                 std::vector<std::uint8_t>& scratch,
                                 const std::function<bool(std::string_view)>& take);

// The register after reg and then a chunk of size bytes whose own register
// (started at 0xFFFFFFFF) is chunkReg.
std::uint32_t CombineCrc(std::uint32_t reg, std::uint32_t chunkReg, std::size_t size);

// The as-written loading of a whole text in chunks: the same lines,
// checksum (crc as RunLoadingLoop takes it) and FileAllChars as
// RunLoadingLoop on the same bytes.
std::int32_t LoadChunksAsWritten(const TTextSource& text, bool utf8, std::uint32_t& crc,
                                 const TCharClasses& classes, TDocumentLines& list,
                                 const TParallelLoad& options);
