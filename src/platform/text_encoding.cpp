/*
 * Guesses a text's encoding from its opening bytes and turns UTF-8 or UTF-16 text into a UTF-8
 * string. The guess is a strict UTF-8 check: a single invalid sequence makes it fall back to code
 * page 932. ResolveEncoding settles Auto and the UTF-16 byte order, and its result can go to
 * TextAsUtf8 unless it is Cp932, which has no conversion here. LooksLikeText reuses the guess,
 * then scans for code page 932 itself, because that answer is only the guess's default. Nothing is
 * kept between calls.
 */
#include "platform/text_encoding.h"

#include <algorithm>

#include "platform/utf.h"

namespace {

bool StartsWith(std::span<const std::uint8_t> b, std::initializer_list<std::uint8_t> mark)
{
    if (b.size() < mark.size())
        return false;
    std::size_t i = 0;
    for (const std::uint8_t m : mark)
        if (b[i++] != m)
            return false;
    return true;
}

// Length of the UTF-8 sequence a lead byte starts, 0 for a byte no sequence
// starts with.
std::size_t SequenceLength(std::uint8_t lead)
{
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only start overlong forms, F5 and above would pass U+10FFFF, and 80 to BF
    // are continuation bytes, so these all reach the 0 below.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

} // namespace

TTextEncoding SniffEncoding(std::span<const std::uint8_t> head, bool complete)
{
    if (StartsWith(head, {0xEF, 0xBB, 0xBF}))
        return TTextEncoding::Utf8;
    if (StartsWith(head, {0xFF, 0xFE}))
        return TTextEncoding::Utf16LE;
    if (StartsWith(head, {0xFE, 0xFF}))
        return TTextEncoding::Utf16BE;
    bool multiByte = false;
    for (std::size_t i = 0; i < head.size();) {
        const std::size_t n = SequenceLength(head[i]);
        if (n == 0)
            return TTextEncoding::Cp932;
        if (n == 1) {
            ++i;
            continue;
        }
        if (i + n > head.size()) {
            // Cut off by the end of the head: valid so far is enough.
            if (complete)
                return TTextEncoding::Cp932;
            for (std::size_t k = i + 1; k < head.size(); ++k)
                if ((head[k] & 0xC0) != 0x80)
                    return TTextEncoding::Cp932;
            // multiByte stays as it was, so a cut sequence alone, such as an incomplete head of
            // just E3 81, does not make the text UTF-8.
            break;
        }
        for (std::size_t k = 1; k < n; ++k)
            if ((head[i + k] & 0xC0) != 0x80)
                return TTextEncoding::Cp932;
        // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
        const std::uint8_t lead = head[i], next = head[i + 1];
        // n is at least 2 and the sequence fits in head, so next exists. ED A0 80, for example,
        // would decode to the surrogate U+D800.
        if ((lead == 0xE0 && next < 0xA0) || (lead == 0xED && next >= 0xA0) ||
            (lead == 0xF0 && next < 0x90) || (lead == 0xF4 && next >= 0x90))
            return TTextEncoding::Cp932;
        multiByte = true;
        i += n;
    }
    return multiByte ? TTextEncoding::Utf8 : TTextEncoding::Cp932;
}

bool LooksLikeText(std::span<const std::uint8_t> head, bool complete)
{
    // Tested before the NUL search, since UTF-16 stores each ASCII letter with a zero byte.
    if (StartsWith(head, {0xFF, 0xFE}) || StartsWith(head, {0xFE, 0xFF}))
        return true;
    if (std::find(head.begin(), head.end(), std::uint8_t{0}) != head.end())
        return false;
    if (SniffEncoding(head, complete) == TTextEncoding::Utf8)
        return true;
    // Code page 932: a lead byte and its trail, single bytes up to 0x80 and
    // the half-width kana; anything else cannot be read.
    std::size_t bad = 0;
    for (std::size_t i = 0; i < head.size(); ++i) {
        const std::uint8_t b = head[i];
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (lead) {
            if (i + 1 == head.size())
                break; // cut off by the end of the head
            const std::uint8_t t = head[i + 1];
            // An unfit trail is not skipped: in 81 20 the 81 counts as bad and the 20 is judged on
            // its own next.
            if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC))
                ++i;
            else
                ++bad;
        } else if (b >= 0xFD || b == 0xA0) {
            ++bad;
        }
    }
    // 250 bytes tolerate 2 bad ones, fewer than 100 tolerate none, and an empty head passes.
    return bad * 100 <= head.size();
}

TTextEncoding ResolveEncoding(TTextEncoding choice, std::span<const std::uint8_t> head,
                              bool complete)
{
    if (choice == TTextEncoding::Auto)
        return SniffEncoding(head, complete);
    if (choice == TTextEncoding::Utf16LE || choice == TTextEncoding::Utf16BE) {
        if (StartsWith(head, {0xFE, 0xFF}))
            return TTextEncoding::Utf16BE;
        if (StartsWith(head, {0xFF, 0xFE}))
            return TTextEncoding::Utf16LE;
    }
    return choice;
}

std::string TextAsUtf8(std::span<const std::uint8_t> bytes, TTextEncoding encoding)
{
    std::string out;
    if (encoding == TTextEncoding::Utf8) {
        if (StartsWith(bytes, {0xEF, 0xBB, 0xBF}))
            bytes = bytes.subspan(3);
        out.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return out;
    }
    const bool little = encoding == TTextEncoding::Utf16LE;
    // Anything but Utf16LE is read as big-endian. A mark of the other order is not removed and
    // would come out as U+FFFE, so the order must be resolved beforehand.
    if ((little && StartsWith(bytes, {0xFF, 0xFE})) || (!little && StartsWith(bytes, {0xFE, 0xFF})))
        bytes = bytes.subspan(2);
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    // Little-endian 42 30 and big-endian 30 42 both give 0x3042. Testing i + 1 keeps the reads
    // inside bytes of odd or zero length.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(little ? static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8))
                               : static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]));
    if (bytes.size() % 2)
        units.push_back(u'\uFFFD'); // an odd byte at the end
    return Utf16ToUtf8(units);
}

const char* EncodingName(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf8:
        return "UTF-8";
    case TTextEncoding::Utf16LE:
        return "UTF-16LE";
    case TTextEncoding::Utf16BE:
        return "UTF-16BE";
    case TTextEncoding::Auto:
    case TTextEncoding::Cp932:
        break;
    }
    return "Shift_JIS";
}
