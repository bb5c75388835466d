/*
 * Loads a text on several threads and puts the result together as if it had been read in one pass.
 * SplitAtLineFeeds cuts the source into chunks of whole lines, RunChunks deals them out to
 * threads, and each chunk is read through its own TChunkStream and line reader.
 * LoadChunksAsWritten then joins lines, positions and checksums in chunk order. The text source is
 * shared by all workers, while each read goes through a scratch buffer that only one worker holds,
 * lent by TScratchPool.
 */
#include "document/chunked_loading.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <zlib.h>

#include "document/document_loader.h"
#include "document/line_reader.h"
#include "platform/byte_stream.h"

// A slice of the bytes already in memory, with no copy, so the scratch buffer goes unused. The
// range asked for must lie within the text.
std::span<const std::uint8_t> TMemoryTextSource::View(std::size_t offset, std::size_t n,
                                                      std::vector<std::uint8_t>&) const
{
    return bytes_.subspan(offset, n);
}

TFileTextSource::TFileTextSource(const std::string& path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw TReadError("cannot open " + path + ": " + std::strerror(errno));
    struct stat st {};
    // Only a regular file has a size to rely on and can be read at arbitrary offsets. The
    // descriptor is closed by hand because a constructor that throws never gets its destructor
    // run.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw TReadError("cannot read " + path);
    }
    size_ = static_cast<std::size_t>(st.st_size);
}

TFileTextSource::~TFileTextSource()
{
    ::close(fd_);
}

// pread takes its own offset and leaves the descriptor's position alone, so workers can read at
// the same time, each with its own scratch. The span returned points into scratch and lasts only
// until that buffer is used again.
std::span<const std::uint8_t> TFileTextSource::View(std::size_t offset, std::size_t n,
                                                    std::vector<std::uint8_t>& scratch) const
{
    scratch.resize(n);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r =
            ::pread(fd_, scratch.data() + got, n - got, static_cast<off_t>(offset + got));
        // A signal interrupted the call before anything was read; it is simply tried again.
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            throw TReadError(std::string("cannot read the file: ") + std::strerror(errno));
        // The end came before the size noted at opening. Going on would pass off leftover bytes in
        // scratch as text.
        if (r == 0)
            throw TReadError("the file got shorter while it was read");
        got += static_cast<std::size_t>(r);
    }
    return {scratch.data(), n};
}

// The chunks cover the text in order, without gaps or overlaps. A line longer than chunkBytes
// stays whole and makes its chunk larger.
std::vector<TTextChunk> SplitAtLineFeeds(const TTextSource& text, std::size_t chunkBytes)
{
    // With 0 the search would begin before start and a chunk could come out empty, so the loop
    // might not advance.
    chunkBytes = std::max<std::size_t>(chunkBytes, 1);
    const std::size_t size = text.Size();
    std::vector<TTextChunk> chunks;
    std::vector<std::uint8_t> scratch;
    constexpr std::size_t kWindow = 64 * 1024;
    std::size_t start = 0;
    while (start < size) {
        // The chunk ends after the first line feed from its nominal end on.
        std::size_t end = size;
        // For 100 bytes in chunks of 40, the search starts at byte 39. A line feed at 52 ends the
        // chunk at 53; the next search starts at 92, and finding none there leaves the end at 100.
        for (std::size_t at = start + chunkBytes - 1; at < size; at += kWindow) {
            const std::span<const std::uint8_t> window =
                text.View(at, std::min(kWindow, size - at), scratch);
            if (const void* lf = std::memchr(window.data(), 0x0A, window.size())) {
                end =
                    at +
                    static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - window.data()) +
                    1;
                break;
            }
        }
        chunks.push_back({start, end - start});
        start = end;
    }
    // An empty text still yields one chunk, of size 0.
    if (chunks.empty())
        chunks.push_back({0, 0});
    return chunks;
}

unsigned WorkerCount(const TParallelLoad& options)
{
    // hardware_concurrency may return 0 when the count is unknown; one core is then assumed.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return options.workers ? std::min(options.workers, cores) : cores;
}

std::size_t ChunkBytesFor(std::size_t textSize, const TParallelLoad& options)
{
    if (options.chunkBytes)
        return options.chunkBytes;
    // Several chunks per worker even the load out when one chunk turns out
    // slower than the rest, and let each chunk's lines be dropped early.
    constexpr std::size_t kLeast = 256 * 1024;
    // A text of 32,000,000 bytes with 4 workers gives chunks of 2,000,001 bytes. One of 1,000,000
    // would give 62,501, so the minimum applies. The added 1 keeps the division's remainder from
    // making an extra chunk.
    return std::max(kLeast, textSize / (std::size_t{4} * WorkerCount(options)) + 1);
}

