// Loads arbitrary bytes as a document and checks the model's invariants.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "document/document_invariants.h"
#include "document/document_loader.h"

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
    TOrvelList lines;
    std::int32_t all = RunLoadingLoop(reader, stream, crc, classes, lines);
    std::string problem = CheckDocumentInvariants(lines, all);
    if (!problem.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
