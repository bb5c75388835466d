#include "data/class_tables.h"

namespace {

constexpr std::uint8_t T = CLS_LINETOP;
constexpr std::uint8_t E = CLS_LINEEND;
constexpr std::uint8_t A = CLS_ALPHA;
constexpr std::uint8_t V = CLS_VERTFORM;

} // namespace

namespace {

constexpr TKinsokuTable MakeDefaultKinsokuTable()
{
    TKinsokuTable t{};
    struct Entry {
        unsigned code;
        std::uint8_t cls;
    };
    // Every code of 0x8140-0x818F not listed here has no class bit.
    constexpr Entry entries[] = {
        {0x8141, T | V},     // 、
        {0x8142, T | V},     // 。
        {0x8143, T | V},     // ，
        {0x8144, T | V},     // ．
        {0x8145, T | A},     // ・
        {0x8146, T | V},     // ：
        {0x8147, T | V},     // ；
        {0x8148, T},         // ？
        {0x8149, T},         // ！
        {0x814A, T},         // ゛
        {0x814B, T},         // ゜
        {0x8152, T},         // ヽ
        {0x8153, T},         // ヾ
        {0x8154, T},         // ゝ
        {0x8155, T},         // ゞ
        {0x8158, T},         // 々
        {0x815B, T | V},     // ー
        {0x815C, V},         // ―
        {0x815D, T | A | V}, // ‐
        {0x8160, A | V},     // ～
        {0x8161, V},         // ∥
        {0x8162, V},         // ｜
        {0x8163, V},         // …
        {0x8164, V},         // ‥
        {0x8165, E | V},     // ‘
        {0x8166, T | A | V}, // ’
        {0x8167, E | V},     // “
        {0x8168, T | V},     // ”
        {0x8169, E | V},     // （
        {0x816A, T | V},     // ）
        {0x816B, E | V},     // 〔
        {0x816C, T | V},     // 〕
        {0x816D, E | V},     // ［
        {0x816E, T | V},     // ］
        {0x816F, E | V},     // ｛
        {0x8170, T | V},     // ｝
        {0x8171, E | V},     // 〈
        {0x8172, T | V},     // 〉
        {0x8173, E | V},     // 《
        {0x8174, T | V},     // 》
        {0x8175, E | V},     // 「
        {0x8176, T | V},     // 」
        {0x8177, E | V},     // 『
        {0x8178, T | V},     // 』
        {0x8179, E | V},     // 【
        {0x817A, T | V},     // 】
        {0x817C, A},         // －
        {0x818D, T},         // ″
    };
    for (const Entry& e : entries)
        t[e.code - 0x8140] = e.cls;
    return t;
}

} // namespace

// Row 1 of JIS X 0208: the ideographic space, punctuation, brackets, symbols.
const TKinsokuTable kDefaultKinsokuTable = MakeDefaultKinsokuTable();

const std::array<std::uint8_t, 0xB0 - 0x20> ASCII_ATTR_TBL = {
    //  sp !  "  #  $  %  &  '      (  )  *  +  ,  -          .  /
    0, T, T, 0, 0, 0, 0, T | A, E, T, 0, 0, T, T | A | V, T, 0,
    // 0-9, :  ;  <  =  >  ?
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, T, T, E, 0, T, T,
    // @ A-O
    0, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    // P-Z [ \ ] ^ _
    A, A, A, A, A, A, A, A, A, A, A, E, 0, T, 0, 0,
    // ` a-o
    0, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    // p-z { | } ~ DEL
    A, A, A, A, A, A, A, A, A, A, A, E, 0, T, 0, 0,
    // 0x80-0x8F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x90-0x9F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0 ｡ ｢ ｣ ､ ･      ｦ-ｯ
    0, T, E, T, T, T | A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

namespace {

template <std::size_t N>
constexpr std::array<std::uint8_t, N> MarkVertForms(unsigned base, std::initializer_list<unsigned> codes)
{
    std::array<std::uint8_t, N> t{};
    for (unsigned c : codes)
        t[c - base] = V;
    return t;
}

} // namespace

// Small hiragana: ぁ ぃ ぅ ぇ ぉ っ ゃ ゅ ょ ゎ.
const std::array<std::uint8_t, 0x100 - 0x90> HIRA_ATTR_TBL = MarkVertForms<0x100 - 0x90>(
    0x8290, {0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82C1, 0x82E1, 0x82E3, 0x82E5, 0x82EC});

// Small katakana: ァ ィ ゥ ェ ォ ッ ャ ュ ョ ヮ ヵ ヶ.
const std::array<std::uint8_t, 0xA0 - 0x40> KATA_ATTR_TBL =
    MarkVertForms<0xA0 - 0x40>(0x8340, {0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8362, 0x8383,
                                        0x8385, 0x8387, 0x838E, 0x8395, 0x8396});

const std::array<char16_t, 17> SPACE_SEPARATORS_ABOVE_FF = {
    0x1680,                                                                 // ogham space mark
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, // en quad .. punct.
    0x2009, 0x200A,                                                         // thin, hair
    0x2028, 0x2029,                                                         // line, paragraph sep.
    0x202F, 0x205F,                                                         // narrow nbsp, math
    0x3000,                                                                 // ideographic space
};