// Threads draw the next index from a shared counter, so a slow chunk holds up only its own thread.
// Which thread gets which index isn't fixed, so work must keep to data belonging to its index.
void RunChunks(std::size_t n, unsigned workers, const std::function<void(std::size_t)>& work)
{
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::exception_ptr first;
    const auto run = [&] {
        for (;;) {
            // Relaxed order is enough: the flag only saves needless work, while the exception
            // itself is guarded by the mutex.
            if (failed.load(std::memory_order_relaxed))
                return;
            const std::size_t i = next.fetch_add(1);
            if (i >= n)
                return;
            try {
                work(i);
            } catch (...) {
                // An exception leaving a helper thread would end the program, so it is kept for
                // the caller. Only the first is kept; other threads finish the chunk in hand and
                // then stop.
                std::lock_guard<std::mutex> lock(mutex);
                if (!first)
                    first = std::current_exception();
                failed = true;
                return;
            }
        }
    };
    // The calling thread counts as one, so 3 chunks and 8 workers make 2 helpers. With no chunks
    // there are no helpers and run returns at once.
    const std::size_t threads = std::min<std::size_t>(std::max(1u, workers), n);
    std::vector<std::thread> helpers;
    try {
        for (std::size_t t = 1; t < threads; ++t)
            helpers.emplace_back(run);
    } catch (const std::system_error&) {
        // No thread to be had: the threads there are do the work.
    }
    run();
    // Joined before anything is rethrown, since the helpers use this function's local variables.
    for (std::thread& t : helpers)
        t.join();
    if (first)
        std::rethrow_exception(first);
}

// An empty pool gives an empty vector, which grows on first use. The pool thus never holds more
// buffers than were in use at once.
std::vector<std::uint8_t> TScratchPool::Take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty())
        return {};
    std::vector<std::uint8_t> buffer = std::move(free_.back());
    free_.pop_back();
    return buffer;
}

void TScratchPool::Give(std::vector<std::uint8_t>&& buffer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(buffer));
}

namespace {

// A chunk of a text as a stream, read from the text a window at a time.
class TChunkStream final : public TByteStream {
public:
    // Keeps references only: text and scratch must outlive the stream, and nothing else may use
    // scratch meanwhile, as window_ may point into it.
    TChunkStream(const TTextSource& text, const TTextChunk& chunk,
                 std::vector<std::uint8_t>& scratch)
        : text_(text), chunk_(chunk), scratch_(scratch)
    {
    }
    // Counts the bytes handed out, not those fetched ahead, from the start of the chunk.
    std::int64_t Position() const override { return static_cast<std::int64_t>(delivered_); }
    std::int64_t SizeHint() const override { return static_cast<std::int64_t>(chunk_.size); }
    // Returns fewer than n bytes only at the end of the chunk, and 0 from then on.
    std::size_t Read(std::uint8_t* buf, std::size_t n) override
    {
        std::size_t done = 0;
        while (done < n) {
            // Also true at the very start, when the window is empty, so the first read fetches
            // like any other. A chunk of 100 KiB comes in windows of 64 and 36 KiB.
            if (at_ == window_.size()) {
                const std::size_t want = std::min(kWindow, chunk_.size - fetched_);
                if (want == 0)
                    break;
                window_ = text_.View(chunk_.offset + fetched_, want, scratch_);
                fetched_ += want;
                at_ = 0;
            }
            const std::size_t k = std::min(n - done, window_.size() - at_);
            std::memcpy(buf + done, window_.data() + at_, k);
            at_ += k;
            done += k;
            delivered_ += k;
        }
        return done;
    }

private:
    static constexpr std::size_t kWindow = 64 * 1024;
    const TTextSource& text_;
    TTextChunk chunk_;
    std::vector<std::uint8_t>& scratch_;
    std::span<const std::uint8_t> window_;
    std::size_t at_ = 0;
    std::size_t fetched_ = 0;
    std::size_t delivered_ = 0;
};

} // namespace

