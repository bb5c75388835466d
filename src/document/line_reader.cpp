/*
 * Cuts a byte stream into lines through one block buffer while keeping a CRC-32 register over the
 * bytes it consumes. ReadLine decodes what ReadLineBytes collects, and ReadLineBytes calls
 * FillBuffer whenever the block is used up, adding the old block to the checksum just before it is
 * overwritten. The register is plain, with no final complement, so the table, zlib and folding
 * routes can take turns on it. FileNameCrc overwrites the register, so it has to run before the
 * first line is read.
 */
#include "document/line_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/cp932.h"
#include "platform/simd_search.h"
#include "platform/utf.h"

namespace {

struct Crc32Table {
    std::uint32_t t[256];
    constexpr Crc32Table() : t()
    {
        // Entry i is the register after shifting the byte i out bit by bit. For i = 128, seven
        // shifts leave 1 and the eighth gives 0xEDB88320.
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
    }
};
constexpr Crc32Table kCrcTable;

} // namespace

void Crc32Update(std::uint8_t b, std::uint32_t& crc)
{
    crc = kCrcTable.t[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

namespace {

void Crc32UpdateZlib(const std::uint8_t* p, std::size_t n, std::uint32_t& crc)
{
    // zlib keeps the register complemented between calls; the plain register
    // used here is its complement, so complement on the way in and out.
    while (n) {
        // zlib takes its length as uInt, which can be narrower than size_t, so long input goes in
        // pieces of at most 2^30 bytes.
        uInt chunk = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
        crc = ~static_cast<std::uint32_t>(::crc32(~crc & 0xFFFFFFFFul, p, chunk));
        p += chunk;
        n -= chunk;
    }
}

#if defined(__x86_64__)
// Carry-less multiplication folds 64 bytes per step and reduces the 128-bit
// remainder with a Barrett step: the same register as byte-wise updates, several
// times faster than table-driven code on blocks of a few kilobytes.
#define ORVEL_CLMUL __attribute__((target("pclmul,sse4.1")))

ORVEL_CLMUL inline __m128i Load16(const std::uint8_t* q)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// x folded forward by the distance the constants k stand for, plus next.
ORVEL_CLMUL inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Keeps four 16-byte lanes, with the incoming register mixed into the first four bytes. Fewer than
// 64 bytes would be read past their end, and a tail under 16 bytes would be left out, so the
// caller passes only whole 16-byte units. With n = 160, 64 bytes are loaded, one wide step takes
// 64 more and two single steps take the last 32.
ORVEL_CLMUL std::uint32_t Crc32Fold(const std::uint8_t* p, std::size_t n, std::uint32_t crc)
{
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i poly = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    // n >= 64 and a multiple of 16.
    __m128i x1 = _mm_xor_si128(Load16(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load16(p + 16);
    __m128i x3 = Load16(p + 32);
    __m128i x4 = Load16(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x1 = Fold(x1, k1k2, Load16(p));
        x2 = Fold(x2, k1k2, Load16(p + 16));
        x3 = Fold(x3, k1k2, Load16(p + 32));
        x4 = Fold(x4, k1k2, Load16(p + 48));
    }
    // The lanes lie 16 bytes apart in the input, so they are merged in stream order with the
    // constants for 16 bytes, not those for 64.
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    for (; n >= 16; p += 16, n -= 16)
        x1 = Fold(x1, k3k4, Load16(p));
    // 128 -> 64 bits, then 64 -> 32 with a Barrett reduction.
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(k3k4, x1, 0x01), _mm_srli_si128(x1, 8));
    __m128i x2r = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), x2r);
    __m128i t = _mm_and_si128(x1, mask32);
    t = _mm_and_si128(_mm_clmulepi64_si128(t, poly, 0x10), mask32);
    t = _mm_clmulepi64_si128(t, poly, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

// Asked of the processor at run time, because the folding code uses instructions that not every
// x86-64 processor has.
const bool kHaveClmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#endif

} // namespace

void Crc32UpdateBlock(const std::uint8_t* p, std::size_t n, std::uint32_t& crc)
{
#if defined(__x86_64__)
    if (kHaveClmul && n >= 64) {
        // Rounds down to a multiple of 16: of 100 bytes, 96 are folded and the last 4 go through
        // the table loop below.
        const std::size_t bulk = n & ~std::size_t(15);
        crc = Crc32Fold(p, bulk, crc);
        p += bulk;
        n -= bulk;
    }
#endif
    if (n >= 64) {
        Crc32UpdateZlib(p, n, crc);
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        Crc32Update(p[i], crc);
}

void FileNameCrc(std::uint32_t& crc, std::string_view path)
{
    crc = 0xFFFFFFFFu;
    std::filesystem::path p{std::string(path)};
    std::error_code ec;
    // If the path cannot be made absolute, the name is taken from the path as given. Directories
    // never enter the checksum, so a moved file keeps its seed and a renamed one does not.
    std::filesystem::path abs = std::filesystem::absolute(p, ec);
    if (!ec)
        p = abs;
    std::string name = p.filename().string();
    std::string bytes = EncodeCp932(Utf8ToUtf16(name));
    for (char c : bytes) {
        if (c == 0)
            break;
        Crc32Update(static_cast<std::uint8_t>(c), crc);
    }
}

// A block size of 0 becomes 1, since an empty buffer would make every fill look like the end of
// the stream.
TLineReader::TLineReader(std::size_t blockSize) : readbuffer(blockSize ? blockSize : 1) {}

void TLineReader::FillBuffer(TByteStream& F)
{
    // The position must be taken before the read moves it, as line offsets are counted from the
    // block's first byte.
    current_basepos = static_cast<std::int32_t>(F.Position());
    maxbuffersize = static_cast<std::int32_t>(F.Read(readbuffer.data(), readbuffer.size()));
    current_readpos = 0;
}

void TLineReader::InitReadStream(TByteStream& F)
{
    // Call this before the first line when the stream does not start at 0: ReadLineBytes works out
    // its offset before it fills an empty buffer.
    FillBuffer(F);
}

std::int32_t TLineReader::ReadLine(TByteStream& F, std::u16string& s, std::int32_t& size,
                                   std::uint32_t& crc)
{
    std::string_view bytes;
    const std::int32_t result = ReadLineBytes(F, bytes, size, crc);
    if (result < 0)
        return result;
    // The code page 932 decoder appends, so the previous line has to go first.
    s.clear();
    if (decodeUtf8)
        s = Utf8ToUtf16(bytes);
    else
        DecodeCp932Append(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), s);
    return result;
}

std::int32_t TLineReader::ReadLineBytes(TByteStream& F, std::string_view& bytes, std::int32_t& size,
                                        std::uint32_t& crc)
{
    // This also holds when the block is used up: base 0 plus read position 4096 is where the next
    // block starts.
    const std::int32_t result = current_basepos + current_readpos;
    size = 0;
    line_.clear();
    for (;;) {
        if (current_readpos >= maxbuffersize) {
            // The consumed block enters the checksum in one stretch.
            Crc32UpdateBlock(readbuffer.data(), static_cast<std::size_t>(maxbuffersize), crc);
            FillBuffer(F);
            if (maxbuffersize == 0) {
                // size counts raw bytes, dropped ones included, so a last line of control bytes
                // alone is still returned, as empty text. After a final line feed nothing is left,
                // and no extra empty line appears.
                if (size == 0)
                    return -1;
                break; // last line without a line feed
            }
        }
        // Consume up to and including the next line feed in this block; the
        // checksum runs over the whole stretch at once.
        const std::uint8_t* begin = readbuffer.data() + current_readpos;
        const std::uint8_t* end = readbuffer.data() + maxbuffersize;
        const auto* lf = static_cast<const std::uint8_t*>(std::memchr(begin, 0x0A, end - begin));
        const std::uint8_t* stop = lf ? lf + 1 : end;
        const std::uint8_t* textEnd = lf ? lf : end;
        // Dropping bytes before decoding splits no character, because neither encoding has bytes
        // below 0x20 inside a multi-byte one. The bytes "a", CR, LF give the text "a" and size 3.
        for (const std::uint8_t* p = begin; p < textEnd;) {
            // Copy runs of kept bytes, dropping control bytes below 0x20.
            const std::uint8_t* q = FindControlByte(p, textEnd);
            line_.append(reinterpret_cast<const char*>(p), q - p);
            while (q < textEnd && *q < 0x20)
                ++q;
            p = q;
        }
        const auto consumed = static_cast<std::int32_t>(stop - begin);
        current_readpos += consumed;
        size += consumed;
        if (lf)
            break;
    }
    bytes = line_;
    return result;
}

// Empty lines are kept, since only -1 ends the loop. By then the last block has entered crc, so
// the checksum is complete on return.
std::vector<std::u16string> TLineReader::ReadAllLines(TByteStream& F, std::uint32_t& crc)
{
    std::vector<std::u16string> lines;
    std::u16string line;
    std::int32_t size = 0;
    while (ReadLine(F, line, size, crc) >= 0)
        lines.push_back(line);
    return lines;
}
