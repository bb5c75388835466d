// Runs one line of arbitrary UTF-16 units (surrogates included, which no
// Shift_JIS file can produce) through the annotation steps and checks the result.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/document_invariants.h"
#include "document/document_loader.h"

#include "fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const TCharClasses classes;
    // Bytes map onto a small alphabet of the notation's characters so the
    // fuzzer reaches annotations quickly; the high bit selects a raw unit.
    static const char16_t alphabet[] = {u'《', u'》', u'｜', u'※',  u'［', u'＃',  u'］',  u'「',
                                        u'」', u'に', u'傍', u'点', u'水', u'準',  u'1',   u'-',
                                        u'２', u'漢', u'か', u'a',  u'、', 0xD840, 0xDC89, u'－'};
    const std::u16string line = FuzzText(data, size, alphabet);
    static TLineLoader loader(classes);
    TDocumentLines lines;
    std::int32_t linesize = loader.Append(line, 0, lines);
    std::string problem = CheckDocumentInvariants(lines, linesize);
    if (!problem.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