namespace {

// Hands every line of a chunk, as readLine gives it from a reader over the
// chunk, to take until take returns false; returns the CRC register over
// the chunk's bytes alone.
template <class Line, class ReadLine, class Take>
std::uint32_t EachChunkLine(const TTextSource& text, const TTextChunk& chunk,
                            std::vector<std::uint8_t>& scratch, bool utf8, ReadLine readLine,
                            const Take& take)
{
    TChunkStream stream(text, chunk, scratch);
    TLineReader reader;
    reader.decodeUtf8 = utf8;
    reader.InitReadStream(stream);
    // Each chunk starts a fresh register, so chunks can be read in any order and joined later by
    // CombineCrc.
    std::uint32_t crc = 0xFFFFFFFFu;
    Line line;
    std::int32_t size = 0;
    while (readLine(reader, stream, line, size, crc) >= 0)
        if (!take(line))
            break;
    return crc;
}

} // namespace

std::uint32_t ReadChunkLines(const TTextSource& text, const TTextChunk& chunk,
                             std::vector<std::uint8_t>& scratch, bool utf8,
                             const std::function<bool(const std::u16string&)>& take)
{
    return EachChunkLine<std::u16string>(
        text, chunk, scratch, utf8,
        [](TLineReader& r, TByteStream& s, std::u16string& line, std::int32_t& size,
           std::uint32_t& crc) { return r.ReadLine(s, line, size, crc); },
        take);
}

std::uint32_t ReadChunkLineBytes(const TTextSource& text, const TTextChunk& chunk,
                                 std::vector<std::uint8_t>& scratch,
                                 const std::function<bool(std::string_view)>& take)
{
    return EachChunkLine<std::string_view>(
        text, chunk, scratch, false,
        [](TLineReader& r, TByteStream& s, std::string_view& line, std::int32_t& size,
           std::uint32_t& crc) { return r.ReadLineBytes(s, line, size, crc); },
        take);
}

// reg covers the bytes before the chunk and size is the chunk's own length, so the calls must
// follow text order. An empty chunk leaves reg as it was.
std::uint32_t CombineCrc(std::uint32_t reg, std::uint32_t chunkReg, std::size_t size)
{
    // zlib's values are the complements of the plain registers used here.
    return ~static_cast<std::uint32_t>(
        ::crc32_combine(~reg & 0xFFFFFFFFul, ~chunkReg & 0xFFFFFFFFul, static_cast<z_off_t>(size)));
}

std::int32_t LoadChunksAsWritten(const TTextSource& text, bool utf8, std::uint32_t& crc,
                                 const TCharClasses& classes, TDocumentLines& list,
                                 const TParallelLoad& options)
{
    const std::vector<TTextChunk> chunks =
        SplitAtLineFeeds(text, ChunkBytesFor(text.Size(), options));
    struct TChunkResult {
        TDocumentLines lines; // Position from the chunk's start
        std::uint32_t crc = 0;
    };
    std::vector<TChunkResult> results(chunks.size());
    const auto shared = SharedUnitClasses(classes); // built once, before the workers
    TScratchPool buffers;
    RunChunks(chunks.size(), WorkerCount(options), [&](std::size_t i) {
        std::vector<std::uint8_t> scratch = buffers.Take();
        TChunkResult& r = results[i];
        // A guess of one line per 128 bytes, to save regrowing; a wrong guess costs only time or
        // room.
        r.lines.reserve(chunks[i].size / 128 + 16);
        TLineLoader loader(classes);
        // Counted from the chunk's start, because the size of the chunks before it isn't known
        // yet.
        std::int32_t pos = 0;
        r.crc = ReadChunkLines(text, chunks[i], scratch, utf8, [&](const std::u16string& line) {
            pos += loader.Append(line, pos, r.lines);
            return true;
        });
        r.lines.ReleaseSpareRoom();
        buffers.Give(std::move(scratch));
    });
    std::size_t total = list.size();
    for (const TChunkResult& r : results)
        total += r.lines.size();
    list.reserve(total);
    std::int32_t pos = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        TChunkResult& r = results[i];
        // Continues from the register the caller passed in.
        crc = CombineCrc(crc, r.crc, chunks[i].size);
        const std::size_t first = list.size();
        list.Adopt(std::move(r.lines));
        // Replaces the chunk's own positions with running ones. Lines of 10 and 20 in the first
        // chunk and 5 in the second get 0, 10 and 30, and 35 is returned. Lines in the list before
        // the call are left alone and not counted.
        for (std::size_t k = first; k < list.size(); ++k) {
            list[k].Position = pos;
            pos += list[k].linesize;
        }
    }
    return pos;
}
