#include "layout/layout_engine.h"

#include <algorithm>
#include <climits>

#include "document/char_classes.h"
#include "platform/utf.h"

namespace {

std::uint16_t U16(int v)
{
    return static_cast<std::uint16_t>(v);
}

bool IsWarichu(TUnitStyle s)
{
    return unit_style::Inset(s) == unit_style::kWarichu;
}

// White space that may hang at a break or be squeezed there; white space in
// a 縦中横 run or a 割り注 note belongs to the piece it is set in.
bool IsSpaceCell(const TCell& c)
{
    return IsSpaceChar(static_cast<char16_t>(c.code)) && !(c.attr & ATTR_COMBINED) &&
           !IsWarichu(c.style);
}

// A letter of turned text: justification widens the spaces between turned
// words and the Japanese text around them, never the gaps between letters.
bool IsLetterspaced(const TCell& c)
{
    return (c.attr & ATTR_TURNED) && !(c.attr & ATTR_RUBY_BASE) && !IsSpaceCell(c);
}

// A neighbour ruby may lie beside by up to one ruby character: kana, the
// prolonged sound mark, punctuation and brackets, leaders, the ideographic
// space. Never a kanji (it would read as that kanji's ruby) or Latin.
bool TakesRubyOverhang(char16_t c)
{
    return (c >= 0x3000 && c <= 0x3003) || (c >= 0x3008 && c <= 0x3011) ||
           (c >= 0x3014 && c <= 0x301F) || (c >= 0x3041 && c <= 0x30FF) || c == 0x2026 ||
           c == 0x2025 || c == 0x2015 || c == 0x2014 || c == 0xFF08 || c == 0xFF09 || c == 0xFF0C ||
           c == 0xFF0E || c == 0xFF01 || c == 0xFF1F;
}

// Punctuation as typeset lines treat it: a half-width glyph with half an em
// of space after it (closing brackets, 、，; full stops 。．, whose space is
// never taken mid-line), before it (opening brackets), or around it (middle
// dots). Only the space after a glyph is ever taken here: the glyph is drawn
// at its cell's start.
enum class TPunct : std::uint8_t { None, Closing, Stop, Opening, Middle };

TPunct PunctOfCode(char16_t c)
{
    switch (c) {
    case 0x3001: // 、
    case 0xFF0C: // ，
    case 0x300D: // 」
    case 0x300F: // 』
    case 0xFF09: // ）
    case 0x3015: // 〕
    case 0xFF3D: // ］
    case 0xFF5D: // ｝
    case 0x3009: // 〉
    case 0x300B: // 》
    case 0x3011: // 】
    case 0x3019: // 〙
    case 0x3017: // 〗
    case 0x301F: // 〟
        return TPunct::Closing;
    case 0x3002: // 。
    case 0xFF0E: // ．
        return TPunct::Stop;
    case 0x300C: // 「
    case 0x300E: // 『
    case 0xFF08: // （
    case 0x3014: // 〔
    case 0xFF3B: // ［
    case 0xFF5B: // ｛
    case 0x3008: // 〈
    case 0x300A: // 《
    case 0x3010: // 【
    case 0x3018: // 〘
    case 0x3016: // 〖
    case 0x301D: // 〝
        return TPunct::Opening;
    case 0x30FB: // ・
    case 0xFF1A: // ：
    case 0xFF1B: // ；
        return TPunct::Middle;
    default:
        return TPunct::None;
    }
}

// Kana and kanji are rejected at once.
inline TPunct PunctOf(char16_t c)
{
    if (c < 0x3001 || (c >= 0x3020 && c < 0xFF08 && c != 0x30FB) || c > 0xFF5D)
        return TPunct::None;
    return PunctOfCode(c);
}

// A cell whose space after its glyph the line may take: plain punctuation,
// not ruby, a base, a piece or turned text. Its offset (without ATTR_OFS)
// keeps what was taken.
bool IsTrimmable(const TCell& c)
{
    return !(c.attr & (ATTR_RUBY | ATTR_RUBY_BASE | ATTR_FILLER | ATTR_PAIR_TAIL | ATTR_COMBINED |
                       ATTR_TURNED | ATTR_OFS | ATTR_SUBLINE)) &&
           c.offset == 0 && c.advance > 1 && unit_style::Inset(c.style) == unit_style::kInsetNone;
}

// Leaders and dashes a typesetter never splits between two of a kind.
bool IsInseparable(std::uint16_t code)
{
    return code == 0x2026 || code == 0x2025 || code == 0x2015 || code == 0x2014 || code == 0x3033 ||
           code == 0x3034 || code == 0x3035;
}

// The fewest leaders or dashes that fill space rather than say something:
// such a run may be set shorter.
constexpr std::size_t kFillerRun = 8;

// In a typeset line, whether justification may widen the space after cell k
// (of cells ..last): never after an opening bracket, before a closing
// bracket, 、 or 。, between two of the same leader or dash, or inside a word.
bool TakesStretch(const TCell* cells, int k, int last)
{
    const TCell& c = cells[k];
    if (PunctOf(static_cast<char16_t>(c.code)) == TPunct::Opening)
        return false;
    if (k >= last || (cells[k + 1].attr & ATTR_RUBY))
        return true;
    const TCell& next = cells[k + 1];
    const TPunct p = PunctOf(static_cast<char16_t>(next.code));
    return p != TPunct::Closing && p != TPunct::Stop &&
           !(next.code == c.code && IsInseparable(c.code)) && !(c.attr & next.attr & ATTR_ALPHA);
}

// A unit that may stand beside an automatic 縦中横 run: neither ASCII nor
// other Latin (Latin-1, Latin Extended-A and -B, Latin Extended Additional).
bool StandsApartFromDigits(char16_t c)
{
    return c >= 0x0250 && !(c >= 0x1E00 && c <= 0x1EFF);
}

// Half-width Latin text the turned-Latin option turns: ASCII letters, digits,
// punctuation and space, and the Latin letters and signs beyond ASCII
// (Schrödinger, Einführung, « »), with combining marks; not × and ÷, which
// Japanese text sets as full-width signs.
bool IsTurnedLatin(char16_t c)
{
    if (c < 0x20 || c == 0x7F)
        return false;
    if (c < 0x7F)
        return true;
    // Latin-1 signs and spaces (« », ¡, no-break space) turn with the words.
    return (c >= 0xA0 && c <= 0xBF) || IsLatinLetterBeyondAscii(c);
}

// A unit the automatic Latin orientation reads as part of a run of Latin
// text: turned Latin, and the quotation marks that turn with the words they
// stand around. Nothing from kFirstBeyondLatin on is.
constexpr char16_t kFirstBeyondLatin = 0x2020;
bool JoinsLatinRun(char16_t c)
{
    return IsTurnedLatin(c) || (c >= 0x2018 && c <= 0x201F);
}

// A line whose display lines need a frame: an indent, a limit, a box, text
// set flush to the end or centred.
bool IsFramed(const TLineBlock& block)
{
    return block.indentFirst || block.indentRest || block.lineLimit || block.boxed ||
           block.centred || block.endAlign != TLineBlock::kNoEndAlign;
}

// The styles of n units onto their n cells, with extra or-ed in; nothing for
// units without styles (cells start with none).
void CopyStyles(TCell* cells, const TUnitStyle* styles, std::size_t n, TUnitStyle extra)
{
    if (!styles)
        return;
    for (std::size_t k = 0; k < n; ++k)
        cells[k].style = styles[k] | extra;
}

// The metrics of a vertical page as a horizontal row set inside it sees
// them: every glyph measured by its horizontal advance, as a glyph turned on
// its side is; bands and feeds those of the page.
class TRowMetrics final : public TPageMetrics {
public:
    explicit TRowMetrics(TPageMetrics& page)
        : page_(page), cell_(page.GetFontWidth(u"あ", ATTR_TURNED))
    {
    }
    int GetFontWidth(std::u16string_view s, std::uint16_t attr) override
    {
        return page_.GetFontWidth(s, Turned(attr));
    }
    int GetHeadingWidth(std::u16string_view s, std::uint16_t attr, int level) override
    {
        return page_.GetHeadingWidth(s, Turned(attr), level);
    }
    int GetScaledWidth(std::u16string_view s, std::uint16_t attr, int percent) override
    {
        return page_.GetScaledWidth(s, Turned(attr), percent);
    }
    int GetScaledRubyWidth(std::u16string_view s, std::uint16_t attr, int percent) override
    {
        return page_.GetScaledRubyWidth(s, Turned(attr), percent);
    }
    int GetScaledRubyPixels(int percent) const override
    {
        return page_.GetScaledRubyPixels(percent);
    }
    int GetScaledBasePixels(int percent) const override
    {
        return page_.GetScaledBasePixels(percent);
    }
    int CellPixels() const override { return cell_; }
    int GetBasePixels(int level) const override { return page_.GetBasePixels(level); }
    void Configure(const TViewSettings&, bool) override {}
    int GetFeedPixels() const override { return page_.GetFeedPixels(); }
    int GetRubyFeedPixels() const override { return page_.GetRubyFeedPixels(); }

private:
    static std::uint16_t Turned(std::uint16_t attr)
    {
        return static_cast<std::uint16_t>((attr & ~ATTR_VERTFORM) | ATTR_TURNED);
    }
    TPageMetrics& page_;
    int cell_;
};

} // namespace

std::uint16_t TLayoutEngine::CellAttr(std::u16string_view s, std::uint8_t rattr) const
{
    std::uint16_t word = 0;
    if (s.size() == 1) {
        const bool on = s[0] >= 0x20 && s[0] <= 0x7F ? config_.prohibitLatin : config_.prohibit;
        if (on) {
            if (rattr & 0x01)
                word |= ATTR_PROH_TOP;
            if (rattr & 0x02)
                word |= ATTR_PROH_END;
        }
    }
    if (rattr & 0x04)
        word |= ATTR_ALPHA;
    if (rattr & 0x08)
        word |= ATTR_VERTFORM;
    if (rattr & 0x20)
        word |= ATTR_EMPHASIS;
    return word;
}

int TLayoutEngine::GetCharSize(const TCell* pva)
{
    if (pva->attr & (ATTR_RUBY | ATTR_FILLER))
        return 0;
    if ((pva->attr & ATTR_RUBY_BASE) && (pva->attr & ATTR_OFS))
        return pva->advance + pva->offset;
    return pva->advance;
}

int TLayoutEngine::DisplayLineExtent(const TLineLayout& li, int l, int lineLength)
{
    if (li.places && li.places[l].split >= 0)
        return lineLength;
    int x = li.StartOf(l);
    for (int k = li.lineStarts[l]; k < li.CellEndOf(l); ++k)
        x += GetCharSize(&li.cells[k]);
    return x;
}

int TLayoutEngine::RowExtent(const TLineLayout& li, int l, const TLineBlock& block)
{
    // A boxed row reaches to the box's side at the line end.
    return block.boxed ? li.rowMeasure : DisplayLineExtent(li, l, li.rowMeasure);
}

int TLayoutEngine::RowsPerRegion() const
{
    const int feed = metrics_->GetFeedPixels();
    return feed > 0 ? std::max(1, config_.LineLength() / feed) : 1;
}

int TLayoutEngine::RowMeasure(int lw) const
{
    // As long as a column and no wider than the page, less the ruby band
    // that keeps the rows off the column before them and a cell.
    const int extent = config_.PageExtent();
    const int across = extent > 0 ? metrics_->GetYLines(extent) * metrics_->GetFeedPixels() -
                                        metrics_->GetRubyFeedPixels()
                                  : lw; // a page of unknown width
    const int cell = metrics_->CellPixels();
    return std::max(4 * cell, std::min(lw, across) - cell);
}

int TLayoutEngine::GetStringSize(bool isruby, int& strcnt, std::u16string_view s,
                                 const std::uint8_t* pattr, int firstUnit)
{
    strcnt = 0;
    int total = 0;
    const std::uint16_t base = isruby ? ATTR_RUBY : 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = CodePointLength(s, i);
        const std::u16string_view ch = s.substr(i, len);
        std::uint16_t attr = pattr ? CellAttr(ch, pattr[i]) : 0;
        total += isruby ? RubyAdvance(ch, base | attr)
                        : BaseAdvance(ch, attr, firstUnit < 0 ? -1 : firstUnit + int(i));
        ++strcnt;
        i += len;
    }
    return total;
}

