// Loads arbitrary bytes as a document in both notation modes and checks the
// model's invariants, and that both modes keep one logical line per line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/document_invariants.h"
#include "document/document_loader.h"
#include "notation/notation_loader.h"

namespace {

void Check(const std::string& problem, const char* mode)
{
    if (!problem.empty()) {
        std::fprintf(stderr, "invariant broken (%s): %s\n", mode, problem.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const TCharClasses classes;
    // The first byte picks a small read block now and then, so line and
    // double-byte characters straddle block boundaries.
    std::size_t block = TLineReader::kBlockSize;
    if (size > 0 && data[0] < 16)
        block = data[0] + 1;
    TMemoryStream stream(data, size);
    TLineReader reader(block);
    reader.InitReadStream(stream);
    std::uint32_t crc = 0xFFFFFFFF;
    TDocumentLines lines;
    std::int32_t all = RunLoadingLoop(reader, stream, crc, classes, lines);
    Check(CheckDocumentInvariants(lines, all), "as written");

    // The same bytes in the full notation, read whole.
    TMemoryStream again(data, size);
    TLineReader lineReader(block);
    lineReader.InitReadStream(again);
    std::uint32_t crc2 = 0xFFFFFFFF;
    TDocumentLines full;
    all = AppendNotatedLines(lineReader.ReadAllLines(again, crc2), classes, full);
    Check(CheckDocumentInvariants(full, all), "full notation");
    if (full.size() != lines.size() || crc2 != crc) {
        std::fputs("the modes disagree on the lines or the checksum\n", stderr);
        std::abort();
    }
    return 0;
}
