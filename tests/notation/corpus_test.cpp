// Real texts: every annotation tokenises and classifies, and forward
// references resolve by the rules in the proportions the texts are known to
// have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "document/external_chars.h"
#include "document/line_reader.h"
#include "notation/annotation_scanner.h"
#include "notation/reference_resolver.h"
#include "platform/byte_stream.h"

#include "../support/document_writer.h"

namespace {

// The coded external characters the document layer already knows; the rest
// compare as written.
std::u16string ResolveCoded(std::u16string_view body)
{
    // The caller hands over just the body, so the mark and brackets go back on before expansion.
    // Output equal to the input means nothing was replaced, and that is reported as an empty
    // string.
    std::u16string written = u"※［＃";
    written.append(body);
    written.push_back(u'］');
    std::u16string out;
    ExpandExternalChars(written, out);
    return out == written ? std::u16string() : out;
}

bool IsKeyRule(const std::u16string& line)
{
    // The length test rejects an empty line, which all_of alone would accept, and leaves rows of
    // fewer than 40 hyphens in the text.
    return line.size() >= 40 &&
           std::all_of(line.begin(), line.end(), [](char16_t c) { return c == u'-'; });
}

// Lines of a text with its symbol key (between the first two dashed rules)
// left out: its samples are not annotations of the text.
std::vector<std::u16string> BodyLines(const std::filesystem::path& path)
{
    std::vector<std::u16string> lines;
    std::unique_ptr<TFileStream> stream = TFileStream::Open(path.string());
    if (!stream)
        return lines;
    TLineReader reader;
    reader.InitReadStream(*stream);
    std::u16string line;
    std::int32_t size = 0;
    std::uint32_t crc = 0;
    int rules = 0;
    while (reader.ReadLine(*stream, line, size, crc) >= 0) {
        // The counter is 0 before the key, 1 inside it and 2 after it. Both rules are dropped with
        // the key, but a third dashed line is kept as ordinary text because the count has reached
        // 2. A text with a single rule loses everything after it.
        if (rules < 2 && IsKeyRule(line)) {
            ++rules;
            continue;
        }
        if (rules != 1)
            lines.push_back(line);
    }
    return lines;
}

TEST(NotationCorpus, AnnotationsTokeniseAndReferencesResolve)
{
    const std::vector<std::filesystem::path> files = CorpusTexts();
    if (files.empty())
        GTEST_SKIP() << "corpus not present";

    std::map<TResolveRule, std::size_t> rules;
    std::map<TAnnotationShape, std::size_t> shapes;
    std::size_t annotations = 0, externals = 0, unknown = 0, unpaired = 0;
    std::vector<TToken> tokens;
    for (const auto& path : files) {
        for (const std::u16string& line : BodyLines(path)) {
            // The token vector is reused from line to line, so this check relies on ScanLine
            // replacing its contents: leftovers would add openings that the current line does not
            // have.
            ScanLine(line, tokens);
            // Every ［＃ opens an annotation or sits inside one; the texts
            // have no unclosed one.
            std::size_t opens = 0, covered = 0;
            // Writing the bound as i + 1 < size keeps an empty line from wrapping the unsigned
            // size.
            for (std::size_t i = 0; i + 1 < line.size(); ++i)
                opens += line[i] == u'［' && line[i + 1] == u'＃';
            for (const TToken& t : tokens) {
                if (t.kind != TTokenKind::Annotation && t.kind != TTokenKind::ExternalChar)
                    continue;
                const std::u16string_view text =
                    std::u16string_view(line).substr(t.begin, t.end - t.begin);
                // Nested openings are counted through the token that encloses them: an annotation
                // holding one inner ［＃ adds 2 here, matching the 2 found in the line.
                for (std::size_t i = 0; i + 1 < text.size(); ++i)
                    covered += text[i] == u'［' && text[i + 1] == u'＃';
                (t.kind == TTokenKind::Annotation ? annotations : externals)++;
            }
            EXPECT_EQ(opens, covered) << path.filename();

            const TLineAnnotations resolved = ResolveLine(line, tokens, ResolveCoded);
            for (const TResolvedAnnotation& a : resolved.annotations) {
                ++shapes[a.body.shape];
                unknown += a.body.op == TNotationOp::Unknown;
                // Starts and ends are tested separately, so a start and an end that both lack a
                // partner add 2.
                if (a.body.shape == TAnnotationShape::RangeStart ||
                    a.body.shape == TAnnotationShape::RangeEnd)
                    unpaired += a.partner == TResolvedAnnotation::kUnpaired;
                // Ruby notes are left out of the rule counts but stay in the shape counts, so the
                // printed number of reference shapes can exceed the total used for the ratios.
                if (a.body.shape == TAnnotationShape::Reference && !IsRubyNote(a.body.op))
                    ++rules[a.rule];
            }
        }
    }
    const std::size_t raw = rules[TResolveRule::Raw];
    const std::size_t stripped = rules[TResolveRule::Stripped];
    const std::size_t skipped = rules[TResolveRule::SkippingAnnotations];
    const std::size_t fallback = rules[TResolveRule::Fallback];
    const std::size_t none = rules[TResolveRule::NoTarget];
    const std::size_t references = raw + stripped + skipped + fallback + none;
    std::printf("annotations %zu, external characters %zu, unknown %zu, unpaired ranges %zu\n",
                annotations, externals, unknown, unpaired);
    std::printf("shapes: reference %zu, range start %zu, range end %zu, block start %zu, "
                "block end %zu, point %zu\n",
                shapes[TAnnotationShape::Reference], shapes[TAnnotationShape::RangeStart],
                shapes[TAnnotationShape::RangeEnd], shapes[TAnnotationShape::BlockStart],
                shapes[TAnnotationShape::BlockEnd], shapes[TAnnotationShape::Point]);
    std::printf("references %zu: raw %zu, stripped %zu, skipping annotations %zu, "
                "fallback %zu, no target %zu; %.2f %% end at their annotation\n",
                references, raw, stripped, skipped, fallback, none,
                100.0 * double(raw + stripped + skipped) / double(references));

    // This has to be fatal because the ratios below divide by the count. The size also gives the
    // limits their meaning: of 8001 references, 0.995 leaves room for at most 40 that do not end
    // at their annotation.
    ASSERT_GT(references, 8000u);
    // Nearly all end right before their annotation; a handful fall back to an
    // earlier occurrence or find nothing.
    EXPECT_GE(double(raw + stripped + skipped) / double(references), 0.995);
    EXPECT_GE(double(raw) / double(references), 0.95);
    // These minimums make the test fail if a rule stops being applied, even when the overall
    // ratios still hold.
    EXPECT_GE(stripped, 200u);
    EXPECT_GE(skipped, 1u);
    EXPECT_LE(fallback, 40u);
    EXPECT_LE(none, 30u);
}

} // namespace