int TLayoutEngine::RubyAdvance(std::u16string_view ch, std::uint16_t attr)
{
    attr |= ATTR_RUBY;
    return rubyPercent_ == 100 ? metrics_->GetFontWidth(ch, attr)
                               : metrics_->GetScaledRubyWidth(ch, attr, rubyPercent_);
}

int TLayoutEngine::BaseAdvance(std::u16string_view ch, std::uint16_t& attr, int unit)
{
    if (unit < 0)
        return metrics_->GetFontWidth(ch, attr);
    const std::uint8_t form = form_.empty() ? 0 : form_[static_cast<std::size_t>(unit)];
    const int advance = FormAdvance(ch, attr, unit, form);
    return form & kFormQuarterAfter ? advance + metrics_->CellPixels() / 4 : advance;
}

int TLayoutEngine::FormAdvance(std::u16string_view ch, std::uint16_t& attr, int unit,
                               std::uint8_t form)
{
    const TUnitStyle s = unitStyles_ ? unitStyles_[unit] : 0;
    if (s & unit_style::kPicture) {
        if (const TPictureCell* picture = PictureAt(pictures_, unit))
            return PictureExtent(*picture, room_).along;
        return metrics_->CellPixels();
    }
    if (form & kFormCombined) {
        attr |= ATTR_COMBINED;
        return (form & kFormRunFirst) ? metrics_->CellPixels() : 0;
    }
    // Small type: ruby-size advances on the line, but no ruby. Kanbun in
    // vertical writing stands beside its kanji and takes no length.
    const TUnitStyle inset = unit_style::Inset(s);
    if (inset == unit_style::kKanbunMark || inset == unit_style::kOkurigana) {
        if (config_.vertical)
            return 0;
        return metrics_->GetFontWidth(ch, attr | ATTR_RUBY);
    }
    if (inset == unit_style::kWarichu || unit_style::Script(s))
        return metrics_->GetFontWidth(ch, attr | ATTR_RUBY);
    // Turned text is the horizontal glyph on its side, never a vertical form.
    if (form & kFormTurned)
        attr = static_cast<std::uint16_t>((attr & ~ATTR_VERTFORM) | ATTR_TURNED);
    if (const int level = unit_style::Heading(s))
        return metrics_->GetHeadingWidth(ch, attr, level);
    if (const int step = unit_style::SizeStep(s))
        return metrics_->GetScaledWidth(ch, attr, unit_style::SizePercent(step));
    return metrics_->GetFontWidth(ch, attr);
}

TPictureExtent TLayoutEngine::PictureExtent(const TPictureCell& picture, int room) const
{
    const std::int64_t band = metrics_->GetBasePixels(0);
    if (picture.width <= 0 || picture.height <= 0)
        return {std::max(1, metrics_->CellPixels()), static_cast<int>(band)};
    std::int64_t along = config_.vertical ? picture.height : picture.width;
    std::int64_t across = config_.vertical ? picture.width : picture.height;
    if (!picture.figure) {
        // Glyph-sized pictures stand as high as the type; larger ones are
        // made small enough to.
        if ((picture.width <= 60 && picture.height <= 60) || across > band) {
            along = (along * band + across / 2) / across;
            across = band;
        }
    } else {
        along = (along * 96 + 36) / 72;
        across = (across * 96 + 36) / 72;
        if (room > 0 && along > room) {
            across = across * room / along;
            along = room;
        }
        const std::int64_t height = config_.PageExtent();
        if (height > 0 && across > height) {
            along = along * height / across;
            across = height;
        }
    }
    constexpr std::int64_t kMost = 0x7FFF; // a cell's advance is 16 bits
    return {static_cast<int>(std::clamp<std::int64_t>(along, 1, kMost)),
            static_cast<int>(std::clamp<std::int64_t>(across, 1, kMost))};
}

const TPictureCell* TLayoutEngine::PictureAt(std::span<const TPictureCell> pictures, int unit)
{
    auto it = std::lower_bound(pictures.begin(), pictures.end(), unit,
                               [](const TPictureCell& p, int u) { return p.unit < u; });
    return it != pictures.end() && it->unit == unit ? &*it : nullptr;
}

// A run of half-width Latin text among Japanese, set as a typesetter sets
// it in vertical writing: a word or words turned on their side, a quarter
// em from the kana and kanji beside them; a single letter, an acronym of
// two or three capitals or a number of two digits upright.
struct TLayoutEngine::TLatinRun {
    std::u16string_view text;
    std::vector<std::uint8_t>& form;
    std::vector<std::uint32_t>& units; // the run's units, in order (empty at the start)
    std::size_t before = kNoUnit;      // the unit before the run
    std::size_t last = kNoUnit;        // the last unit met
    static constexpr std::size_t kNoUnit = static_cast<std::size_t>(-1);

    // The next unit of the line, Latin or not.
    void Take(std::size_t u, bool latin)
    {
        if (latin) {
            if (units.empty())
                before = last;
            units.push_back(static_cast<std::uint32_t>(u));
        } else if (!units.empty()) {
            Close(u < text.size() ? u : kNoUnit);
            units.clear();
        }
        last = u;
    }

    // Units first..end-1 of the line, all Latin.
    void TakeLatin(std::size_t first, std::size_t end)
    {
        if (units.empty())
            before = last;
        for (std::size_t u = first; u < end; ++u)
            units.push_back(static_cast<std::uint32_t>(u));
        last = end - 1;
    }

    void Close(std::size_t after)
    {
        std::size_t first = 0;
        std::size_t end = units.size();
        while (first < end && IsSpaceChar(text[units[first]]))
            ++first;
        while (end > first && IsSpaceChar(text[units[end - 1]]))
            --end;
        // Four units or more turn; a shorter run only with a space, two
        // letters one of them lowercase, or three digits.
        if (end - first < 4) {
            int letters = 0;
            int digits = 0;
            bool lower = false;
            bool space = false;
            for (std::size_t k = first; k < end; ++k) {
                const char16_t c = text[units[k]];
                if (c >= u'0' && c <= u'9') {
                    ++digits;
                } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           IsLatinLetterBeyondAscii(c)) {
                    ++letters;
                    lower = lower || !(c >= u'A' && c <= u'Z');
                }
                space = space || IsSpaceChar(c);
            }
            if (!(space || (lower && letters >= 2) || digits >= 3))
                return;
        }
        // White space around the words turns with them; where there is
        // none, a quarter em parts them from kana and kanji.
        for (const std::uint32_t u : units)
            form[u] = kFormTurned;
        if (first == 0 && before != kNoUnit && IsKanaOrKanji(text[before]))
            form[before] |= kFormQuarterAfter;
        if (end == units.size() && after != kNoUnit && IsKanaOrKanji(text[after]))
            form[units.back()] |= kFormQuarterAfter;
    }

    static bool IsKanaOrKanji(char16_t c)
    {
        return (c >= 0x3041 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) ||
               (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xD800 && c <= 0xDBFF) || c == u'々';
    }
};

void TLayoutEngine::FindForms(const TLineAtoms& t)
{
    using namespace unit_style;
    form_.assign(t.text.size(), 0);
    formsCombined_ = false;
    const TUnitStyle* styles = t.style.empty() ? nullptr : t.style.data();
    // Units whose style sets them otherwise are never turned or combined by
    // the options.
    constexpr TUnitStyle kOwnForm = kTateChuYoko | kSideways | kScriptMask | kInsetMask | kPicture;
    // Typeset lines turn Latin in 割り注 notes too.
    const auto neverTurned = [&](TUnitStyle s) {
        return (s & (kScriptMask | kPicture)) ||
               (Inset(s) != kInsetNone && !(config_.typeset && Inset(s) == kWarichu));
    };
    const TLatinOrientation latin =
        config_.typeset
            ? config_.latinOrientation
            : (config_.rotateLatin ? TLatinOrientation::Turned : TLatinOrientation::Upright);
    const bool turnAll = latin == TLatinOrientation::Turned;
    const bool latinAuto = latin == TLatinOrientation::Auto;
    latinUnits_.clear();
    TLatinRun latinRun{t.text, form_, latinUnits_};
    int runLast = -1; // the last unit of the 縦中横 run in progress
    // A run of digits (unit offsets of its first two), and whether the unit
    // before it lets it be set as 縦中横.
    int digits = 0;
    int digitAt[2] = {0, 0};
    bool freeBefore = true;
    auto endDigits = [&](bool freeAfter) {
        if (digits == 2 && freeBefore && freeAfter) {
            formsCombined_ = true;
            form_[static_cast<std::size_t>(digitAt[0])] =
                kFormCombined | kFormRunFirst | kFormRunGoesOn;
            form_[static_cast<std::size_t>(digitAt[1])] = kFormCombined;
        }
        digits = 0;
    };
    // Kana, kanji and Japanese punctuation in body type take no form of
    // their own; they end a Latin run. A stretch of them is passed over as
    // a whole: its first unit closes the run, its last is the unit before
    // the next run.
    const bool plain = !styles && !config_.autoTateChuYoko;
    for (std::size_t p = 0; p < t.Str.size(); ++p) {
        const TTextEntry& atom = t.Str[p];
        const bool grouped = rubyOfAtom_[p] >= 0 || (styles && leftOfAtom_[p] >= 0);
        for (std::uint32_t i = 0; i < atom.length; ++i) {
            const std::size_t u = atom.start + i;
            const char16_t c = t.text[u];
            if (plain && c >= kFirstBeyondLatin) {
                std::uint32_t k = i + 1;
                while (k < atom.length && t.text[atom.start + k] >= kFirstBeyondLatin)
                    ++k;
                latinRun.Take(u, false);
                latinRun.Take(atom.start + k - 1, false);
                i = k - 1;
                continue;
            }
            // So is a stretch of Latin that the automatic orientation reads.
            if (plain && latinAuto && JoinsLatinRun(c)) {
                std::uint32_t k = i + 1;
                while (k < atom.length && JoinsLatinRun(t.text[atom.start + k]))
                    ++k;
                latinRun.TakeLatin(u, atom.start + k);
                i = k - 1;
                continue;
            }
            const TUnitStyle s = styles ? styles[u] : 0;
            if ((s & kTateChuYoko) && !(s & (kInsetMask | kPicture))) {
                formsCombined_ = true;
                if (runLast >= 0 && !(s & kRunStart)) {
                    form_[static_cast<std::size_t>(runLast)] |= kFormRunGoesOn;
                    form_[u] = kFormCombined;
                } else {
                    form_[u] = kFormCombined | kFormRunFirst;
                }
                runLast = static_cast<int>(u);
                if (latinAuto)
                    latinRun.Take(u, false);
            } else {
                runLast = -1;
                // Typeset 横組み text is set as the Latin rule sets any text:
                // its words turned, no Japanese glyph on its side.
                const bool sideways = (s & kSideways) && !config_.typeset;
                const bool latinUnit = (latinAuto ? JoinsLatinRun(c) : IsTurnedLatin(c)) &&
                                       !sideways && !neverTurned(s);
                if (sideways || (latinUnit && turnAll))
                    form_[u] = kFormTurned;
                if (latinAuto)
                    latinRun.Take(u, latinUnit);
            }
            if (config_.autoTateChuYoko) {
                if (c >= u'0' && c <= u'9' && !grouped && !(s & kOwnForm)) {
                    if (digits < 2)
                        digitAt[digits] = static_cast<int>(u);
                    ++digits;
                } else {
                    const bool free = StandsApartFromDigits(c);
                    endDigits(free);
                    freeBefore = free;
                }
            }
        }
    }
    if (latinAuto)
        latinRun.Take(t.text.size(), false);
    if (config_.autoTateChuYoko)
        endDigits(true);
}

void TLayoutEngine::WriteRubyCells(int firstOfs, const TRubyText& ruby, TCell* cells, int& nextCell)
{
    const std::u16string_view rubystr = ruby.text;
    bool first = true;
    for (std::size_t i = 0; i < rubystr.size();) {
        const std::size_t len = CodePointLength(rubystr, i);
        const std::u16string_view ch = rubystr.substr(i, len);
        std::uint16_t attr = ruby.attr ? CellAttr(ch, ruby.attr[i]) : 0;
        attr &= static_cast<std::uint16_t>(~ATTR_ALPHA);
        attr |= ATTR_RUBY;
        TCell& c = cells[nextCell++];
        c.advance = U16(RubyAdvance(ch, attr));
        c.offset = first ? U16(firstOfs) : 0;
        c.code = ch[0];
        c.attr = static_cast<std::uint16_t>(attr | (first ? ATTR_OFS : 0) |
                                            (len == 2 ? ATTR_PAIR_HEAD : 0));
        if (len == 2)
            cells[nextCell++] =
                TCell{0, 0, ch[1], static_cast<std::uint16_t>(attr | ATTR_PAIR_TAIL)};
        first = false;
        i += len;
    }
}

