#include "document/external_chars.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <utility>

#include "data/sjis2004_table.h"
#include "document/annotation_numbers.h"
#include "document/notation_marks.h"
#include "platform/utf.h"

namespace {

constexpr char16_t kSui = u'水';
constexpr char16_t kJun = u'準';

// Plane-2 rows by lead byte 0xF0 + j: odd-row trail bytes 0x40-0x9E in the
// first list, even-row trail bytes 0x9F-0xFC in the second.
constexpr std::array<std::int32_t, 13> kPlane2OddRows = {1,  3,  5,  13, 15, 79, 81,
                                                         83, 85, 87, 89, 91, 93};
constexpr std::array<std::int32_t, 13> kPlane2EvenRows = {8,  4,  12, 14, 78, 80, 82,
                                                          84, 86, 88, 90, 92, 94};

// Any number of three or more significant digits is neither a valid plane,
// row nor cell; it is held at this value so long digit runs cannot overflow.
constexpr std::int32_t kNumberTooLarge = 100;

bool IsNonzeroDigit(char16_t c)
{
    return DigitValue(c) > 0;
}
bool IsSeparator(char16_t c)
{
    return c == u'-' || c == u'－';
}
bool IsClose(char16_t c)
{
    return c == kCloseBracket;
}

// First position at or after `from` whose unit satisfies Pred, or the line
// length. Successive queries must not go backwards; a query that lands before
// the previous answer gets that answer again without a scan, so the scans
// never overlap and a whole line costs linear time.
template <bool (*Pred)(char16_t)> class ForwardFinder {
public:
    explicit ForwardFinder(std::u16string_view text) : text_(text) {}

    std::size_t Find(std::size_t from)
    {
        assert(from >= last_from_);
        last_from_ = from;
        if (scanned_ && from <= found_)
            return found_;
        std::size_t k = from;
        while (k < text_.size() && !Pred(text_[k]))
            ++k;
        scanned_ = true;
        found_ = k;
        return k;
    }

private:
    std::u16string_view text_;
    std::size_t last_from_ = 0;
    std::size_t found_ = 0;
    bool scanned_ = false;
};

// Finds the first "水準" of the annotation body that starts at `from`. The body
// leaves out every ］ it passes, so 水 and 準 with only ］ between them count as
// adjacent. Returns the position of that 準, or the line length.
class SuiJunFinder {
public:
    explicit SuiJunFinder(std::u16string_view text) : text_(text) {}

    std::size_t Find(std::size_t from)
    {
        assert(from >= last_from_);
        last_from_ = from;
        // The last pair found is still the first one while its 水 lies in the body.
        if (scanned_ && from <= sui_)
            return jun_;
        const std::size_t n = text_.size();
        std::size_t sui = n; // position of the body's last unit if it is 水
        std::size_t k = from;
        for (; k < n; ++k) {
            const char16_t c = text_[k];
            if (c == kCloseBracket)
                continue;
            if (c == kJun && sui != n)
                break;
            sui = c == kSui ? k : n;
        }
        scanned_ = true;
        sui_ = k < n ? sui : n;
        jun_ = k;
        return k;
    }

private:
    std::u16string_view text_;
    std::size_t last_from_ = 0;
    std::size_t sui_ = 0;
    std::size_t jun_ = 0;
    bool scanned_ = false;
};

// Reads plane, row and cell from the units after "水準" up to the closing ］.
// Queries come in the order of the line, so every search runs on its own
// forward finder: one per separator, and per number one for its first nonzero
// digit and two for the digits after it.
class KutenParser {
public:
    explicit KutenParser(std::u16string_view text)
        : text_(text), sep_{ForwardFinder<IsSeparator>(text), ForwardFinder<IsSeparator>(text),
                            ForwardFinder<IsSeparator>(text)},
          nonzero_{ForwardFinder<IsNonzeroDigit>(text), ForwardFinder<IsNonzeroDigit>(text),
                   ForwardFinder<IsNonzeroDigit>(text)},
          digit_{{{ForwardFinder<IsDigit>(text), ForwardFinder<IsDigit>(text)},
                  {ForwardFinder<IsDigit>(text), ForwardFinder<IsDigit>(text)},
                  {ForwardFinder<IsDigit>(text), ForwardFinder<IsDigit>(text)}}}
    {
    }

    // Parses [begin, end), which holds no ］. Exactly two separators make three
    // numbers; a number without digits is 0 and other units are ignored.
    bool Parse(std::size_t begin, std::size_t end, std::array<std::int32_t, 3>& kuten)
    {
        const std::size_t s1 = sep_[0].Find(begin);
        if (s1 >= end)
            return false;
        const std::size_t s2 = sep_[1].Find(s1 + 1);
        if (s2 >= end)
            return false;
        if (sep_[2].Find(s2 + 1) < end)
            return false; // a third separator
        const std::array<std::size_t, 3> begins = {begin, s1 + 1, s2 + 1};
        const std::array<std::size_t, 3> ends = {s1, s2, end};
        for (int j = 0; j < 3; ++j)
            kuten[j] = Number(j, begins[j], ends[j]);
        return true;
    }

private:
    // Value of the digits in [begin, end); leading zeros do not count towards
    // the size limit.
    std::int32_t Number(int j, std::size_t begin, std::size_t end)
    {
        std::size_t k = nonzero_[j].Find(begin);
        if (k >= end)
            return 0;
        std::int32_t value = DigitValue(text_[k]);
        for (auto& finder : digit_[j]) {
            k = finder.Find(k + 1);
            if (k >= end)
                return value;
            value = value * 10 + DigitValue(text_[k]);
        }
        return kNumberTooLarge;
    }

