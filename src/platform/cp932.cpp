#include "platform/cp932.h"

#include "data/cp932_tables.h"

#include <array>
#include <cstring>

namespace {

constexpr char16_t REPLACEMENT = 0xFFFD;
constexpr std::uint16_t NO_CODE = 0xFFFF; // never a code: 0xFF is no trail byte

// Unit -> code, built once from the decoding tables so both directions agree.
// Where several codes decode to a unit, the first in code order is a
// placeholder until the preferred list overrides it.
struct ReverseTable {
    std::array<std::uint16_t, 0x10000> code;

    ReverseTable()
    {
        code.fill(NO_CODE);
        for (unsigned b = 0; b < 256; ++b) {
            const char16_t u = CP932_SINGLE_BYTE[b];
            if (u != REPLACEMENT && code[u] == NO_CODE)
                code[u] = static_cast<std::uint16_t>(b);
        }
        for (unsigned lead = 0; lead < 256; ++lead) {
            const unsigned row = CP932_LEAD_ROW[lead];
            if (row == 0)
                continue;
            for (int cell = 0; cell < CP932_TRAIL_CELLS; ++cell) {
                const char16_t u = CP932_DOUBLE_BYTE[(row - 1) * CP932_TRAIL_CELLS + cell];
                if (u != CP932_UNMAPPED && code[u] == NO_CODE)
                    code[u] = static_cast<std::uint16_t>(lead << 8 | (CP932_TRAIL_FIRST + cell));
            }
        }
        for (const Cp932Preferred& p : CP932_PREFERRED)
            code[p.unit] = p.code;
        for (std::uint16_t& c : code) {
            if (c == NO_CODE)
                c = '?';
        }
    }
};

// Every lead and trail byte pair, flat: one lookup per double-byte character.
// 0 = the pair has no mapping (also for any first byte that is no lead byte).
struct PairTable {
    std::array<char16_t, 0x10000> unit{};

    PairTable()
    {
        for (unsigned lead = 0; lead < 256; ++lead) {
            const unsigned row = CP932_LEAD_ROW[lead];
            if (row == 0)
                continue;
            for (int cell = 0; cell < CP932_TRAIL_CELLS; ++cell)
                unit[lead << 8 | (CP932_TRAIL_FIRST + cell)] =
                    CP932_DOUBLE_BYTE[(row - 1) * CP932_TRAIL_CELLS + cell];
        }
    }
};

static_assert(CP932_UNMAPPED == 0, "the pair table marks unmapped pairs with 0");

} // namespace

// One pass over the bytes. A lead byte whose pair with the next byte has no
// mapping (the next byte is no trail byte, the code is unassigned, or the line
// ends) gives U+FFFD for the lead byte alone; the next byte is then decoded on
// its own, so an ASCII character, a katakana or a new lead byte after a broken
// pair survives. Every byte that yields no character yields one U+FFFD.
void DecodeCp932Append(const std::uint8_t* bytes, std::size_t n, std::u16string& out)
{
    static const PairTable pairs; // 128 KiB, in static storage
    const std::size_t start = out.size();
    out.resize(start + n); // at most one unit per byte
    char16_t* o = out.data() + start;
    const std::uint8_t* p = bytes;
    const std::uint8_t* const end = bytes + n;
    while (p < end) {
        const unsigned b = *p;
        if (b < 0x80) {
            // Plain ASCII runs take eight bytes at a time.
            while (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                if (word & 0x8080808080808080u)
                    break;
                for (int k = 0; k < 8; ++k)
                    o[k] = p[k];
                o += 8;
                p += 8;
            }
            if (p < end && *p < 0x80) {
                *o++ = static_cast<char16_t>(*p);
                ++p;
            }
            continue;
        }
        // Runs of double-byte characters dominate Japanese text.
        if (end - p >= 2) {
            const char16_t u = pairs.unit[b << 8 | p[1]];
            if (u != 0) {
                *o++ = u;
                p += 2;
                continue;
            }
        }
        // A single-byte character, or a lead byte without a mapped pair
        // (whose single-byte entry is U+FFFD).
        *o++ = CP932_SINGLE_BYTE[b];
        ++p;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

std::u16string DecodeCp932(std::string_view bytes)
{
    std::u16string out;
    DecodeCp932Append(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out);
    return out;
}

std::uint16_t UnicodeToCp932(char16_t unit)
{
    static const ReverseTable table; // 128 KiB, in static storage
    return table.code[unit];
}

std::string EncodeCp932(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t unit : text) {
        const std::uint16_t code = UnicodeToCp932(unit);
        if (code > 0xFF)
            out.push_back(static_cast<char>(code >> 8));
        out.push_back(static_cast<char>(code & 0xFF));
    }
    return out;
}