void TLayoutEngine::WriteMainBaseCode(TLineLayout& li, std::u16string_view s, int& nextCell,
                                      const std::uint8_t* sattr, int unit)
{
    TCell* cells = li.cells;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = CodePointLength(s, i);
        const std::u16string_view ch = s.substr(i, len);
        std::uint16_t attr = sattr ? CellAttr(ch, sattr[i]) : 0;
        TCell& c = cells[nextCell++];
        c.advance = U16(BaseAdvance(ch, attr, unit < 0 ? -1 : unit + int(i)));
        c.offset = 0;
        c.code = ch[0];
        c.attr =
            static_cast<std::uint16_t>(attr | ATTR_RUBY_BASE | (len == 2 ? ATTR_PAIR_HEAD : 0));
        if (len == 2)
            cells[nextCell++] = TCell{
                0, 0, ch[1], static_cast<std::uint16_t>(attr | ATTR_RUBY_BASE | ATTR_PAIR_TAIL)};
        i += len;
    }
}

void TLayoutEngine::WriteRubyBaseCode(TLineLayout& li, std::u16string_view s, int& nextCell,
                                      int diff, int strcnt, const std::uint8_t* sattr, int unit)
{
    TCell* cells = li.cells;
    const int slots = strcnt + 1;
    const int q = diff / slots;
    int r = diff % slots;
    bool first = true;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = CodePointLength(s, i);
        const std::u16string_view ch = s.substr(i, len);
        std::uint16_t attr = sattr ? CellAttr(ch, sattr[i]) : 0;
        TCell& c = cells[nextCell++];
        int width = BaseAdvance(ch, attr, unit < 0 ? -1 : unit + int(i)) + q;
        c.offset = 0;
        c.code = ch[0];
        c.attr =
            static_cast<std::uint16_t>(attr | ATTR_RUBY_BASE | (len == 2 ? ATTR_PAIR_HEAD : 0));
        if (first) {
            c.attr |= ATTR_OFS;
            int ofs = q;
            if (r > 0) {
                ++ofs;
                --r;
            }
            c.offset = U16(ofs);
        }
        if (r > 0) {
            ++width;
            --r;
        }
        c.advance = U16(width);
        if (len == 2)
            cells[nextCell++] = TCell{
                0, 0, ch[1], static_cast<std::uint16_t>(attr | ATTR_RUBY_BASE | ATTR_PAIR_TAIL)};
        first = false;
        i += len;
    }
}

// Moves the glyphs of n spread base cells by shift pixels along the line,
// keeping the group's width: the first cell's lead grows, the last cell's
// advance shrinks (or the other way for a negative shift).
void TLayoutEngine::ShiftBase(TCell* cells, int n, int shift)
{
    if (shift == 0 || n <= 0)
        return;
    int last = n - 1;
    while (last > 0 && (cells[last].attr & ATTR_PAIR_TAIL))
        --last;
    const int lead = cells[0].offset + shift;
    const int end = cells[last].advance - shift;
    if (lead < 0 || end < 0)
        return;
    cells[0].offset = U16(lead);
    cells[last].advance = U16(end);
}

void TLayoutEngine::RefreshRubyOffsets(TLineLayout& li, int idx, int nowline, int max)
{
    TCell* cells = li.cells;
    int kept = 0;
    for (int k = nowline; k < idx; ++k)
        kept += GetCharSize(&cells[k]);
    // In typeset lines a string that lay beside the cell before its group
    // starts at the head of the new line.
    const int least = config_.typeset ? 0 : INT_MIN;
    for (int k = idx; k <= max; ++k)
        if ((cells[k].attr & ATTR_RUBY) && (cells[k].attr & ATTR_OFS))
            cells[k].offset = U16(std::max(least, cells[k].offset - kept));
}

TBreakClass TLayoutEngine::CheckTermChar(const TLineLayout& li, int idx) const
{
    const TCell& cur = li.cells[idx];
    const TCell& next = li.cells[idx + 1];
    if (cur.attr & ATTR_PAIR_HEAD)
        return TBreakClass::InsidePair;
    // Pieces set as one: a 縦中横 run (its cells after the first have no
    // advance, whatever stands between them, as the ruby of a base in the
    // run), a 割り注 note's part on a display line (a new note starts at
    // kRunStart), a kanji and the kanbun after it. Not even a line with no
    // other break splits them.
    if ((next.attr & ATTR_COMBINED) && next.advance == 0)
        return TBreakClass::InsidePiece;
    if (IsWarichu(cur.style) && IsWarichu(next.style) && !(next.style & unit_style::kRunStart))
        return TBreakClass::InsidePiece;
    if (const TUnitStyle inset = unit_style::Inset(next.style);
        inset == unit_style::kKanbunMark || inset == unit_style::kOkurigana)
        return TBreakClass::InsidePiece;
    // In typeset lines a space never leaves what may not start a line at
    // the head of the next.
    if (cur.code == 0x0020 && !(config_.typeset && (next.attr & ATTR_PROH_TOP)))
        return TBreakClass::Space;
    // Two of the same leader or dash are one sign (……, ‥‥, ――); a run
    // longer than a line parts between its pairs.
    if (config_.typeset && cur.code == next.code && IsInseparable(cur.code) &&
        !((cur.attr | next.attr) & ATTR_RUBY)) {
        if (idx > longRunStart_ && idx + 1 < longRunEnd_ && (idx - longRunStart_) % 2 == 1)
            return TBreakClass::Allowed;
        return TBreakClass::Prohibited;
    }
    if (cur.attr & ATTR_PROH_END)
        return TBreakClass::Prohibited;
    if (next.attr & ATTR_PROH_TOP)
        return TBreakClass::Prohibited;
    if ((cur.attr & ATTR_RUBY) && (next.attr & ATTR_RUBY))
        return TBreakClass::Prohibited;
    if ((cur.attr & ATTR_RUBY_BASE) && (next.attr & (ATTR_RUBY_BASE | ATTR_RUBY)))
        return TBreakClass::Prohibited;
    if ((cur.attr & ATTR_ALPHA) && (next.attr & ATTR_ALPHA))
        return TBreakClass::Prohibited;
    return TBreakClass::Allowed;
}

int TLayoutEngine::CheckFeedPoint(TLineLayout& li, int nowst, int pos, int ptr, int lineStart)
{
    TCell* cells = li.cells;
    int ext = nowst;
    for (int k = ptr; k >= 0; --k) {
        const int size = GetCharSize(&cells[k]);
        if (ext <= pos) {
            const int candidate = k + 1;
            // A break that cannot advance ends the display line after the
            // cell just written, so no display line is empty or goes back.
            if (candidate < lineStart || (candidate == lineStart && !IsSpaceCell(cells[candidate])))
                break;
            return CheckWordWrap(li, candidate, ptr + 1);
        }
        ext -= size;
    }
    cells[ptr].attr |= ATTR_LINE_END;
    return ptr + 1;
}

int TLayoutEngine::CheckWordWrap(TLineLayout& li, int idx, int nextCell)
{
    TCell* cells = li.cells;
    if (IsSpaceCell(cells[idx]))
        return CheckSpaceWordWrap(li, idx, nextCell);

    int forced = -1;
    int found = -1;
    TBreakClass foundClass = TBreakClass::Allowed;
    for (int p = idx - 1; p >= 0; --p) {
        if (cells[p].attr & ATTR_LINE_END)
            break;
        const TBreakClass cls = CheckTermChar(li, p);
        if (cls == TBreakClass::Allowed || cls == TBreakClass::Space) {
            if (forced == -1)
                forced = p;
            found = p;
            foundClass = cls;
            break;
        }
        if (forced == -1 && cls != TBreakClass::InsidePair && cls != TBreakClass::InsidePiece)
            forced = p;
    }
    if (found < 0) {
        if (forced == -1)
            forced = idx - 1;
        // Typeset lines never start with what may not begin one: the
        // punctuation after a piece too long to break goes with it. A run of
        // leaders or dashes longer than the line parts between pairs.
        if (config_.typeset) {
            while (forced + 1 < nextCell &&
                   (cells[forced + 1].attr & (ATTR_PROH_TOP | ATTR_RUBY)) == ATTR_PROH_TOP)
                ++forced;
            // Counted on this display line: its start is a pair's.
            int same = 1;
            while (forced - same >= 0 && cells[forced - same].code == cells[forced].code &&
                   !(cells[forced - same].attr & ATTR_LINE_END))
                ++same;
            if (IsInseparable(cells[forced].code) && forced + 1 < nextCell &&
                cells[forced + 1].code == cells[forced].code && same % 2 == 1 && same > 1)
                --forced;
            // All of it stays: the line goes on past its end until a cell
            // that may start the next one comes.
            if (forced + 1 == nextCell && forced >= idx)
                return nextCell;
        }
        cells[forced].attr |= ATTR_LINE_END;
        return forced + 1;
    }
    if (foundClass == TBreakClass::Allowed) {
        cells[found].attr |= ATTR_LINE_END;
        return found + 1;
    }
    // A space: the run of white space ending there hangs at the line end.
    int q = found;
    while (IsSpaceCell(cells[q])) {
        if (q == 0 || (cells[q - 1].attr & (ATTR_LINE_END | ATTR_LOGICAL_END))) {
            // The line would hold nothing but white space: take the forced break.
            cells[forced].attr |= ATTR_LINE_END;
            return forced + 1;
        }
        --q;
    }
    for (int k = q + 1; k <= found; ++k)
        cells[k].advance = 0;
    cells[found].attr |= ATTR_LINE_END;
    return found + 1;
}

int TLayoutEngine::CheckSpaceWordWrap(TLineLayout& li, int idx, int nextCell)
{
    TCell* cells = li.cells;
    int e = idx;
    while (e < nextCell && IsSpaceCell(cells[e]) && !(cells[e].attr & ATTR_FILLER))
        ++e;
    // The run reaches back over all white space before idx, across display
    // lines. When it continues the run squeezed at the last break, that part
    // is known (and already squeezed): only what follows it is walked, so a
    // long run of white space costs linear time, not quadratic.
    int s = idx;
    while (s > 0 && s != lastRunEnd_ && IsSpaceCell(cells[s - 1]))
        --s;
    int squeezeFrom = s;
    if (s > 0 && s == lastRunEnd_ && IsSpaceCell(cells[s - 1]))
        s = lastRunStart_;
    // Typeset lines keep two or more ideographic spaces that fit before the
    // break (text set out in columns with them): the line ends early rather
    // than have its characters spread.
    if (config_.typeset) {
        int kept = squeezeFrom;
        while (kept < idx && cells[kept].code == 0x3000)
            ++kept;
        if (kept == idx && idx - squeezeFrom >= 2)
            squeezeFrom = idx;
    }
    for (int k = squeezeFrom; k < e; ++k)
        if (IsSpaceCell(cells[k]) && !(cells[k].attr & ATTR_FILLER))
            cells[k].advance = 0;
    lastRunStart_ = s;
    lastRunEnd_ = e;
    cells[e - 1].attr |= ATTR_LINE_END;
    return e;
}

