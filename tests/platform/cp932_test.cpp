#include "platform/cp932.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// One iconv conversion of a short input, reset before every call so that no
// state carries over between codes.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The output, or nothing when iconv rejects or leaves part of the input.
    std::optional<std::string> Convert(const std::string& in, int* err = nullptr)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string src = in;
        char out[32];
        char* inp = src.data();
        std::size_t inleft = src.size();
        char* outp = out;
        std::size_t outleft = sizeof out;
        errno = 0;
        const std::size_t r = iconv(cd_, &inp, &inleft, &outp, &outleft);
        if (err)
            *err = r == static_cast<std::size_t>(-1) ? errno : 0;
        if (r == static_cast<std::size_t>(-1) || inleft != 0)
            return std::nullopt;
        return std::string(out, outp);
    }

private:
    iconv_t cd_;
};

std::u16string FromUtf16Le(const std::string& bytes)
{
    std::u16string s;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        s.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8));
    return s;
}

std::string Bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s.push_back(static_cast<char>(b));
    return s;
}

std::string Hex(const std::string& bytes)
{
    std::string s;
    char buf[4];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    return s;
}

constexpr char16_t FFFD = 0xFFFD;

} // namespace

// Every single byte and every lead/trail pair: where iconv maps the code we
// give the same unit; where it does not, each unmapped byte becomes U+FFFD and
// the byte after a failed lead byte is decoded on its own.
TEST(Cp932, DecodingAgreesWithIconvOnEveryCode)
{
    Iconv dec("UTF-16LE", "CP932");
    if (!dec.ok())
        GTEST_SKIP() << "iconv has no CP932 converter";

    const std::u16string windowsSingles[] = {u"\u0080", u"\uF8F0", u"\uF8F1", u"\uF8F2", u"\uF8F3"};
    std::vector<int> leads;
    for (int b = 0; b < 256; ++b) {
        const std::string in = Bytes({b});
        int err = 0;
        const auto ref = dec.Convert(in, &err);
        const std::u16string ours = DecodeCp932(in);
        SCOPED_TRACE(Hex(in));
        if (ref) {
            EXPECT_EQ(ours, FromUtf16Le(*ref));
        } else if (err == EINVAL) {
            leads.push_back(b); // incomplete input: a lead byte
            EXPECT_EQ(ours, std::u16string(1, FFFD));
        } else {
            ASSERT_TRUE(b == 0x80 || b == 0xA0 || b >= 0xFD);
            const int k = b == 0x80 ? 0 : b == 0xA0 ? 1 : b - 0xFD + 2;
            EXPECT_EQ(ours, windowsSingles[k]);
        }
    }
    ASSERT_EQ(leads.size(), 60u);

    int mapped = 0;
    for (int lead : leads) {
        for (int trail = 0; trail < 256; ++trail) {
            const std::string in = Bytes({lead, trail});
            const auto ref = dec.Convert(in);
            const std::u16string ours = DecodeCp932(in);
            SCOPED_TRACE(Hex(in));
            if (ref && ref->size() == 2) {
                ++mapped;
                EXPECT_EQ(ours, FromUtf16Le(*ref));
            } else {
                EXPECT_EQ(ours, FFFD + DecodeCp932(Bytes({trail})));
            }
        }
    }
    EXPECT_GT(mapped, 9000); // guards against a converter that maps almost nothing
}

// Every BMP unit: where iconv encodes it to a code that decodes back to the
// unit, we choose the same code; iconv's best-fit substitutes (a code of a
// different character) and units it cannot encode give '?', except the five
// units of the Windows single bytes.
TEST(Cp932, EncodingAgreesWithIconvExceptBestFit)
{
    Iconv enc("CP932", "UTF-16LE");
    if (!enc.ok())
        GTEST_SKIP() << "iconv has no CP932 converter";

    // The single bytes Windows maps and iconv does not.
    const auto windowsByte = [](char16_t unit) -> std::uint16_t {
        if (unit == 0x0080)
            return 0x80;
        if (unit == 0xF8F0)
            return 0xA0;
        if (unit >= 0xF8F1 && unit <= 0xF8F3)
            return static_cast<std::uint16_t>(0xFD + (unit - 0xF8F1));
        return 0;
    };
    int bestFit = 0;
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        const char16_t unit = static_cast<char16_t>(u);
        const auto ref = enc.Convert(Bytes({static_cast<int>(u & 0xFF), static_cast<int>(u >> 8)}));
        const std::uint16_t ours = UnicodeToCp932(unit);
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << u);
        if (ref && DecodeCp932(*ref) == std::u16string(1, unit)) {
            std::uint16_t code = 0;
            for (unsigned char b : *ref)
                code = static_cast<std::uint16_t>(code << 8 | b);
            EXPECT_EQ(ours, code);
        } else if (!ref && windowsByte(unit) != 0) {
            EXPECT_EQ(ours, windowsByte(unit));
        } else {
            bestFit += ref.has_value();
            EXPECT_EQ(ours, 0x3F);
        }
    }
    EXPECT_LT(bestFit, 20); // a handful, such as U+00A5 -> 0x5C
}

// Whatever has a code decodes back to itself through the bytes we write.
TEST(Cp932, EveryEncodableUnitRoundTrips)
{
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        const char16_t unit = static_cast<char16_t>(u);
        if (UnicodeToCp932(unit) == 0x3F && unit != u'?')
            continue;
        ASSERT_EQ(DecodeCp932(EncodeCp932(std::u16string(1, unit))), std::u16string(1, unit))
            << "U+" << std::hex << u;
    }
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u16string expected;
};

