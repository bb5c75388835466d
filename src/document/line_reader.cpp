#include "document/line_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <zlib.h>

#include "platform/cp932.h"
#include "platform/utf.h"

namespace {

struct Crc32Table {
    std::uint32_t t[256];
    constexpr Crc32Table() : t()
    {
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

void Crc32UpdateBlock(const std::uint8_t* p, std::size_t n, std::uint32_t& crc)
{
    // zlib keeps the register complemented between calls; the plain register
    // used here is its complement, so complement on the way in and out.
    while (n) {
        uInt chunk = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
        crc = ~static_cast<std::uint32_t>(::crc32(~crc & 0xFFFFFFFFul, p, chunk));
        p += chunk;
        n -= chunk;
    }
}

void FileNameCrc(std::uint32_t& crc, std::string_view path)
{
    crc = 0xFFFFFFFFu;
    std::filesystem::path p{std::string(path)};
    std::error_code ec;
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

TLineReader::TLineReader(std::size_t blockSize) : readbuffer(blockSize ? blockSize : 1) {}

void TLineReader::FillBuffer(TByteStream& F)
{
    current_basepos = static_cast<std::int32_t>(F.Position());
    maxbuffersize = static_cast<std::int32_t>(F.Read(readbuffer.data(), readbuffer.size()));
    current_readpos = 0;
}

void TLineReader::InitReadStream(TByteStream& F)
{
    FillBuffer(F);
}

std::int32_t TLineReader::ReadLine(TByteStream& F, std::u16string& s, std::int32_t& size,
                                   std::uint32_t& crc)
{
    const std::int32_t result = current_basepos + current_readpos;
    size = 0;
    line_.clear();
    for (;;) {
        if (current_readpos >= maxbuffersize) {
            FillBuffer(F);
            if (maxbuffersize == 0) {
                if (size == 0)
                    return -1;
                break;  // last line without a line feed
            }
        }
        // Consume up to and including the next line feed in this block; the
        // checksum runs over the whole stretch at once.
        const std::uint8_t* begin = readbuffer.data() + current_readpos;
        const std::uint8_t* end = readbuffer.data() + maxbuffersize;
        const auto* lf = static_cast<const std::uint8_t*>(std::memchr(begin, 0x0A, end - begin));
        const std::uint8_t* stop = lf ? lf + 1 : end;
        Crc32UpdateBlock(begin, stop - begin, crc);
        const std::uint8_t* textEnd = lf ? lf : end;
        for (const std::uint8_t* p = begin; p < textEnd;) {
            // Copy runs of kept bytes, dropping control bytes below 0x20.
            const std::uint8_t* q = p;
            while (q < textEnd && *q >= 0x20)
                ++q;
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
    s.clear();
    DecodeCp932Append(reinterpret_cast<const std::uint8_t*>(line_.data()), line_.size(), s);
    return result;
}