void TLayoutEngine::ExpandChars(TLineLayout& li, int idx, int lw)
{
    TCell* cells = li.cells;
    int L = 0;
    for (int k = idx - 1; k >= 0; --k) {
        if (cells[k].attr & (ATTR_LINE_END | ATTR_LOGICAL_END)) {
            L = k + 1;
            break;
        }
    }
    auto isContent = [&](const TCell& c) {
        if (c.attr & ATTR_FILLER)
            return false;
        if (c.attr & (ATTR_RUBY_BASE | ATTR_RUBY))
            return true;
        return c.advance > 0 && !IsSpaceCell(c);
    };
    int first = L;
    while (first <= idx && !isContent(cells[first]))
        ++first;
    if (first > idx)
        return;
    int last = idx;
    while (!isContent(cells[last]))
        --last;

    int lead = 0;
    for (int k = L; k < first; ++k)
        if (IsSpaceCell(cells[k]))
            lead += cells[k].advance;

    // Slots are counted with the same walk that hands them out below: a ruby
    // group takes a slot when its ruby follows a pending base cell.
    int slots = 0;
    int plain = 0;
    int fixed = 0;
    bool pending = false;
    // Typeset lines widen the spaces between words first, by up to half a
    // cell each, and only the rest everywhere.
    auto isWordSpace = [](const TCell& c) {
        return c.code == 0x0020 && c.advance > 0 &&
               !(c.attr & (ATTR_RUBY | ATTR_RUBY_BASE | ATTR_FILLER));
    };
    int wordSpaces = 0;
    // Typeset lines: the cells found to take stretch, for the walk below.
    stretched_.clear();
    for (int k = first; k <= last; ++k) {
        const TCell& c = cells[k];
        if (config_.typeset && isWordSpace(c))
            ++wordSpaces;
        if (c.attr & ATTR_RUBY_BASE) {
            fixed += c.advance;
            if (c.attr & ATTR_OFS)
                fixed += c.offset;
            pending = true;
        } else if (c.attr & ATTR_RUBY) {
            if (!(c.attr & ATTR_FILLER)) {
                if (pending)
                    ++slots;
                pending = false;
            }
        } else if (IsLetterspaced(c) || (config_.typeset && !TakesStretch(cells, k, last))) {
            fixed += c.advance;
        } else if (!(c.attr & ATTR_FILLER) && c.advance > 0) {
            ++slots;
            plain += c.advance;
            if (config_.typeset)
                stretched_.push_back(k);
        }
    }
    int extra = lw - lead - plain - fixed;
    if (extra <= 0 || slots == 0)
        return;
    // Kept ideographic spaces end the line: nothing is spread.
    if (config_.typeset && last < idx && cells[last + 1].code == 0x3000 &&
        cells[last + 1].advance > 0)
        return;
    int spaceQ = 0;
    int spaceR = 0;
    if (wordSpaces > 0) {
        int give = std::min(extra, wordSpaces * (metrics_->CellPixels() / 2));
        // A line of Latin words that would spread its Japanese characters by
        // more than a quarter em each widens its word spaces alone.
        if ((extra - give) / slots > metrics_->CellPixels() / 4)
            give = extra;
        spaceQ = give / wordSpaces;
        spaceR = give % wordSpaces;
        extra -= give;
    }
    const int q = extra / slots;
    int r = extra % slots;

    std::size_t nextStretched = 0;
    int added = 0;
    int shift = 0;
    int groupShift = 0; // what the last ruby string starting a run of them moved by
    TCell* pendingCell = nullptr;
    auto widen = [&](TCell& c) {
        int w = c.advance + q;
        added += q;
        if (r > 0) {
            ++w;
            ++added;
            --r;
        }
        c.advance = U16(w);
    };
    for (int k = first; k <= last; ++k) {
        TCell& c = cells[k];
        if (c.attr & ATTR_RUBY_BASE) {
            shift = added;
            pendingCell = &c;
        } else if ((c.attr & ATTR_RUBY) && !(c.attr & ATTR_FILLER)) {
            // A left string right after its group's right string moves as
            // that one did: the widening of the group's end is not before it.
            const bool besideRight = !pendingCell && (c.style & unit_style::kLeftSide) &&
                                     k > first && (cells[k - 1].attr & ATTR_RUBY);
            if (pendingCell)
                widen(*pendingCell);
            if (c.attr & ATTR_OFS) {
                if (!besideRight)
                    groupShift = shift;
                c.offset = U16(c.offset + groupShift);
            }
            pendingCell = nullptr;
            shift = added;
        } else if (!(c.attr & (ATTR_FILLER | ATTR_RUBY)) && c.advance > 0 && !IsLetterspaced(c) &&
                   (!config_.typeset ||
                    (nextStretched < stretched_.size() && stretched_[nextStretched] == k))) {
            if (config_.typeset)
                ++nextStretched;
            const bool wordSpace = wordSpaces > 0 && isWordSpace(c);
            widen(c);
            if (wordSpace) {
                const int more = spaceQ + (spaceR > 0 ? 1 : 0);
                spaceR = std::max(0, spaceR - 1);
                c.advance = U16(c.advance + more);
                added += more;
            }
        }
    }
}

TLayoutEngine::TLineFrame TLayoutEngine::LineFrame(const TLineBlock& block, int lw,
                                                   bool firstLine) const
{
    TLineFrame f;
    f.end = lw;
    const std::int64_t cell = metrics_->CellPixels();
    if (cell <= 0 || lw <= 0)
        return f;
    const std::int64_t keep = std::min<std::int64_t>(8 * cell, lw);
    const std::int64_t indent = (firstLine ? block.indentFirst : block.indentRest) * cell;
    std::int64_t head = std::min<std::int64_t>(indent, lw - keep);
    std::int64_t end = lw;
    // Boxed text stands half a cell inside the box, whose sides are at the
    // indent and the line end.
    if (block.boxed && end - head >= 2 * cell) {
        head += cell / 2;
        end -= cell / 2;
    }
    if (block.lineLimit)
        end = std::min<std::int64_t>(end, head + block.lineLimit * cell);
    f.head = static_cast<int>(head);
    f.end = static_cast<int>(end);
    if (block.endAlign > 0)
        f.tail = static_cast<int>(std::min<std::int64_t>(
            block.endAlign * cell, std::max<std::int64_t>(0, f.end - f.head - keep)));
    return f;
}

