// Reads arbitrary bytes as a settings file, writes it back and reads that
// again: every value read must survive, writing must be stable, and changes
// made through the writer must read back. The input is also run enlarged, so
// that work growing faster than the file shows up as a timeout.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ini_file.h"

namespace {

using TDump = std::map<std::u16string, std::map<std::u16string, std::u16string>>;

// Every value a reader can get, by the names the file spells first.
TDump Dump(const TIniFile& ini)
{
    TDump dump;
    for (const std::u16string& section : ini.SectionNames()) {
        auto& keys = dump[section];
        for (const std::u16string& key : ini.KeyNames(section)) {
            const auto value = ini.ReadValue(section, key);
            if (!value) {
                std::fputs("a listed key has no value\n", stderr);
                std::abort();
            }
            keys.emplace(key, *value);
        }
    }
    return dump;
}

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// Write, read back: the same values, and writing again gives the same bytes.
void CheckRoundTrip(const TIniFile& ini)
{
    const std::string bytes = ini.ToBytes();
    const TIniFile back = TIniFile::FromBytes(bytes);
    Check(Dump(back) == Dump(ini), "values changed by a write and read");
    Check(back.ToBytes() == bytes, "writing a written file changed it");
    Check(back.Encoding() == ini.Encoding(), "encoding changed by a write and read");
}

// Text for a change: a few letters that matter to the format.
std::u16string Text(std::string_view bytes)
{
    static const char16_t alphabet[] = {u'a', u'B',  u' ', u'=', u';',  u'[',
                                        u']', u'あ', u'é', u'1', u'\t', u'x'};
    std::u16string s;
    for (char c : bytes)
        s.push_back(
            alphabet[static_cast<unsigned char>(c) % (sizeof alphabet / sizeof alphabet[0])]);
    return s;
}

// Copies of the input told apart, so that sections and keys stay distinct.
std::string Enlarge(std::string_view bytes, int copies)
{
    std::string out;
    for (int i = 0; i < copies; ++i) {
        std::string tag = "#";
        tag += std::to_string(i);
        for (char c : bytes) {
            if (c == ']' || c == '=')
                out += tag;
            out.push_back(c);
        }
        out += "\n";
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    TIniFile ini = TIniFile::FromBytes(bytes);
    CheckRoundTrip(ini);

    // The first bytes name up to three changes: section, key and value, each
    // cut from the input; a change the writer refuses must change nothing.
    std::size_t at = 0;
    for (int change = 0; change < 3 && at + 3 <= size; ++change) {
        const std::size_t n1 = data[at] % 4, n2 = data[at + 1] % 4 + 1, n3 = data[at + 2] % 6;
        at += 3;
        if (at + n1 + n2 + n3 > size)
            break;
        const std::u16string section = Text(bytes.substr(at, n1));
        const std::u16string key = Text(bytes.substr(at + n1, n2));
        const std::u16string value = Text(bytes.substr(at + n1 + n2, n3));
        at += n1 + n2 + n3;
        const std::string before = ini.ToBytes();
        if (!ini.WriteString(section, key, value)) {
            Check(ini.ToBytes() == before, "a refused change changed the file");
            continue;
        }
        const TIniFile back = TIniFile::FromBytes(ini.ToBytes());
        Check(ini.ReadValue(section, key) == back.ReadValue(section, key),
              "a written value reads back differently");
        CheckRoundTrip(ini);
    }

    // The sixteen-fold copy checks that size costs linear time; it is the
    // dearest step, so one input in eight takes it.
    if (size <= 4096 && size % 8 == 0) {
        TIniFile big = TIniFile::FromBytes(Enlarge(bytes, 16));
        CheckRoundTrip(big);
    }
    return 0;
}
