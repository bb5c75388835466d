// Reads arbitrary bytes as an archive: the text and a picture are looked for
// within small bounds, so that inflating past them is caught quickly, and
// whatever comes back must keep to them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/archive_reader.h"

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TArchiveLimits limits;
    limits.maxTextBytes = 1 << 20;
    limits.maxPictureBytes = 64 * 1024;
    limits.ratioSlack = 64 * 1024;
    limits.maxEntries = 2000;
    TArchiveFile text;
    std::string error;
    if (ReadArchiveTextFromMemory(data, size, text, &error, limits)) {
        if (text.bytes.size() > limits.maxTextBytes)
            Fail("the text is over its bound");
        if (text.name.find('/') != std::string::npos || text.name.find('\\') != std::string::npos)
            Fail("the text's name keeps a folder");
    } else if (error.empty() || !text.bytes.empty()) {
        Fail("a failure without a reason, or with bytes");
    }
    TArchiveFile picture;
    if (ReadArchivePictureFromMemory(data, size, "fig1_01.png", picture, &error, limits) &&
        picture.bytes.size() > limits.maxPictureBytes)
        Fail("the picture is over its bound");
    return 0;
}