int TLayoutEngine::DisplayLineFeeds(const TCell* cells, int first, int end) const
{
    const int feed = metrics_->GetFeedPixels();
    const int ruby = metrics_->GetRubyFeedPixels();
    const int room = metrics_->GetBasePixels(0) + ruby;
    int levelBase[4] = {0, 0, 0, 0};
    int stepBase[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int need = 0;
    for (int k = first; k < end; ++k) {
        const TCell& c = cells[k];
        const TUnitStyle s = c.style;
        if (!(s & (unit_style::kHeadingMask | unit_style::kSizeMask)) || (c.attr & ATTR_RUBY))
            continue;
        // Small type set beside or between the lines never makes them wider.
        if (unit_style::Script(s) || unit_style::Inset(s))
            continue;
        int base = 0;
        if (const int level = unit_style::Heading(s)) {
            if (!levelBase[level])
                levelBase[level] = metrics_->GetBasePixels(level);
            base = levelBase[level];
        } else {
            // Smaller type fits the band of body type.
            const int step = unit_style::SizeStep(s);
            if (step <= 0)
                continue;
            if (!stepBase[step])
                stepBase[step] = metrics_->GetScaledBasePixels(unit_style::SizePercent(step));
            base = stepBase[step];
        }
        // Larger type may grow into the ruby band, keeping half of it as
        // the gap to the display line before, unless something stands
        // beside it there: ruby, emphasis marks or a side line.
        const bool lineNear = unit_style::Line(s) != TSideLine::None &&
                              config_.vertical != ((s & unit_style::kLineLeft) != 0);
        const bool markNear =
            unit_style::Mark(s) != TEmphasisMark::None && !(s & unit_style::kMarkLeft);
        const bool beside = (s & unit_style::kRubyRight) || lineNear || markNear;
        // Typeset ruby grows with its base.
        int besideBand = ruby;
        if (config_.typeset && (s & unit_style::kRubyRight))
            besideBand = std::max(ruby, metrics_->GetScaledRubyPixels(TypePercent(s)));
        need = std::max(need, base + (beside ? besideBand : (ruby + 1) / 2));
    }
    if (need <= room || feed <= 0)
        return 1;
    return 1 + (need - room + feed - 1) / feed;
}

void TLayoutEngine::PlaceDisplayLines(TLineLayout& li, const TLineBlock& block, int lw, bool framed,
                                      bool measured, int alignCell, int splitLine, int splitStart)
{
    const auto lines = static_cast<int>(starts_.size());
    const int count = li.cellCount;
    const TCell* cells = li.cells;
    auto places = std::make_unique<TDisplayLinePlace[]>(starts_.size());
    const int feed = metrics_->GetFeedPixels();
    const int pageLines = metrics_->GetYLines(config_.PageExtent());
    std::size_t figure = 0; // the next figure not yet placed
    bool needed = false;
    int feeds = 0;
    for (int l = 0; l < lines; ++l) {
        const int first = starts_[l];
        const int end = l + 1 < lines ? starts_[l + 1] : count;
        TDisplayLinePlace& p = places[l];
        auto width = [&] {
            int w = 0;
            for (int k = first; k < end; ++k)
                w += GetCharSize(&cells[k]);
            return w;
        };
        const TLineFrame f = framed ? LineFrame(block, lw, l == 0) : TLineFrame{0, lw, 0};
        if (framed) {
            p.start = f.head;
            if (first >= alignCell && first < count)
                p.start = std::max(f.head, f.end - f.tail - width());
            else if (block.centred)
                p.start = f.head + std::max(0, (f.end - f.head - width()) / 2);
            if (l == splitLine) {
                p.split = alignCell;
                p.splitStart = splitStart;
            }
        }
        if (measured)
            p.feeds = DisplayLineFeeds(cells, first, end);
        // A figure's display line is as thick as the figure and centred.
        bool centred = false;
        for (; figure < figures_.size() && figures_[figure].cell < end; ++figure) {
            if (figures_[figure].cell < first)
                continue;
            int n = feed > 0 ? (figures_[figure].across + feed - 1) / feed : 1;
            if (pageLines > 0)
                n = std::min(n, pageLines);
            p.feeds = std::max({p.feeds, n, 1});
            centred = true;
        }
        if (centred) {
            p.start = f.head + std::max(0, (f.end - f.head - width()) / 2);
            p.split = -1;
        }
        feeds += p.feeds;
        needed = needed || p.start != 0 || p.split >= 0 || p.feeds != 1;
    }
    li.feedCount = feeds;
    if (needed)
        li.places = std::move(places);
}

void TLayoutEngine::LayOutRows(int lw, const TLogicalLineInfo& line, TLineLayout& li)
{
    const int measure = RowMeasure(lw);
    {
        // Laid out as horizontal writing lays a line out, glyphs measured
        // upright; the page's own configuration and metrics come back
        // whatever happens.
        struct TRestore {
            TLayoutEngine& engine;
            TPageMetrics* metrics;
            bool vertical;
            ~TRestore()
            {
                engine.metrics_ = metrics;
                engine.config_.vertical = vertical;
            }
        } restore{*this, metrics_, config_.vertical};
        TRowMetrics rows(*metrics_);
        metrics_ = &rows;
        config_.vertical = false;
        LayOutLine(measure, line, li, true);
    }
    li.rowMeasure = measure;
    // Each row is as wide across the page as its text reaches, kept from
    // the columns before it by a ruby band as a column's base band is.
    const int feed = std::max(metrics_->GetFeedPixels(), 1);
    const int ruby = metrics_->GetRubyFeedPixels();
    auto places = std::make_unique<TDisplayLinePlace[]>(static_cast<std::size_t>(li.lineCount));
    int feeds = 0;
    for (int l = 0; l < li.lineCount; ++l) {
        TDisplayLinePlace& p = places[static_cast<std::size_t>(l)];
        if (li.places)
            p = li.places[l];
        p.feeds = std::max(1, (RowExtent(li, l, line.block) + ruby + feed - 1) / feed);
        feeds += p.feeds;
    }
    li.places = std::move(places);
    li.feedCount = feeds;
    li.drawWidth = lw;
}

void TLayoutEngine::LayOutLine(int lw, const TLogicalLineInfo& line, TLineLayout& li, bool isforce)
{
    if (config_.vertical && config_.typeset && line.block.sidewaysRows) {
        if (isforce || !li.cells || !li.lineStarts || li.drawWidth != lw)
            LayOutRows(lw, line, li);
        return;
    }
    li.rowMeasure = 0;
    if (!line.atoms) {
        li.ownedCells.reset();
        li.ownedStarts.reset();
        li.places.reset();
        li.lineCount = 1;
        li.feedCount = 1;
        li.drawWidth = lw;
        li.cellCount = 0;
        li.lineStarts = &emptyLineIndex_;
        li.cells = &emptyCells_;
        return;
    }
    if (!isforce && li.cells && li.lineStarts && li.drawWidth == lw)
        return;

    const TLineAtoms& t = *line.atoms;
    const int n = TotalLength(t.Str) + TotalLength(t.Ruby);
    li.ownedCells = std::make_unique<TCell[]>(static_cast<std::size_t>(n));
    li.ownedStarts.reset();
    li.places.reset();
    li.cells = li.ownedCells.get();
    li.lineStarts = nullptr;

    // The first ruby string of every atom, found in one pass. Only a line
    // with styles can hold left strings (their units carry kLeftSide); an
    // empty string has no unit to say so and counts as a right one.
    const bool styled = !t.style.empty();
    rubyOfAtom_.assign(t.Str.size(), -1);
    if (styled)
        leftOfAtom_.assign(t.Str.size(), -1);
    for (std::size_t r = 0; r < t.Ruby.size(); ++r) {
        const std::int32_t a = t.Ruby[r].info.index;
        if (a < 0 || static_cast<std::size_t>(a) >= rubyOfAtom_.size())
            continue;
        const bool left =
            styled && t.Ruby[r].length && (t.style[t.Ruby[r].start] & unit_style::kLeftSide);
        std::int32_t& slot = left ? leftOfAtom_[a] : rubyOfAtom_[a];
        if (slot < 0)
            slot = static_cast<std::int32_t>(r);
    }

    // What the full notation says of the line as a whole: where its display
    // lines start and end, and whether any of its type is measured apart
    // from body type; and, in vertical writing, whether any of its units is
    // turned or combined. Lines without any of these are laid out as they
    // always were.
    const TLineBlock& block = line.block;
    const bool framed = IsFramed(block);
    TUnitStyle summary = 0;
    for (const TUnitStyle s : t.style)
        summary |= s;
    using namespace unit_style;
    const TUnitStyle measuredStyles = kHeadingMask | kSizeMask | kScriptMask | kInsetMask |
                                      kPicture | (config_.vertical ? kTateChuYoko | kSideways : 0);
    const bool measured = (summary & measuredStyles) != 0;
    bool formed = config_.vertical && (summary & (kTateChuYoko | kSideways));
    const bool turnsLatin = config_.typeset ? config_.latinOrientation != TLatinOrientation::Upright
                                            : config_.rotateLatin;
    // The automatic orientation turns no run of white space alone.
    const bool latinAuto = config_.typeset && config_.latinOrientation == TLatinOrientation::Auto;
    if (config_.vertical && !formed && (turnsLatin || config_.autoTateChuYoko))
        formed = std::any_of(t.text.begin(), t.text.end(), [&](char16_t c) {
            if (c >= kFirstBeyondLatin)
                return false; // kana, kanji and Japanese punctuation, the most of any text
            if (latinAuto)
                return JoinsLatinRun(c) && !IsSpaceChar(c);
            return turnsLatin ? IsTurnedLatin(c) : c >= u'0' && c <= u'9';
        });
    TAlignment align;
    int count = 0;
    unitStyles_ = styled ? t.style.data() : nullptr;
    pictures_ = t.pictures;
    form_.clear();
    if (formed)
        FindForms(t);
    // Turned Latin alone on a line without styles or blocks: its forms are
    // looked up by unit, and nothing else of the block layout is needed.
    if (framed || measured || (formed && (styled || !config_.typeset || formsCombined_))) {
        figures_.clear();
        // The first cell of the text set flush to the line end: 0 for the
        // whole line; n for none.
        align.cell = n;
        if (block.endAlign != TLineBlock::kNoEndAlign && block.endAlignFrom < n)
            align.cell = std::max(0, block.endAlignFrom);
        count = LayOutAtoms<true>(t, li, lw, block, align);
    } else {
        count = LayOutAtoms<false>(t, li, lw, block, align);
    }

    li.ownedStarts = std::make_unique<std::int32_t[]>(starts_.size());
    std::copy(starts_.begin(), starts_.end(), li.ownedStarts.get());
    li.lineStarts = li.ownedStarts.get();
    li.lineCount = static_cast<std::int32_t>(starts_.size());
    li.feedCount = li.lineCount;
    li.drawWidth = lw;
    li.cellCount = count;
    if (framed || measured)
        PlaceDisplayLines(li, block, lw, framed, measured, align.cell, align.splitLine,
                          align.splitStart);
}

void TLayoutEngine::MeasureNote(const TLineAtoms& t, std::size_t p, std::size_t i)
{
    notePrefix_.assign(1, 0);
    noteMayEnd_.clear();
    noteInWord_.clear();
    noteClosedBy_ = 0;
    bool first = true;
    bool turned = false; // the character before is a turned letter
    for (; p < t.Str.size(); ++p, i = 0) {
        const TTextEntry& atom = t.Str[p];
        const std::u16string_view text = t.Text(atom);
        const std::uint8_t* sattr = t.wdrpinfo(atom);
        const TUnitStyle* sstyle = t.styles(atom);
        if (text.empty())
            continue;
        if (!sstyle)
            return;
        // A ruby group is in the note, or not, as a whole.
        const bool grouped = rubyOfAtom_[p] >= 0 || leftOfAtom_[p] >= 0;
        for (std::size_t k = i; k < text.size();) {
            if (!grouped || k == 0) {
                const TUnitStyle s = sstyle[k];
                if (!IsWarichu(s) || (!first && (s & unit_style::kRunStart))) {
                    // What may not start a line goes on the line the note
                    // ends on.
                    const std::u16string_view ch = text.substr(k, CodePointLength(text, k));
                    const std::uint16_t attr = sattr ? CellAttr(ch, sattr[k]) : 0;
                    if (config_.typeset && (attr & ATTR_PROH_TOP) && !IsWarichu(s))
                        noteClosedBy_ = metrics_->GetFontWidth(ch, attr);
                    return;
                }
            }
            first = false;
            const std::size_t len = CodePointLength(text, k);
            const std::u16string_view ch = text.substr(k, len);
            const std::uint16_t attr = NoteAttr(sattr ? CellAttr(ch, sattr[k]) : 0,
                                                static_cast<int>(atom.start + k), sstyle[k]);
            notePrefix_.push_back(notePrefix_.back() +
                                  metrics_->GetFontWidth(ch, attr | ATTR_RUBY));
            // In typeset lines a segment never starts with what may not
            // begin a line, and no segment or sub-line breaks a turned word.
            const bool letter = (attr & ATTR_TURNED) && !IsSpaceChar(ch[0]);
            noteInWord_.push_back(letter && turned);
            if (config_.typeset && ((attr & ATTR_PROH_TOP) || (letter && turned)) &&
                !noteMayEnd_.empty())
                noteMayEnd_.back() = false;
            turned = letter;
            k += len;
            noteMayEnd_.push_back(!grouped || k == text.size());
        }
    }
}

std::uint16_t TLayoutEngine::NoteAttr(std::uint16_t attr, int unit, TUnitStyle style) const
{
    if (unit >= 0 && !form_.empty() && (form_[static_cast<std::size_t>(unit)] & kFormTurned) &&
        !(style & unit_style::kSideways))
        return static_cast<std::uint16_t>((attr & ~ATTR_VERTFORM) | ATTR_TURNED);
    return attr;
}

int TLayoutEngine::SplitOfSegment(int a, int b) const
{
    const int half = a + (b - a + 1) / 2;
    if (!config_.typeset)
        return half;
    // Halved by length: the first sub-line the longer when they cannot be
    // equal, the shorter only when that makes the segment shorter.
    const int* sum = notePrefix_.data();
    int m = static_cast<int>(
        std::lower_bound(sum + a, sum + b + 1, sum[a] + (sum[b] - sum[a] + 1) / 2) - sum);
    const auto longer = [&](int k) { return std::max(sum[k] - sum[a], sum[b] - sum[k]); };
    if (m > a && longer(m - 1) < longer(m))
        --m;
    // Not inside a turned word: at whichever of its ends halves it better.
    if (m > a && m < b && noteInWord_[static_cast<std::size_t>(m)]) {
        int before = m;
        while (before > a && noteInWord_[static_cast<std::size_t>(before)])
            --before;
        int after = m;
        while (after < b && noteInWord_[static_cast<std::size_t>(after)])
            ++after;
        if (before > a && (after >= b || longer(before) < longer(after)))
            m = before;
        else if (after < b)
            m = after;
    }
    return m;
}

bool TLayoutEngine::PlanNoteSegment(int room, int x, bool fresh)
{
    const int n = static_cast<int>(noteMayEnd_.size());
    const int a = note_.next;
    const int* sum = notePrefix_.data();
    const int left = room - x;
    auto mayEnd = [&](int b) { return noteMayEnd_[static_cast<std::size_t>(b - 1)] != 0; };
    // Longer segments only grow their first sub-line, so the walk stops at
    // the first one whose first sub-line does not fit: each display line
    // walks about what it holds.
    int best = -1;
    int shortest = -1;
    for (int b = a + 1; b <= n; ++b) {
        // The segment ending before character b, its second sub-line
        // starting at m.
        const int m = SplitOfSegment(a, b);
        const int firstLength = sum[m] - sum[a];
        if (firstLength > left && shortest >= 0)
            break;
        if (!mayEnd(b))
            continue;
        if (shortest < 0)
            shortest = b;
        if (firstLength > left)
            break;
        if (std::max(firstLength, sum[b] - sum[m]) + (b == n ? noteClosedBy_ : 0) <= left)
            best = b;
    }
    if (best < 0 || (best < n && best - a < 2)) {
        if (!fresh)
            return false;
        // Nothing fits on a display line of its own: the least that can go.
        if (best < 0)
            best = shortest;
    }
    const int split = SplitOfSegment(a, best);
    const int firstLength = sum[split] - sum[a];
    const int secondLength = sum[best] - sum[split];
    note_.segStart = a;
    note_.segEnd = best;
    note_.segSplit = split;
    note_.segExtra = std::max(0, secondLength - firstLength);
    note_.segX = x;
    note_.segEndsLine = best < n || std::max(firstLength, secondLength) > left;
    return true;
}

// One build of LayOutAtoms: the line, where its cells go, and the display
// line being filled.
struct TLayoutEngine::TAtomBuild {
    const TLineAtoms& t;
    TLineLayout& li;
    TCell* cells;
    const TLineBlock& block;
    int lw;
    bool styled;
    bool framed;
    int alignCell; // where the text set flush to the end starts
    bool aligning; // that text has started
    int room;      // the length of the display line being filled
    int x = 0;     // how much of it is filled
    int count = 0; // the cells written
    // A figure stands alone on its display line: what follows it on its
    // line (a caption) starts the next one.
    bool afterFigure = false;
    // The unit after the cells written, for a break looked for now: -1 not
    // known, 0 none (the line ends), else its first code unit, with its
    // cell attributes.
    std::int32_t nextCode = -1;
    std::uint16_t nextAttr = 0;
};

// One atom of the line being laid out: its units, their source attribute
// bytes and styles, and its offset in the line's text (-1 for body type).
struct TLayoutEngine::TAtomText {
    std::size_t index = 0;
    std::u16string_view text;
    const std::uint8_t* attr = nullptr;
    const TUnitStyle* style = nullptr;
    int unit = -1;
};

int TLayoutEngine::RoomOf(const TAtomBuild& b, bool firstLine, bool aligned) const
{
    const TLineFrame f = LineFrame(b.block, b.lw, firstLine);
    return f.end - f.head - (aligned ? f.tail : 0);
}

// The display line overflows: it ends at the break found before it, and
// the cells after the break start the next one.
void TLayoutEngine::BreakLine(TAtomBuild& b)
{
    const int last = b.count - 1;
    if (config_.typeset && (HangPunctuation(b) || PushIn(b)))
        return;
    const int bp = CheckFeedPoint(b.li, b.x, b.room, last, starts_.back());
    if (bp > last && !(b.cells[last].attr & ATTR_LINE_END))
        return; // a typeset line that keeps what may not start the next
    RefreshRubyOffsets(b.li, bp, starts_.back(), last);
    if (config_.justify)
        ExpandChars(b.li, bp - 1, b.room);
    starts_.push_back(bp);
    b.x = 0;
    for (int k = bp; k <= last; ++k)
        b.x += GetCharSize(&b.cells[k]);
    if (b.framed)
        b.room = RoomOf(b, false, b.aligning);
    room_ = b.room;
}

// What follows the cells written when the unit at offset `after` of atom a
// comes next (past its end, the next atom's first unit): kept in b for the
// break looked for now. Units of pieces, notes and pictures are not known.
void TLayoutEngine::LookAhead(TAtomBuild& b, const TAtomText& a, std::size_t after) const
{
    b.nextCode = -1;
    if (!config_.typeset)
        return;
    std::u16string_view text = a.text;
    const std::uint8_t* attr = a.attr;
    const TUnitStyle* style = a.style;
    std::size_t at = after;
    for (std::size_t p = a.index + 1; at >= text.size(); ++p) {
        if (p >= b.t.Str.size()) {
            b.nextCode = 0;
            return;
        }
        const TTextEntry& e = b.t.Str[p];
        text = b.t.Text(e);
        attr = b.t.wdrpinfo(e);
        style = b.styled ? b.t.styles(e) : nullptr;
        at = 0;
    }
    if (style && (style[at] & (unit_style::kInsetMask | unit_style::kTateChuYoko |
                               unit_style::kSideways | unit_style::kPicture)))
        return;
    const std::u16string_view ch = text.substr(at, CodePointLength(text, at));
    b.nextCode = ch[0];
    b.nextAttr = attr ? CellAttr(ch, attr[at]) : 0;
}

// Push-in in typeset lines: a display line that overflows keeps what it
// holds when the break after its last cell is allowed and the spaces after
// its closing brackets and 、 (and after a 。 ending it) can give the
// overflow up, each the same (up to half its cell).
bool TLayoutEngine::PushIn(TAtomBuild& b)
{
    if (b.nextCode < 0)
        return false;
    TCell* cells = b.cells;
    const int start = starts_.back();
    const int last = b.count - 1;
    const int over = b.x - b.room;
    // Only a line holding a closing bracket, 、 or 。 has anything to give.
    const int lastClosing = closings_.empty() ? -1 : closings_.back();
    if (last <= start || over <= 0 || lastClosing < start)
        return false;
    if (b.nextCode > 0) {
        cells[b.count] = TCell{0, 0, static_cast<std::uint16_t>(b.nextCode), b.nextAttr};
        const TBreakClass cls = CheckTermChar(b.li, last);
        cells[b.count] = TCell{};
        if (cls != TBreakClass::Allowed && cls != TBreakClass::Space)
            return false;
    }
    int capacity = 0;
    int places = 0;
    int first = last + 1;
    // What gives lies at or before the last closing mark written, or is the
    // last cell.
    auto gives = [&](int k) {
        if (k != last && k > lastClosing)
            return 0;
        const TCell& c = cells[k];
        const TPunct p = PunctOf(static_cast<char16_t>(c.code));
        return IsTrimmable(c) && (p == TPunct::Closing || (k == last && p == TPunct::Stop))
                   ? c.advance / 2
                   : 0;
    };
    auto count = [&](int k) {
        if (const int g = gives(k)) {
            capacity += g;
            ++places;
            first = k;
        }
    };
    count(last);
    for (auto k = closings_.rbegin(); k != closings_.rend() && *k >= start; ++k)
        if (*k < last)
            count(*k);
    if (capacity < over)
        return false;
    // Equal shares, what a place cannot give going to the places after it.
    int left = over;
    int removed = 0;
    for (int k = first; k <= last; ++k) {
        TCell& c = cells[k];
        if ((c.attr & ATTR_RUBY) && (c.attr & ATTR_OFS)) {
            c.offset = U16(c.offset - removed);
            continue;
        }
        const int g = gives(k);
        if (!g || places <= 0)
            continue;
        const int take = std::min(g, (left + places - 1) / places);
        --places;
        left -= take;
        removed += take;
        c.advance = U16(c.advance - take);
        c.offset = U16(take);
    }
    cells[last].attr |= ATTR_LINE_END;
    starts_.push_back(b.count);
    b.x = 0;
    if (b.framed)
        b.room = RoomOf(b, false, b.aligning);
    room_ = b.room;
    lastRunStart_ = lastRunEnd_ = b.count;
    return true;
}

// Hanging punctuation in typeset lines: a 、。，． that overflows a line
// that holds all before it waits outside the line's end. When what follows
// may start the next line and fits there, the line ends after the mark; else
// (」 after it) the mark goes down as kinsoku says. True when the break is
// made or put off.
bool TLayoutEngine::HangPunctuation(TAtomBuild& b)
{
    if (!config_.hangPunctuation)
        return false;
    TCell* cells = b.cells;
    const int last = b.count - 1;
    const int h = hangAt_;
    hangAt_ = -1;
    if (h >= starts_.back() && h < last && CheckTermChar(b.li, h) == TBreakClass::Allowed) {
        int rest = 0;
        for (int k = h + 1; k <= last; ++k)
            rest += GetCharSize(&cells[k]);
        const int room = b.framed ? RoomOf(b, false, b.aligning) : b.room;
        if (rest <= room) {
            RefreshRubyOffsets(b.li, h + 1, starts_.back(), last);
            cells[h].attr |= ATTR_LINE_END;
            if (config_.justify && h > starts_.back())
                ExpandChars(b.li, h - 1, b.room);
            starts_.push_back(h + 1);
            b.x = rest;
            b.room = room;
            room_ = room;
            return true;
        }
    }
    const TCell& c = cells[last];
    const bool mark = c.code == 0x3001 || c.code == 0x3002 || c.code == 0xFF0C || c.code == 0xFF0E;
    if (mark && last > starts_.back() && !(c.attr & (ATTR_RUBY | ATTR_RUBY_BASE)) &&
        b.x - GetCharSize(&cells[last]) <= b.room) {
        hangAt_ = last;
        return true;
    }
    return false;
}

// Text set flush to the end after text at the head starts a display line of
// its own; it joins the one before at the end when it fits there.
void TLayoutEngine::StartAligned(TAtomBuild& b)
{
    b.aligning = true;
    if (b.count > starts_.back()) {
        b.cells[b.count - 1].attr |= ATTR_LINE_END;
        starts_.push_back(b.count);
        b.x = 0;
        // White space at its start never reaches back to squeeze the text
        // before it.
        lastRunStart_ = lastRunEnd_ = b.count;
    }
    b.room = RoomOf(b, starts_.size() == 1, true);
    room_ = b.room;
}

// 割り注 and figures. The display line ends after the last cell written,
// justified unless it holds a figure.
void TLayoutEngine::EndLineHere(TAtomBuild& b, bool justify)
{
    b.cells[b.count - 1].attr |= ATTR_LINE_END;
    if (justify && config_.justify)
        ExpandChars(b.li, b.count - 1, b.room);
    starts_.push_back(b.count);
    b.x = 0;
    lastRunStart_ = lastRunEnd_ = b.count;
    if (b.framed)
        b.room = RoomOf(b, false, b.aligning);
    room_ = b.room;
}

void TLayoutEngine::LeaveFigure(TAtomBuild& b)
{
    b.afterFigure = false;
    EndLineHere(b, false);
}

// A note starts with the character ch at unit i of atom p: its first segment
// is chosen, the display line breaking before the note (where kinsoku lets
// it) when not even a pair of it fits.
void TLayoutEngine::StartNote(TAtomBuild& b, std::size_t p, std::size_t i, std::u16string_view ch,
                              std::uint16_t attr, TUnitStyle style)
{
    MeasureNote(b.t, p, i);
    note_ = TNote{};
    note_.active = true;
    if (PlanNoteSegment(b.room, b.x, b.count == starts_.back()))
        return;
    // The break is looked for as if the note's first character stood next,
    // and white space there were text: it goes with the note.
    TCell* cells = b.cells;
    const char16_t code = IsSpaceChar(ch[0]) ? u'\uFFFC' : ch[0];
    cells[b.count] = TCell{0, 0, code, attr, style};
    const int bp = CheckWordWrap(b.li, b.count, b.count + 1);
    cells[b.count] = TCell{};
    RefreshRubyOffsets(b.li, bp, starts_.back(), b.count - 1);
    if (config_.justify)
        ExpandChars(b.li, bp - 1, b.room);
    starts_.push_back(bp);
    b.x = 0;
    for (int k = bp; k < b.count; ++k)
        b.x += GetCharSize(&cells[k]);
    if (b.framed)
        b.room = RoomOf(b, false, b.aligning);
    room_ = b.room;
    PlanNoteSegment(b.room, b.x, true);
}

// The next character of the note as its cell (and its low half's): on the
// first sub-line at its advance, on the second with none.
void TLayoutEngine::WriteNoteCell(TAtomBuild& b, std::u16string_view ch, std::uint16_t attr,
                                  TUnitStyle style)
{
    const int j = note_.next++;
    const int own = notePrefix_[j + 1] - notePrefix_[j];
    int width = 0;
    // Typeset notes set their second sub-line at its own advances, which it
    // carries as offsets; untypeset ones pair it with the first unit by unit.
    int offset = 0;
    if (j < note_.segSplit) {
        width = own;
    } else {
        attr |= ATTR_SUBLINE;
        if (config_.typeset)
            offset = own;
    }
    if (j == note_.segEnd - 1)
        width += note_.segExtra;
    b.cells[b.count++] =
        TCell{U16(width), U16(offset), ch[0],
              static_cast<std::uint16_t>(attr | (ch.size() == 2 ? ATTR_PAIR_HEAD : 0)), style};
    if (ch.size() == 2)
        b.cells[b.count++] =
            TCell{0, 0, ch[1], static_cast<std::uint16_t>(attr | ATTR_PAIR_TAIL), style};
    b.x += width;
}

// Where character j of the current segment is drawn: on the first sub-line
// at its place, on the second beside its partner there.
int TLayoutEngine::NotePlace(int j) const
{
    const int s = note_.segStart;
    if (j >= note_.segSplit && config_.typeset)
        return note_.segX + notePrefix_[j] - notePrefix_[note_.segSplit];
    const int along = j < note_.segSplit ? j : s + (j - note_.segSplit);
    return note_.segX + notePrefix_[along] - notePrefix_[s];
}

// After a character or group of the note: the end of a segment that ends its
// display line, and the choice of the next one.
void TLayoutEngine::NoteWritten(TAtomBuild& b)
{
    if (note_.next < note_.segEnd)
        return;
    if (note_.segEndsLine)
        EndLineHere(b, true);
    if (note_.next >= static_cast<int>(noteMayEnd_.size()))
        note_.active = false;
    else
        PlanNoteSegment(b.room, b.x, true);
}

TLayoutEngine::TRubyText TLayoutEngine::RubyTextOf(const TLineAtoms& t, std::int32_t r)
{
    TRubyText rt;
    if (r < 0)
        return rt;
    const TTextEntry& ruby = t.Ruby[r];
    rt.text = t.Text(ruby);
    rt.attr = t.wdrpinfo(ruby);
    rt.style = t.styles(ruby);
    int cnt = 0;
    rt.width = GetStringSize(true, cnt, rt.text, rt.attr);
    return rt;
}

// A group inside a 割り注 note: its base is note text, its strings centred
// where the base is drawn.
void TLayoutEngine::LayOutNoteGroup(TAtomBuild& b, const TAtomText& a, TUnitStyle sides,
                                    const TRubyText& rr, const TRubyText& lr)
{
    const std::u16string_view text = a.text;
    const std::uint8_t* sattr = a.attr;
    const TUnitStyle* sstyle = a.style;
    const std::size_t len0 = CodePointLength(text, 0);
    if (!note_.active)
        StartNote(b, a.index, 0, text.substr(0, len0),
                  sattr ? CellAttr(text.substr(0, len0), sattr[0]) : 0, sstyle[0] | sides);
    const int j0 = note_.next;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = CodePointLength(text, i);
        const std::u16string_view ch = text.substr(i, len);
        const std::uint16_t attr = sattr ? CellAttr(ch, sattr[i]) : 0;
        WriteNoteCell(b, ch, attr | ATTR_RUBY_BASE, sstyle[i] | sides);
        i += len;
    }
    const int at = NotePlace(j0);
    const int w = notePrefix_[note_.next] - notePrefix_[j0];
    constexpr TUnitStyle kInNote = unit_style::kWarichu << unit_style::kInsetShift;
    for (const TRubyText* r : {&rr, &lr}) {
        if (r->text.empty())
            continue;
        const int from = b.count;
        WriteRubyCells(std::max(0, at + (w - r->width) / 2), *r, b.cells, b.count);
        for (int k = from; k < b.count; ++k)
            b.cells[k].style = (r->style ? r->style[k - from] : 0) | kInNote;
    }
    NoteWritten(b);
}