TEST(Cp932, MalformedBytesBecomeReplacementsWithoutSwallowingNeighbours)
{
    const DecodeCase cases[] = {
        {"empty", "", u""},
        {"ascii keeps backslash and tilde", "a\\~", u"a\\~"},
        {"lone lead at end", Bytes({'A', 0x82}), u"A\uFFFD"},
        {"lone lead alone", Bytes({0xE0}), u"\uFFFD"},
        {"pair then lone lead", Bytes({0x82, 0xA0, 0x82}), u"あ\uFFFD"},
        {"lead before space", Bytes({0x81, 0x20, 'x'}), u"\uFFFD x"},
        {"lead before newline", Bytes({0x81, 0x0A}), u"\uFFFD\n"},
        {"lead before 0x7F", Bytes({0x81, 0x7F}), u"\uFFFD\u007F"},
        {"lead before 0xFD", Bytes({0x81, 0xFD}), u"\uFFFD\uF8F1"},
        {"unassigned code keeps ASCII trail", Bytes({0x85, 0x40, 0x41}), u"\uFFFD@A"},
        {"unassigned code keeps katakana trail", Bytes({0x81, 0xAD}), u"\uFFFDｭ"},
        {"unassigned code keeps following pair", Bytes({0x85, 0x82, 0xA0}), u"\uFFFDあ"},
        {"unassigned lead row before pair", Bytes({0xEB, 0x81, 0x40}), u"\uFFFD\u3000"},
        {"two lone leads then pair", Bytes({0x85, 0x85, 0x82, 0xA0}), u"\uFFFD\uFFFDあ"},
        {"windows single bytes", Bytes({0x80, 0xA0, 0xFD, 0xFE, 0xFF}),
         u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"},
        {"halfwidth katakana", Bytes({0xB1, 0xDF}), u"ｱﾟ"},
        {"full-width forms of row 1", Bytes({0x81, 0x5F, 0x81, 0x60, 0x81, 0x61, 0x81, 0x7C}),
         u"\uFF3C\uFF5E\u2225\uFF0D"},
        {"NEC, IBM and user-defined rows", Bytes({0x87, 0x40, 0xFA, 0x40, 0xF0, 0x40}),
         u"\u2460\u2170\uE000"},
        {"embedded NUL", Bytes({'a', 0x00, 'b'}), std::u16string(u"a\0b", 3)},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(DecodeCp932(c.bytes), c.expected) << c.name;
}

// The ASCII fast path works in eight-byte blocks: a multi-byte character or a
// lone lead byte at any position relative to a block is still decoded right.
TEST(Cp932, DecodingIsIndependentOfPositionInLine)
{
    for (int pre = 0; pre <= 17; ++pre) {
        for (int post = 0; post <= 17; ++post) {
            const std::string ascii1(pre, 'a');
            const std::string ascii2(post, 'b');
            const std::string in = ascii1 + Bytes({0x8A, 0xBF}) + ascii2 + Bytes({0x82});
            const std::u16string expected =
                std::u16string(pre, u'a') + u"漢" + std::u16string(post, u'b') + FFFD;
            ASSERT_EQ(DecodeCp932(in), expected) << pre << " " << post;
        }
    }
}

TEST(Cp932, DecodeAppendKeepsExistingText)
{
    std::u16string out = u"前";
    const std::string in = Bytes({0x8C, 0xE3, 'x', 0x81});
    DecodeCp932Append(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), out);
    EXPECT_EQ(out, u"前後x\uFFFD");
    DecodeCp932Append(nullptr, 0, out);
    EXPECT_EQ(out, u"前後x\uFFFD");
}

struct EncodeCase {
    std::u16string text;
    std::string bytes;
};

TEST(Cp932, EncodingPicksTheConverterCodeAndNeverGuesses)
{
    const EncodeCase cases[] = {
        {u"", ""},
        {u"A?\\~", "A?\\~"},
        {u"あ漢", Bytes({0x82, 0xA0, 0x8A, 0xBF})},
        {u"ｱ", Bytes({0xB1})},
        // No best-fit substitutes for characters without a code of their own.
        {u"\u00A5\u2014\u203E\u00A2\u301C", "?????"},
        {u"\u2015\uFF5E\u2225\uFFE2", Bytes({0x81, 0x5C, 0x81, 0x60, 0x81, 0x61, 0x81, 0xCA})},
        // Units with several codes: row 2 before NEC row 13, NEC row 13 before
        // IBM rows, IBM rows before the NEC-selected IBM rows.
        {u"\u2235\u2160\u2170\u7E8A\uFF07",
         Bytes({0x81, 0xE6, 0x87, 0x54, 0xFA, 0x40, 0xFA, 0x5C, 0xFA, 0x56})},
        {u"\uE000\uE757", Bytes({0xF0, 0x40, 0xF9, 0xFC})},
        {u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3", Bytes({0x80, 0xA0, 0xFD, 0xFE, 0xFF})},
        {std::u16string{u'a', 0xD800, u'b', 0xDC00}, "a?b?"}, // lone surrogates
        {std::u16string(u"\0\uFFFD", 2), std::string("\0?", 2)},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(Hex(EncodeCp932(c.text)), Hex(c.bytes));
}
