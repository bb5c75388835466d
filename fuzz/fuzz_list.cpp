// Reads arbitrary bytes as the reading-position list, looks a record up,
// stores it and reads the list back: the saved list must be sorted, hold the
// new line, keep the records it had, and never lose more than the line it
// replaced and the oldest line beyond the limit.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "storage/reading_positions.h"

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// A folder of this process's own, in memory where there is one, so that the
// durable writes stay fast; removed when the process ends.
class TScratchFolder {
public:
    TScratchFolder()
    {
        dir_ = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        dir_ += "/orvel-fuzz-list-XXXXXX";
        if (!::mkdtemp(dir_.data()))
            std::abort();
    }
    ~TScratchFolder()
    {
        std::remove(ListPath().c_str());
        std::remove((dir_ + "/orvelview.lock").c_str());
        ::rmdir(dir_.c_str());
    }
    std::string ListPath() const { return dir_ + "/orvelflist.cfg"; }

private:
    std::string dir_;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first eight bytes pick the checksum and what to store; the rest is
    // the list.
    if (size < 8)
        return 0;
    const std::uint32_t crc =
        static_cast<std::uint32_t>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3];
    const std::uint32_t dosTime = static_cast<std::uint32_t>(data[4]) << 24 | data[5] << 16;
    const std::string list(reinterpret_cast<const char*>(data) + 8, size - 8);
    static const TScratchFolder scratch;
    const std::string path = scratch.ListPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << list;
    }
    std::vector<std::string> before = SplitListLines(list);
    std::erase(before, std::string());

    TFileInfo info;
    const bool found = FindFileInfo(path, crc, info, data[6] & 1);
    Check(info.filecrc == crc, "lookup changed the checksum");
    Check(found == (info.infoidx >= 0), "lookup result and line disagree");
    info.readpos = static_cast<std::int32_t>(data[7]) * 1000 + 7;
    info.is_vertmode = !info.is_vertmode;
    if (data[6] & 2)
        info.infoidx = data[6] >> 2; // a line number another copy's save made stale

    std::string error;
    if (!AddFileInfo(path, info, dosTime, &error)) {
        Check(!error.empty(), "a failed save gave no reason");
        Check(ReadAll(path) == list, "a failed save changed the list");
        return 0;
    }
    const std::string written = ReadAll(path);
    std::vector<std::string> after = SplitListLines(written);
    std::string joined;
    for (const std::string& line : after)
        joined += line + "\r\n";
    Check(joined == written, "lines of the saved list do not all end in CR LF");
    Check(std::find(after.begin(), after.end(), std::string()) == after.end(),
          "an empty line was saved");
    Check(std::is_sorted(after.begin(), after.end(), LessIgnoringCase), "saved list not sorted");
    Check(after.size() <= std::max(before.size() + 1, ORVEL_FILEINFO_MAX) &&
              after.size() + 2 >= std::min(before.size() + 1, ORVEL_FILEINFO_MAX + 1),
          "saved list has a wrong number of lines");
    const std::string line = ConvInfo2String(info, dosTime);
    const bool dropped =
        after.size() >= ORVEL_FILEINFO_MAX && !LessIgnoringCase(after.front(), line);
    Check(dropped || std::find(after.begin(), after.end(), line) != after.end(),
          "the saved record is missing");
    // Every line it had is kept, but for the one replaced and the one dropped.
    std::vector<std::string> a = before, b = after;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<std::string> lost;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(lost));
    Check(lost.size() <= 2, "the save lost lines");

    TFileInfo again;
    FindFileInfo(path, crc, again, true);
    return 0;
}
