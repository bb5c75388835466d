/*
 * Finds and edits the class bits of characters by their Shift_JIS code. check_attr picks a table
 * by code range; the range from kKinsokuFirst to kKinsokuLast comes from the editable kinsoku
 * member, so changes there take effect at the next lookup. SetProhibitTable and GetProhibitString
 * translate between that range's bits and a plain string of characters.
 */
#include "document/char_classes.h"

#include <algorithm>

#include "data/class_tables.h"
#include "platform/cp932.h"

namespace {

constexpr std::uint16_t kKinsokuFirst = 0x8140;
constexpr std::uint16_t kKinsokuLast = 0x818F;

} // namespace

// Each table is indexed from the first code of its range, so 0x0041 reads entry 0x21. A code
// outside the four ranges has no class and gives 0.
std::uint8_t TCharClasses::check_attr(std::uint16_t cc) const
{
    if (cc >= 0x0020 && cc <= 0x00AF)
        return ASCII_ATTR_TBL[cc - 0x0020];
    if (cc >= kKinsokuFirst && cc <= kKinsokuLast)
        return kinsoku[cc - kKinsokuFirst];
    if (cc >= 0x8290 && cc <= 0x82FF)
        return HIRA_ATTR_TBL[cc - 0x8290];
    if (cc >= 0x8340 && cc <= 0x839F)
        return KATA_ATTR_TBL[cc - 0x8340];
    return 0;
}

std::uint16_t CharToSjisCode(const std::string& s)
{
    if (s.empty())
        return 0;
    auto b0 = static_cast<std::uint8_t>(s[0]);
    if (s.size() == 1)
        return b0;
    // The first byte is the high one: 0x81 0x41 gives 0x8141. Further bytes are ignored.
    return static_cast<std::uint16_t>(b0 * 256 + static_cast<std::uint8_t>(s[1]));
}

bool IsKanjiSjis(std::uint16_t code)
{
    return code == 0x8396 || (code >= 0x8157 && code <= 0x8159) ||
           (code >= 0x8740 && code <= 0x87FC) || (code >= 0x8890 && code <= 0xEEEC) ||
           (code >= 0xF040 && code <= 0xFCFC);
}

bool IsSpaceCharAboveLatin1(char16_t c)
{
    // Kana and kanji, the most of any text, are past the last separator.
    if (c > SPACE_SEPARATORS_ABOVE_FF.back())
        return false;
    // The table must stay in ascending order, both for this search and for the early return on its
    // last entry.
    return std::binary_search(SPACE_SEPARATORS_ABOVE_FF.begin(), SPACE_SEPARATORS_ABOVE_FF.end(),
                              c);
}

void SetProhibitTable(const std::u16string& s, bool linetop, TKinsokuTable& tbl)
{
    const std::uint8_t bit = linetop ? CLS_LINETOP : CLS_LINEEND;
    const std::string bytes = EncodeCp932(s);
    // Cleared throughout first, so a character left out of s loses the bit. The other bits of each
    // entry are kept.
    for (std::uint8_t& e : tbl)
        e &= static_cast<std::uint8_t>(~bit);
    for (std::size_t i = 0; i < bytes.size();) {
        auto lead = static_cast<std::uint8_t>(bytes[i]);
        // Double-byte characters advance by two and the rest by one, which keeps lead and trail
        // bytes paired. Single-byte characters have no entry and are skipped.
        if ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) {
            // A lead byte at the very end pairs with nothing; the code it would
            // form lies outside the table anyway.
            if (i + 1 < bytes.size()) {
                unsigned code = lead * 256u + static_cast<std::uint8_t>(bytes[i + 1]);
                if (code >= kKinsokuFirst && code <= kKinsokuLast)
                    tbl[code - kKinsokuFirst] |= bit;
            }
            i += 2;
        } else {
            i += 1;
        }
    }
}

std::u16string GetProhibitString(bool linetop, const TKinsokuTable& tbl)
{
    const std::uint8_t bit = linetop ? CLS_LINETOP : CLS_LINEEND;
    std::u16string result;
    // Going by code, the characters come back in table order and once each, however they were
    // typed.
    for (unsigned code = kKinsokuFirst; code <= kKinsokuLast; ++code) {
        if (tbl[code - kKinsokuFirst] & bit) {
            const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(code >> 8),
                                           static_cast<std::uint8_t>(code & 0xFF)};
            DecodeCp932Append(bytes, 2, result);
        }
    }
    return result;
}