// A ruby group: the base as wide as the widest of itself and its strings
// (spread when narrower), each string centred on it.
template <bool kBlocks>
void TLayoutEngine::LayOutRubyGroup(TAtomBuild& b, const TAtomText& a, std::int32_t right,
                                    std::int32_t left)
{
    const std::u16string_view text = a.text;
    // Typeset ruby is half as big as its own base, larger or smaller type
    // included.
    rubyPercent_ = config_.typeset && a.style && !text.empty() ? TypePercent(a.style[0]) : 100;
    const TRubyText rr = RubyTextOf(b.t, right);
    const TRubyText lr = RubyTextOf(b.t, left);
    // Aligned text that would start inside the group starts after it.
    if (kBlocks && !b.aligning) {
        const int groupEnd =
            b.count + static_cast<int>(text.size() + rr.text.size() + lr.text.size());
        if (b.alignCell < groupEnd)
            b.alignCell = groupEnd;
    }
    // Only a styled line says on which side its strings sit, so an
    // as-written layout keeps style-free cells.
    TUnitStyle sides = 0;
    if (b.styled) {
        if (!rr.text.empty())
            sides |= unit_style::kRubyRight;
        if (!lr.text.empty())
            sides |= unit_style::kRubyLeft;
    }
    if (kBlocks && a.style && !text.empty() && IsWarichu(a.style[0])) {
        LayOutNoteGroup(b, a, sides, rr, lr);
        return;
    }
    if (!config_.typeset || left >= 0 || right < 0) {
        WriteRubyGroup<kBlocks>(b, a, rr, lr, sides, TOverhangSides::None);
        return;
    }
    // A group that would leave its line loose is divided at its end, its
    // reading in proportion, as often as it needs.
    TAtomText base = a;
    TRubyText ruby = rr;
    for (TGroupSplit split; (split = SplitOfGroup(b, base, ruby)).base > 0;) {
        TAtomText head = base;
        head.text = base.text.substr(0, split.base);
        const TRubyText part = RubyPart(ruby, 0, split.ruby);
        WriteRubyGroup<kBlocks>(b, head, part, lr, sides, TOverhangSides::Before);
        EndLineHere(b, true);
        base.text.remove_prefix(split.base);
        base.attr = base.attr ? base.attr + split.base : nullptr;
        base.style = base.style ? base.style + split.base : nullptr;
        base.unit = base.unit < 0 ? -1 : base.unit + static_cast<int>(split.base);
        ruby = RubyPart(ruby, split.ruby, ruby.text.size() - split.ruby);
    }
    WriteRubyGroup<kBlocks>(b, base, ruby, lr, sides, TOverhangSides::Both);
}

