// Zip files made byte by byte in memory for tests, so that every field an
// archive can get wrong (names in either encoding, the flag bits, declared
// sizes) can be set by hand. Qt-free.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TZipEntry {
    TZipEntry(std::string name, std::string data, bool deflate = true, bool utf8Name = false,
              bool encrypted = false, std::optional<std::uint32_t> declaredSize = std::nullopt)
        : name(std::move(name)), data(std::move(data)), deflate(deflate), utf8Name(utf8Name),
          encrypted(encrypted), declaredSize(declaredSize)
    {
    }
    std::string name;                          // stored as given (UTF-8 or CP932 bytes)
    std::string data;                          // the unpacked bytes
    bool deflate;                              // else stored
    bool utf8Name;                             // general-purpose flag bit 11
    bool encrypted;                            // flag bit 0, the data left as it is
    std::optional<std::uint32_t> declaredSize; // the unpacked size claimed, when it lies
};

inline std::string RawDeflate(std::string_view data)
{
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (r != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(z.total_out);
    return out;
}

inline std::string MakeZip(const std::vector<TZipEntry>& entries)
{
    std::string zip;
    std::string central;
    const auto put16 = [](std::string& s, std::uint32_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    const auto put32 = [&](std::string& s, std::uint32_t v) {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    };
    for (const TZipEntry& e : entries) {
        const std::string packed = e.deflate ? RawDeflate(e.data) : e.data;
        const auto crc = static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        const std::uint32_t flags = (e.utf8Name ? 0x0800 : 0) | (e.encrypted ? 0x0001 : 0);
        const std::uint32_t method = e.deflate ? 8 : 0;
        const std::uint32_t size =
            e.declaredSize.value_or(static_cast<std::uint32_t>(e.data.size()));
        const auto offset = static_cast<std::uint32_t>(zip.size());
        const auto header = [&](std::string& s, bool local) {
            put32(s, local ? 0x04034b50 : 0x02014b50);
            if (!local)
                put16(s, 20); // made by
            put16(s, 20);     // needed
            put16(s, flags);
            put16(s, method);
            put16(s, 0);    // time
            put16(s, 0x21); // date
            put32(s, crc);
            put32(s, static_cast<std::uint32_t>(packed.size()));
            put32(s, size);
            put16(s, static_cast<std::uint32_t>(e.name.size()));
            put16(s, 0); // extra
            if (!local) {
                put16(s, 0); // comment
                put16(s, 0); // disk
                put16(s, 0); // internal attributes
                put32(s, 0); // external attributes
                put32(s, offset);
            }
            s += e.name;
        };
        header(zip, true);
        zip += packed;
        header(central, false);
    }
    const auto centralAt = static_cast<std::uint32_t>(zip.size());
    zip += central;
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, static_cast<std::uint32_t>(entries.size()));
    put16(zip, static_cast<std::uint32_t>(entries.size()));
    put32(zip, static_cast<std::uint32_t>(central.size()));
    put32(zip, centralAt);
    put16(zip, 0);
    return zip;
}