    std::u16string_view text_;
    std::array<ForwardFinder<IsSeparator>, 3> sep_;
    std::array<ForwardFinder<IsNonzeroDigit>, 3> nonzero_;
    std::array<std::array<ForwardFinder<IsDigit>, 2>, 3> digit_;
};

} // namespace

// A body walk from each ※ would cost the rest of the line every time (a line of
// ※［＃ with no ］, or of ※［＃］ with no 水準, is quadratic). The walk only
// decides three things: where the first 水準 of the body ends, the first ］
// after it (every ］ before it is skipped), and the numbers between the two.
// Each is found by a forward search whose starting point never goes back as ※
// positions advance, so the searches share their scans.
void ExpandExternalChars(std::u16string_view text, std::u16string& out)
{
    const std::size_t n = text.size();
    if (text.find(kReferenceMark) == std::u16string_view::npos) {
        out.assign(text.begin(), text.end()); // text may view out itself
        return;
    }
    // Built aside, so that text may view out.
    std::u16string result;
    result.reserve(n);

    SuiJunFinder sui_jun(text);
    ForwardFinder<IsClose> close_finder(text);
    KutenParser parser(text);
    std::u16string replacement;

    std::size_t i = 0;
    while (i < n) {
        const char16_t c = text[i];
        if (c != kReferenceMark || i + 4 >= n ||
            text.substr(i, kExternalCharOpener.size()) != kExternalCharOpener) {
            result.push_back(c);
            ++i;
            continue;
        }
        const std::size_t jun = sui_jun.Find(i + 3);
        const std::size_t close = jun < n ? close_finder.Find(jun + 1) : n;
        if (close >= n) {
            result.push_back(c);
            ++i;
            continue;
        }
        std::array<std::int32_t, 3> kuten{};
        replacement.clear();
        if (parser.Parse(jun + 1, close, kuten))
            PlaneRowCellToText(kuten[0], kuten[1], kuten[2], replacement);
        if (replacement.empty()) {
            result.push_back(c);
            ++i;
        } else {
            result += replacement;
            i = close + 1;
        }
    }
    out = std::move(result);
}

std::uint16_t KutenToSjis2004(std::int32_t plane, std::int32_t row, std::int32_t cell)
{
    if (row < 1 || row > 94 || cell < 1 || cell > 94)
        return 0;
    std::int32_t lead = 0;
    bool odd_trail = false;
    if (plane == 1) {
        lead = (row + 1) / 2 + 0x80;
        if (lead >= 0xA0)
            lead += 0x40;
        odd_trail = row % 2 == 1;
    } else if (plane == 2) {
        lead = 0;
        for (std::size_t j = 0; j < kPlane2OddRows.size(); ++j) {
            if (kPlane2OddRows[j] == row) {
                lead = 0xF0 + static_cast<std::int32_t>(j);
                odd_trail = true;
            } else if (kPlane2EvenRows[j] == row) {
                lead = 0xF0 + static_cast<std::int32_t>(j);
                odd_trail = false;
            }
        }
        if (lead == 0)
            return 0;
    } else {
        return 0;
    }
    std::int32_t trail;
    if (odd_trail) {
        trail = cell + 0x3F;
        if (trail >= 0x7F)
            ++trail;
    } else {
        trail = cell + 0x9E;
    }
    return static_cast<std::uint16_t>(lead * 256 + trail);
}

bool PlaneRowCellToText(std::int32_t plane, std::int32_t row, std::int32_t cell,
                        std::u16string& out)
{
    out.clear();
    const std::uint16_t code = KutenToSjis2004(plane, row, cell);
    return code != 0 && Sjis2004ToUnicode(code, out);
}

bool Sjis2004ToUnicode(std::uint16_t code, std::u16string& s)
{
    s.clear();
    const unsigned lead = code >> 8;
    const unsigned trail = code & 0xFF;
    unsigned row;
    if (lead >= 0x81 && lead <= 0x9F) {
        row = lead - 0x81;
    } else if (lead >= 0xE0 && lead <= 0xFC) {
        row = lead - 0xC1;
    } else {
        return false;
    }
    unsigned cell;
    if (trail >= 0x40 && trail <= 0x7E) {
        cell = trail - 0x40;
    } else if (trail >= 0x80 && trail <= 0xFC) {
        cell = trail - 0x41;
    } else {
        return false;
    }
    const std::size_t index = std::size_t{row} * 188 + cell;
    if (index >= SJIS2004_TABLE.size())
        return false;
    const std::uint32_t v = SJIS2004_TABLE[index];
    if (v == SJIS2004_NO_CHAR)
        return false;
    if (v <= 0xFFFFF) {
        AppendCodePoint(v, s);
    } else {
        // Two characters packed in one entry: a base and its combining mark.
        s.push_back(static_cast<char16_t>(v >> 16));
        s.push_back(static_cast<char16_t>(v & 0xFFFF));
    }
    return true;
}