// How far a right string wider than its base (mw wide) may lie beside the
// characters before and after the group: up to one ruby character (half the wider's
// excess at most) onto a neighbour that takes it on the same display line,
// never onto one a string already lies beside, nor past the line's end.
TLayoutEngine::TOverhang TLayoutEngine::OverhangOf(const TAtomBuild& b, const TAtomText& a, int mw,
                                                   const TRubyText& ruby, bool after)
{
    const int excess = ruby.width - mw;
    if (excess <= 0 || ruby.text.empty())
        return {};
    const int most = std::min(excess / 2, metrics_->CellPixels() / 2);
    TOverhang o;
    const int prev = b.count - 1;
    if (prev >= starts_.back() && prev != overhungCell_) {
        const TCell& c = b.cells[prev];
        if (!(c.attr & (ATTR_RUBY | ATTR_RUBY_BASE | ATTR_FILLER | ATTR_PAIR_TAIL)) &&
            TakesRubyOverhang(c.code) && c.style == 0)
            o.before = std::min(most, static_cast<int>(c.advance));
    }
    const std::size_t p = a.index + 1;
    // Only a styled line has left strings (and leftOfAtom_ for its atoms).
    if (after && p < b.t.Str.size() && rubyOfAtom_[p] < 0 && (!b.styled || leftOfAtom_[p] < 0)) {
        const TTextEntry& next = b.t.Str[p];
        const std::u16string_view text = b.t.Text(next);
        const TUnitStyle* style = b.t.styles(next);
        if (!text.empty() && TakesRubyOverhang(text[0]) && (!style || style[0] == 0)) {
            const int cell = metrics_->CellPixels();
            if (b.x + std::max(mw, ruby.width - o.before - most) + cell <= b.room)
                o.after = most;
        }
    }
    return o;
}

TLayoutEngine::TRubyText TLayoutEngine::RubyPart(const TRubyText& ruby, std::size_t from,
                                                 std::size_t length)
{
    TRubyText part;
    part.text = ruby.text.substr(from, length);
    part.attr = ruby.attr ? ruby.attr + from : nullptr;
    part.style = ruby.style ? ruby.style + from : nullptr;
    int count = 0;
    part.width = GetStringSize(true, count, part.text, part.attr);
    return part;
}

// Where a group with a right string divides at the end of the display line:
// only when it does not fit there and moving it on whole would leave the
// line less than four fifths full (or it is longer than a line), at the last
// base character that lets the first part, its reading cut in proportion,
// fit, and where kinsoku allows the break. None: base 0.
TLayoutEngine::TGroupSplit TLayoutEngine::SplitOfGroup(const TAtomBuild& b, const TAtomText& a,
                                                       const TRubyText& ruby)
{
    const std::u16string_view text = a.text;
    // Groups of fewer than three characters are never divided.
    if (text.size() < 3 || ruby.text.size() < 2)
        return {};
    int count = 0;
    const int mw = GetStringSize(false, count, text, a.attr, a.unit);
    const int w = std::max(mw, ruby.width);
    const int left = b.room - b.x;
    if (w <= left || count < 3 || ruby.text.size() < 2 || mw <= 0 ||
        (w <= b.room && left * 5 <= b.room))
        return {};
    TGroupSplit best;
    int bw = 0;
    std::size_t m = 0;
    int rw = 0;
    for (std::size_t k = 0; k < text.size();) {
        const std::size_t len = CodePointLength(text, k);
        const std::u16string_view ch = text.substr(k, len);
        std::uint16_t attr = a.attr ? CellAttr(ch, a.attr[k]) : 0;
        const std::uint16_t own = attr;
        bw += BaseAdvance(ch, attr, a.unit < 0 ? -1 : a.unit + static_cast<int>(k));
        k += len;
        if (k >= text.size())
            break;
        // The reading up to the same share of its width.
        const std::int64_t share = static_cast<std::int64_t>(ruby.width) * bw / mw;
        while (m < ruby.text.size()) {
            const std::size_t rl = CodePointLength(ruby.text, m);
            const std::u16string_view rc = ruby.text.substr(m, rl);
            const int adv = RubyAdvance(rc, ruby.attr ? CellAttr(rc, ruby.attr[m]) : 0);
            if (rw + adv > share && m > 0)
                break;
            rw += adv;
            m += rl;
        }
        if (m >= ruby.text.size())
            break;
        if (std::max(bw, rw) > left)
            break;
        const std::u16string_view next = text.substr(k, CodePointLength(text, k));
        const std::uint16_t nextAttr = a.attr ? CellAttr(next, a.attr[k]) : 0;
        if (!(own & ATTR_PROH_END) && !(nextAttr & ATTR_PROH_TOP))
            best = {k, m};
    }
    return best;
}

// The cells of a ruby group, and a break after them when they overflow.
template <bool kBlocks>
void TLayoutEngine::WriteRubyGroup(TAtomBuild& b, const TAtomText& a, const TRubyText& rr,
                                   const TRubyText& lr, TUnitStyle sides, TOverhangSides overhang)
{
    const std::u16string_view text = a.text;
    const int first = b.count;
    int mcnt = 0;
    const int mw = GetStringSize(false, mcnt, text, a.attr, a.unit);
    const TOverhang over = overhang == TOverhangSides::None
                               ? TOverhang{}
                               : OverhangOf(b, a, mw, rr, overhang == TOverhangSides::Both);
    // The right string lies over.before beside the cell before and
    // over.after beside the one after; the base stays centred on it.
    const int w = std::max({mw, rr.width - over.before - over.after, lr.width});
    if (mw < w) {
        WriteRubyBaseCode(b.li, text, b.count, w - mw, mcnt, a.attr, a.unit);
        ShiftBase(b.cells + first, b.count - first, (over.after - over.before) / 2);
    } else {
        WriteMainBaseCode(b.li, text, b.count, a.attr, a.unit);
    }
    if (over.after > 0)
        overhungCell_ = b.count + static_cast<int>(rr.text.size() + lr.text.size());
    WriteRubyCells(b.x + (w + over.after - over.before - rr.width) / 2, rr, b.cells, b.count);
    WriteRubyCells(b.x + (w - lr.width) / 2, lr, b.cells, b.count);
    // Every unit has its cell, in order: base, right string, left string.
    if (b.styled) {
        TCell* c = b.cells + first;
        CopyStyles(c, a.style, text.size(), sides);
        c += text.size();
        // Scaled ruby carries its base's type, to be drawn at its size.
        const TUnitStyle type =
            rubyPercent_ != 100 && a.style
                ? a.style[0] & (unit_style::kHeadingMask | unit_style::kSizeMask)
                : 0;
        CopyStyles(c, rr.style, rr.text.size(), type);
        CopyStyles(c + rr.text.size(), lr.style, lr.text.size(), type);
    }
    b.x += w;
    if (b.x > b.room && !(kBlocks && RunGoesOn(a.unit + static_cast<int>(text.size()) - 1))) {
        LookAhead(b, a, text.size());
        BreakLine(b);
    }
}

// The unit ch at offset i of an atom of a line with block attributes or
// measured styles: a 割り注 note's character, a picture, or a cell of its
// own advance.
void TLayoutEngine::LayOutBlockUnit(TAtomBuild& b, const TAtomText& a, std::size_t i,
                                    std::u16string_view ch, std::uint16_t attr)
{
    if (b.afterFigure)
        LeaveFigure(b);
    const TUnitStyle style = a.style ? a.style[i] : 0;
    if (IsWarichu(style)) {
        attr = NoteAttr(attr, a.unit < 0 ? -1 : a.unit + static_cast<int>(i), style);
        if (!note_.active)
            StartNote(b, a.index, i, ch, attr, style);
        WriteNoteCell(b, ch, attr, style);
        NoteWritten(b);
        return;
    }
    const std::size_t len = ch.size();
    const int u = a.unit + static_cast<int>(i);
    int adv = BaseAdvance(ch, attr, u);
    if (config_.typeset && config_.vertical && unit_style::Inset(style) == unit_style::kOkurigana)
        adv = OkuriganaRoom(b, a, i + len, ch, attr);
    if (config_.typeset) {
        if (IsInseparable(ch[0]))
            adv = RunAdvance(b, a, i, adv);
        if (!(style & (unit_style::kTateChuYoko | unit_style::kSideways)))
            b.x -= JoinPunctuation(b.cells, b.count, starts_.back(), ch[0]);
        else if (const TPunct p = PunctOf(ch[0]); p == TPunct::Closing || p == TPunct::Stop)
            NoteClosing(b.count);
    }
    TCell& c = b.cells[b.count++];
    c = TCell{U16(adv), 0, ch[0], attr, style};
    if (len == 2) {
        c.attr |= ATTR_PAIR_HEAD;
        b.cells[b.count++] =
            TCell{0, 0, ch[1], static_cast<std::uint16_t>(attr | ATTR_PAIR_TAIL), style};
    }
    b.x += adv;
    if (style & unit_style::kPicture) {
        const TPictureCell* picture = PictureAt(pictures_, u);
        if (picture && picture->figure) {
            figures_.push_back(
                {b.count - static_cast<int>(len), PictureExtent(*picture, b.room).across});
            b.afterFigure = true;
        }
    }
    // A 縦中横 run is one piece: it breaks as a whole, after its last unit.
    if (b.x > b.room && !RunGoesOn(u + static_cast<int>(len) - 1)) {
        LookAhead(b, a, i + len);
        BreakLine(b);
    }
}

// The units of an atom without ruby in a line with block attributes or
// measured styles, each a cell or part of a 割り注 note.
void TLayoutEngine::LayOutUnits(TAtomBuild& b, const TAtomText& a)
{
    const std::u16string_view text = a.text;
    const int first = b.count;
    // The unit of this atom the aligned text starts at, if any.
    std::size_t alignAt = std::u16string_view::npos;
    if (!b.aligning && b.alignCell < b.count + static_cast<int>(text.size()))
        alignAt = static_cast<std::size_t>(b.alignCell - b.count);
    for (std::size_t i = 0; i < text.size();) {
        if (i >= alignAt) {
            StartAligned(b);
            alignAt = std::u16string_view::npos;
        }
        if (config_.typeset) {
            if (const std::size_t end = BodyRunEnd(b, a, i, alignAt); end > i) {
                LayOutBodyUnits<true>(b, a, i, end);
                i = end;
                continue;
            }
        }
        const std::size_t len = CodePointLength(text, i);
        const std::u16string_view ch = text.substr(i, len);
        const std::uint16_t attr = a.attr ? CellAttr(ch, a.attr[i]) : 0;
        LayOutBlockUnit(b, a, i, ch, attr);
        i += len;
    }
    // Breaks leave the cells where they are: their styles can follow.
    CopyStyles(b.cells + first, a.style, text.size(), 0);
}

