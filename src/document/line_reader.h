// Cuts a document into lines through one fixed block buffer, decodes each line
// from code page 932 and runs every byte through the document checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_stream.h"

// One table step of the reflected CRC-32 over byte b.
void Crc32Update(std::uint8_t b, std::uint32_t& crc);
// The same register after every byte of a block (identical to byte-wise updates).
void Crc32UpdateBlock(const std::uint8_t* p, std::size_t n, std::uint32_t& crc);
// Seeds crc with the bare file name of path (its last component, in code page 932).
void FileNameCrc(std::uint32_t& crc, std::string_view path);

class TLineReader {
public:
    static constexpr std::size_t kBlockSize = 4096;
    // Tests shrink the block to hit every boundary.
    explicit TLineReader(std::size_t blockSize = kBlockSize);

    void InitReadStream(TByteStream& F);
    // Consumes the next line; returns the file offset of its first byte, or -1
    // when no byte is left (s untouched, size 0). Control bytes other than the
    // line feed are dropped. Every consumed byte passes through crc, a whole
    // block at a time: pass the same register to every call; it holds the
    // checksum of all bytes once the end is reported.
    std::int32_t ReadLine(TByteStream& F, std::u16string& s, std::int32_t& size,
                          std::uint32_t& crc);
    // The same, giving the line's bytes undecoded, control bytes dropped;
    // they stay valid until the next call.
    std::int32_t ReadLineBytes(TByteStream& F, std::string_view& bytes, std::int32_t& size,
                               std::uint32_t& crc);

    // The lines' bytes are UTF-8 (invalid bytes become U+FFFD), not code
    // page 932.
    bool decodeUtf8 = false;

    std::vector<std::uint8_t> readbuffer;
    std::int32_t current_readpos = 0;
    std::int32_t current_basepos = 0;
    std::int32_t maxbuffersize = 0;

    // Every line left in F, each as ReadLine gives it.
    std::vector<std::u16string> ReadAllLines(TByteStream& F, std::uint32_t& crc);

private:
    void FillBuffer(TByteStream& F);
    std::string line_; // bytes of the line being built, reused between lines
};
