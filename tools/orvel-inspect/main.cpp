// orvel-inspect: loads a document the way the reader does and prints what the
// loader made of it, for checking from outside.
//
//   orvel-inspect load FILE    the loaded document as one JSON object
//   orvel-inspect stats FILE   checksum=XXXXXXXX lines=N chars=M
#include <cstdio>
#include <cstring>
#include <string>

#include "document/document_loader.h"
#include "json_writer.h"

namespace {

void AppendEntries(std::string& out, const TLineAtoms& line, std::span<const TTextEntry> list)
{
    static const char hex[] = "0123456789abcdef";
    out += '[';
    bool first = true;
    for (const TTextEntry& e : list) {
        if (!first)
            out += ", ";
        first = false;
        out += "{\"text\": ";
        AppendJsonString(out, line.Text(e));
        out += ", \"index\": " + std::to_string(e.info.index);
        out += ", \"stridx\": " + std::to_string(e.info.stridx);
        out += ", \"attr\": \"";
        if (const std::uint8_t* a = line.wdrpinfo(e)) {
            for (std::uint32_t k = 0; k < e.length; ++k) {
                out += hex[a[k] >> 4];
                out += hex[a[k] & 15];
            }
        }
        out += "\"}";
    }
    out += ']';
}

void WriteOut(const std::string& s)
{
    std::fwrite(s.data(), 1, s.size(), stdout);
}

int PrintLoad(const TLoadedDocument& doc)
{
    char head[96];
    std::snprintf(head, sizeof head, "{\"checksum\": \"%08X\", \"file_all_chars\": %d, \"lines\": [",
                  static_cast<unsigned>(doc.checksum), static_cast<int>(doc.FileAllChars));
    std::string out = head;
    bool first = true;
    for (const TLogicalLineInfo& line : doc.lines) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "{\"position\": " + std::to_string(line.Position);
        out += ", \"linesize\": " + std::to_string(line.linesize);
        if (!line.atoms) {
            out += ", \"atoms\": null, \"ruby\": null}";
        } else {
            out += ", \"atoms\": ";
            AppendEntries(out, *line.atoms, line.atoms->Str);
            out += ", \"ruby\": ";
            AppendEntries(out, *line.atoms, line.atoms->Ruby);
            out += '}';
        }
        if (out.size() > (1u << 20)) {
            WriteOut(out);
            out.clear();
        }
    }
    out += "\n]}\n";
    WriteOut(out);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Usage()
{
    std::fputs("usage: orvel-inspect load FILE\n"
               "       orvel-inspect stats FILE\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return Usage();
    const std::string command = argv[1];
    if (command != "load" && command != "stats")
        return Usage();
    TCharClasses classes;
    TLoadedDocument doc;
    std::string error;
    if (!LoadDocumentFile(argv[2], classes, doc, &error)) {
        std::fprintf(stderr, "orvel-inspect: cannot read %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    if (command == "stats") {
        std::printf("checksum=%08X lines=%zu chars=%d\n", static_cast<unsigned>(doc.checksum),
                    doc.lines.size(), static_cast<int>(doc.FileAllChars));
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return PrintLoad(doc);
}