// The units of an atom without ruby in body type, each a cell: the most of
// every text, so the fill and the cell count stay in locals between breaks.
template <bool kTypeset>
void TLayoutEngine::LayOutBodyUnits(TAtomBuild& b, const TAtomText& a, std::size_t from,
                                    std::size_t to)
{
    const std::u16string_view text = a.text;
    to = std::min(to, text.size());
    const std::uint8_t* const sattr = a.attr;
    // Turned Latin of a typeset line, and the quarter em beside it.
    const std::uint8_t* const forms =
        kTypeset && a.unit >= 0 && !form_.empty() ? form_.data() + a.unit : nullptr;
    TCell* const cells = b.cells;
    const int first = b.count;
    int x = b.x;
    int count = b.count;
    for (std::size_t i = from; i < to;) {
        const std::size_t len = CodePointLength(text, i);
        const std::u16string_view ch = text.substr(i, len);
        std::uint16_t attr = sattr ? CellAttr(ch, sattr[i]) : 0;
        int adv = 0;
        if (kTypeset && forms && forms[i])
            adv = FormAdvance(ch, attr, a.unit + static_cast<int>(i), forms[i]) +
                  (forms[i] & kFormQuarterAfter ? metrics_->CellPixels() / 4 : 0);
        else
            adv = metrics_->GetFontWidth(ch, attr);
        if constexpr (kTypeset) {
            if (IsInseparable(ch[0])) {
                b.count = count;
                b.x = x;
                adv = RunAdvance(b, a, i, adv);
            }
            if (PunctOf(ch[0]) != TPunct::None)
                x -= JoinPunctuation(cells, count, starts_.back(), ch[0]);
        }
        TCell& c = cells[count++];
        c = TCell{U16(adv), 0, ch[0], attr};
        if (len == 2) {
            c.attr |= ATTR_PAIR_HEAD;
            cells[count++] = TCell{0, 0, ch[1], static_cast<std::uint16_t>(attr | ATTR_PAIR_TAIL)};
        }
        x += adv;
        if (x > b.room) {
            b.x = x;
            b.count = count;
            if constexpr (kTypeset)
                LookAhead(b, a, i + len);
            BreakLine(b);
            x = b.x;
        }
        i += len;
    }
    b.x = x;
    b.count = count;
    CopyStyles(cells + first, a.style ? a.style + from : nullptr, to - from, 0);
}

std::size_t TLayoutEngine::BodyRunEnd(const TAtomBuild& b, const TAtomText& a, std::size_t i,
                                      std::size_t alignAt) const
{
    if (b.afterFigure || a.unit < 0)
        return i;
    const std::size_t end = std::min(a.text.size(), alignAt);
    const std::uint8_t* form = form_.empty() ? nullptr : form_.data() + a.unit;
    while (i < end && (!a.style || a.style[i] == 0) &&
           (!form || (form[i] & ~(kFormTurned | kFormQuarterAfter)) == 0))
        ++i;
    return i;
}

void TLayoutEngine::NoteClosing(int count)
{
    while (!closings_.empty() && closings_.back() >= count)
        closings_.pop_back();
    closings_.push_back(count);
}

// In typeset lines the spaces of punctuation side by side do not add up: a
// closing bracket, 、 or 。 before more punctuation gives up the half em after
// it (。」 、」 」、 」「 」・). Called before the cell of code is written at
// count, the display line starting at lineStart; returns what was taken.
int TLayoutEngine::JoinPunctuation(TCell* cells, int count, int lineStart, char16_t code)
{
    const TPunct own = PunctOf(code);
    if (own == TPunct::None)
        return 0;
    if (own == TPunct::Closing || own == TPunct::Stop)
        NoteClosing(count);
    if (count <= lineStart)
        return 0;
    TCell& before = cells[count - 1];
    const TPunct p = PunctOf(static_cast<char16_t>(before.code));
    if ((p != TPunct::Closing && p != TPunct::Stop) || !IsTrimmable(before))
        return 0;
    const int taken = before.advance / 2;
    before.advance = U16(before.advance - taken);
    before.offset = U16(taken);
    return taken;
}

// Kanbun okurigana in a typeset column stand beside their kanji from its
// middle on, taking no length; the last of a run longer than the half cell
// left takes the rest, so the next kanji (and its okurigana) start after it.
// `after` is the offset in a of the unit after this one.
int TLayoutEngine::OkuriganaRoom(const TAtomBuild& b, const TAtomText& a, std::size_t after,
                                 std::u16string_view ch, std::uint16_t attr)
{
    using namespace unit_style;
    TUnitStyle next = 0;
    if (after < a.text.size()) {
        next = a.style ? a.style[after] : 0;
    } else if (a.index + 1 < b.t.Str.size()) {
        const TUnitStyle* s = b.styled ? b.t.styles(b.t.Str[a.index + 1]) : nullptr;
        next = s ? s[0] : 0;
    }
    if (Inset(next) == kOkurigana && !(next & kRunStart))
        return 0;
    int n = 1;
    const std::size_t i = after - ch.size();
    const bool first = a.style && (a.style[i] & kRunStart);
    for (int k = b.count - 1; k >= 0 && !first; --k) {
        const TCell& c = b.cells[k];
        if (c.attr & ATTR_PAIR_TAIL)
            continue;
        if (Inset(c.style) != kOkurigana)
            break;
        ++n;
        if (c.style & kRunStart)
            break;
    }
    const int step = metrics_->GetFontWidth(ch, static_cast<std::uint16_t>(attr | ATTR_RUBY));
    return std::max(0, n * step - metrics_->CellPixels() / 2);
}

// Before the cell of unit i of a: when it starts a run of one leader or dash
// that overflows the display line, how it is set: shorter, or parting where
// the line ends when it is wider than the line.
void TLayoutEngine::NoteLongRun(const TAtomBuild& b, const TAtomText& a, std::size_t i, int advance)
{
    const std::u16string_view text = a.text;
    if (i > 0 && text[i - 1] == text[i])
        return;
    std::size_t n = i + 1;
    while (n < text.size() && text[n] == text[i])
        ++n;
    const std::int64_t width = static_cast<std::int64_t>(n - i) * advance;
    if (b.x + width <= b.room || advance <= 0)
        return;
    // A long filler before a short text without punctuation that ends the
    // line (a title and its author or page in a list of contents), or ending
    // the line itself (a rule): set shorter, down to a pair, to keep the line
    // whole.
    if (n - i >= kFillerRun && a.index + 1 == b.t.Str.size()) {
        std::int64_t tail = 0;
        // A rule: white space and the run make the line.
        bool words = n == text.size() && a.index == 0 &&
                     std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i),
                                 [](char16_t c) { return IsSpaceChar(c); });
        bool sentence = false;
        for (std::size_t k = n; k < text.size();) {
            const std::size_t len = CodePointLength(text, k);
            const std::u16string_view ch = text.substr(k, len);
            tail += metrics_->GetFontWidth(ch, a.attr ? CellAttr(ch, a.attr[k]) : 0);
            const TPunct punct = PunctOfCode(ch[0]);
            sentence = sentence || punct == TPunct::Stop;
            words = words || (punct == TPunct::None && !IsSpaceChar(ch[0]));
            k += len;
        }
        const std::int64_t hidden = (b.x + width + tail - b.room + advance - 1) / advance;
        if (words && !sentence && hidden + 2 <= static_cast<std::int64_t>(n - i)) {
            fillerShownFrom_ = b.count + static_cast<int>(hidden);
            return;
        }
    }
    // Longer than a line: it parts between its pairs.
    if (width > b.room) {
        longRunStart_ = b.count;
        longRunEnd_ = b.count + static_cast<int>(n - i);
    }
}

int TLayoutEngine::RunAdvance(const TAtomBuild& b, const TAtomText& a, std::size_t i, int advance)
{
    NoteLongRun(b, a, i, advance);
    return b.count < fillerShownFrom_ ? 0 : advance;
}

// Cells carried to a shorter display line than the one they left can
// overflow it with nothing after them to break it.
void TLayoutEngine::BreakOverflow(TAtomBuild& b)
{
    b.nextCode = 0;
    while (b.x > b.room && b.count - starts_.back() > 1) {
        const int before = starts_.back();
        BreakLine(b);
        if (starts_.back() >= b.count) {
            starts_.pop_back();
            break;
        }
        if (starts_.back() <= before)
            break;
    }
}

// The aligned text is one display line: it goes on the display line of the
// text before it when it fits there a cell apart.
void TLayoutEngine::JoinAlignedLine(TAtomBuild& b, TAlignment& align)
{
    const int alignCell = b.alignCell;
    if (!(alignCell > 0 && alignCell < b.count && starts_.size() >= 2 &&
          starts_.back() == alignCell))
        return;
    const int l = static_cast<int>(starts_.size()) - 2;
    int before = 0;
    for (int k = starts_[l]; k < alignCell; ++k)
        before += GetCharSize(&b.cells[k]);
    int after = 0;
    for (int k = alignCell; k < b.count; ++k)
        after += GetCharSize(&b.cells[k]);
    const TLineFrame f = LineFrame(b.block, b.lw, l == 0);
    const int at = f.end - f.tail - after;
    if (f.head + before + metrics_->CellPixels() <= at) {
        b.cells[alignCell - 1].attr &= static_cast<std::uint16_t>(~ATTR_LINE_END);
        starts_.pop_back();
        align.splitLine = l;
        align.splitStart = at;
    }
}

template <bool kBlocks>
int TLayoutEngine::LayOutAtoms(const TLineAtoms& t, TLineLayout& li, int lw,
                               const TLineBlock& block, TAlignment& align)
{
    const bool framed = kBlocks && IsFramed(block);
    TAtomBuild b{t,      li,         li.cells,
                 block,  lw,         !t.style.empty(),
                 framed, align.cell, kBlocks && align.cell == 0,
                 lw};
    if (framed)
        b.room = RoomOf(b, true, b.aligning);
    if constexpr (kBlocks) {
        room_ = b.room;
        note_ = TNote{};
    }
    starts_.assign(1, 0);
    lastRunStart_ = lastRunEnd_ = -1;
    longRunStart_ = longRunEnd_ = -1;
    fillerShownFrom_ = -1;
    overhungCell_ = -1;
    hangAt_ = -1;
    closings_.clear();

    for (std::size_t p = 0; p < t.Str.size(); ++p) {
        const TTextEntry& atom = t.Str[p];
        TAtomText a;
        a.index = p;
        a.text = t.Text(atom);
        a.attr = t.wdrpinfo(atom);
        a.style = b.styled ? t.styles(atom) : nullptr;
        // The atom's offset in the line's text: measured styles and forms
        // are looked up by it.
        a.unit = kBlocks || !form_.empty() ? static_cast<int>(atom.start) : -1;
        const std::int32_t right = rubyOfAtom_[p];
        const std::int32_t left = b.styled ? leftOfAtom_[p] : -1;
        if (kBlocks && !b.aligning && b.alignCell <= b.count)
            StartAligned(b);
        if (kBlocks && b.afterFigure && (!a.text.empty() || right >= 0 || left >= 0))
            LeaveFigure(b);
        if (right >= 0 || left >= 0)
            LayOutRubyGroup<kBlocks>(b, a, right, left);
        else if constexpr (kBlocks)
            LayOutUnits(b, a);
        else
            config_.typeset ? LayOutBodyUnits<true>(b, a) : LayOutBodyUnits<false>(b, a);
    }
    if constexpr (kBlocks) {
        if (!b.aligning)
            b.alignCell = b.count; // it would have started in the last character
        if (framed)
            BreakOverflow(b);
        JoinAlignedLine(b, align);
        align.cell = b.alignCell;
    }
    if (b.count > 0)
        b.cells[b.count - 1].attr |= ATTR_LINE_END | ATTR_LOGICAL_END;
    return b.count;
}
