// Real texts in both modes: in the full notation no external character with a
// code, doubled repetition mark, editorial note, gloss, emphasis mark, side
// line, bold, italic, accent group, inline style (縦中横, sizes, 割り注 …),
// kanbun mark or picture is left on the page as written, and what
// stays is what must (descriptions of characters no code names, notes whose
// quoted text the line does not hold). Prints the counts of both modes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "document/char_classes.h"
#include "document/document_invariants.h"
#include "notation/annotation_body.h"
#include "notation/annotation_scanner.h"
#include "notation/external_character.h"
#include "notation/notation_loader.h"

namespace {

enum TForm {
    kCodedCharacter,
    kDescribedCharacter,
    kRepetitionMark,
    kEditorialNote,
    kGloss,
    kStyle,
    kAccentGroup,
    kInlineStyle,
    kKanbun,
    kPicture,
    kFormCount,
};

constexpr std::array<const char*, kFormCount> kFormNames = {
    "external character with a code",
    "external character by description",
    "doubled repetition mark",
    "editorial note",
    "gloss or left ruby",
    "emphasis, side line, bold, italic",
    "accent group",
    "縦中横, sizes, 割り注 and other inline",
    "kanbun mark or okurigana",
    "picture",
};

// Names of the inline styles, in any of their shapes but a block of lines.
bool IsInlineStyleName(std::u16string_view name)
{
    for (std::u16string_view n :
         {u"縦中横", u"横組み", u"段階大きな文字", u"段階小さな文字", u"上付き小文字",
          u"下付き小文字", u"行右小書き", u"行左小書き", u"罫囲み", u"キャプション", u"割り注"})
        if (name.ends_with(n))
            return true;
    return false;
}

bool IsKanbunPoint(std::u16string_view name)
{
    constexpr std::u16string_view kMarks = u"レ一二三四上中下甲乙丙丁天地人";
    if (name.size() >= 3 && name.front() == u'（' && name.back() == u'）')
        return true;
    return !name.empty() && name.size() <= 2 &&
           name.find_first_not_of(kMarks) == std::u16string_view::npos;
}

using TCounts = std::array<long, kFormCount>;

std::size_t Count(std::u16string_view s, std::u16string_view what)
{
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != s.npos; at = s.find(what, at + what.size()))
        ++n;
    return n;
}

// The forms a piece of shown text still holds as written; a gloss counts
// only when the text before it holds what it quotes.
void CountForms(std::u16string_view s, TCounts& counts)
{
    counts[kRepetitionMark] += static_cast<long>(Count(s, u"／＼") + Count(s, u"／″＼"));
    for (std::size_t open = s.find(u'〔'); open != s.npos; open = s.find(u'〔', open + 1)) {
        const std::size_t close = s.find(u'〕', open);
        std::u16string composed;
        if (close != s.npos && ComposeAccentGroup(s.substr(open + 1, close - open - 1), composed))
            ++counts[kAccentGroup];
    }
    for (const TToken& t : ScanLine(s)) {
        if (t.kind != TTokenKind::Annotation && t.kind != TTokenKind::ExternalChar)
            continue;
        const std::u16string_view body = AnnotationBody(s, t);
        if (t.kind == TTokenKind::ExternalChar) {
            const bool coded = ResolveExternalCharacter(body).code != ExternalCharacterCode::kNone;
            ++counts[coded ? kCodedCharacter : kDescribedCharacter];
            continue;
        }
        CountForms(body, counts); // what a note left as written quotes
        const TAnnotationBody a = ClassifyAnnotationBody(body);
        if (IsEditorialNote(a.op)) {
            ++counts[kEditorialNote];
        } else if (a.op == TNotationOp::Gloss || a.op == TNotationOp::Ruby) {
            if (a.shape != TAnnotationShape::Reference ||
                s.substr(0, t.begin).find(a.target) != s.npos)
                ++counts[kGloss];
        } else if (IsEmphasis(a.op) || IsSideLine(a.op) || a.op == TNotationOp::Bold ||
                   a.op == TNotationOp::Italic) {
            ++counts[kStyle];
        } else if (a.shape == TAnnotationShape::Point && a.name.ends_with(u"入る") &&
                   a.name.find(u"（fig") != std::u16string_view::npos) {
            ++counts[kPicture];
        } else if (a.shape == TAnnotationShape::Point && IsKanbunPoint(a.name)) {
            ++counts[kKanbun];
        } else if (a.shape != TAnnotationShape::BlockStart &&
                   a.shape != TAnnotationShape::BlockEnd && IsInlineStyleName(a.name)) {
            ++counts[kInlineStyle];
        }
    }
}

TCounts CountDocument(const std::filesystem::path& path, TNotationMode mode)
{
    TCounts counts{};
    TCharClasses classes;
    TLoadedDocument doc, full;
    EXPECT_TRUE(LoadDocumentInMode(path.string(), classes, mode, doc)) << path;
    // The parts come from the full mode; both modes keep one line per line.
    EXPECT_TRUE(LoadDocumentInMode(path.string(), classes, TNotationMode::Full, full)) << path;
    EXPECT_EQ(doc.lines.size(), full.lines.size()) << path;
    EXPECT_EQ(CheckDocumentInvariants(doc.lines, doc.FileAllChars), "") << path;
    for (std::size_t i = 0; i < doc.lines.size() && i < full.lines.size(); ++i) {
        const TLineAtoms* atoms = doc.lines[i].atoms;
        if (!atoms || full.lines[i].block.part == TLinePart::SymbolKey)
            continue;
        std::u16string text;
        for (const TTextEntry& e : atoms->Str)
            text += atoms->Text(e);
        CountForms(text, counts);
        for (const TTextEntry& e : atoms->Ruby)
            CountForms(atoms->Text(e), counts);
    }
    return counts;
}

TEST(FullNotationCorpus, NoRecognisedFormIsLeftAsWritten)
{
    const std::filesystem::path dir = ORVEL_CORPUS_DIR;
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no corpus at " << dir;
    TCounts written{}, full{};
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".txt")
            continue;
        ++files;
        const TCounts w = CountDocument(entry.path(), TNotationMode::AsWritten);
        const TCounts f = CountDocument(entry.path(), TNotationMode::Full);
        for (int k = 0; k < kFormCount; ++k) {
            written[k] += w[k];
            full[k] += f[k];
            if (k != kDescribedCharacter) {
                EXPECT_EQ(f[k], 0) << entry.path().filename() << ": " << kFormNames[k];
            }
        }
    }
    ASSERT_GT(files, 0);
    std::printf("%-36s %8s %8s\n", "left on the page as written", "written", "full");
    for (int k = 0; k < kFormCount; ++k)
        std::printf("%-36s %8ld %8ld\n", kFormNames[k], written[k], full[k]);
    // Descriptions stay: the character has no code to show it by.
    EXPECT_GT(full[kDescribedCharacter], 0);
}

} // namespace
