// orvel-inspect: loads a document the way the reader does and prints what the
// loader made of it, for checking from outside.
//
//   orvel-inspect text FILE    the text each line of the file shows, one line each
//   orvel-inspect contents FILE  the headings, in order, as a JSON array
//   orvel-inspect load FILE    the loaded document as one JSON object
//   orvel-inspect stats FILE   checksum=XXXXXXXX lines=N chars=M
//   orvel-inspect layout FILE --width LW [--vertical] [--no-justify] [--no-prohibit]
//                [--no-prohibit-alp] [--rotate-latin] [--latin auto|turned|upright]
//                [--no-hang] [--auto-tcy] [--metrics test|real]
//                [--font FACE] [--size PT]
//                              every logical line laid out at line length LW
//   orvel-inspect render FILE --out PAGE.png [--width W --height H] [--vertical|--horizontal]
//                [--offset N] [--font FACE] [--size PT] [--ruby-ratio R] [--no-justify]
//                [--rotate-latin] [--latin auto|turned|upright] [--no-hang] [--no-auto-tcy]
//                [--scale R]
//                              the page starting at offset N drawn as the reader draws it
//                              (at R device pixels a pixel, as on a HiDPI screen),
//                              pictures taken from the file's folder
//   orvel-inspect pages FILE --width W --height H [--vertical|--horizontal] [page options]
//                              every page from the start: first and last offsets, head
//   orvel-inspect find FILE TEXT [--ruby] [--fold-width] [--fold-kana] [--fold-case]
//                              the character offset of every hit of TEXT (UTF-8), one a
//                              line: in the ruby readings too (--ruby), full-width and
//                              half-width forms (--fold-width), hiragana and katakana
//                              (--fold-kana) or capital and small letters (--fold-case)
//                              taken as equal
// Every command takes --notation full|written (default full): the text typeset
// as the notation means it, or as written with ruby, emphasis dots and coded
// external characters only. --rotate-latin turns half-width Latin on its side
// in vertical writing as written; --latin says how it stands in the full
// notation (default auto: words turned, single letters and acronyms
// upright). Two half-width digits among Japanese text are set as
// 縦中横 (vertical writing, full notation only) by layout with --auto-tcy, and
// by render and pages, as by the reader, unless --no-auto-tcy.
// orvel-inspect links only the Qt-free core; render, pages and layout
// --metrics real run orvel-inspect-gui, the same tool built with the render
// library (Qt Gui), from the same folder with the same arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/text_search.h"
#include "handoff.h"
#include "json_writer.h"
#include "layout/layout_engine.h"
#include "layout/test_metrics.h"
#include "notation_option.h"
#include "platform/utf.h"
#include "render.h"

#if ORVEL_WITH_GUI
#include <QGuiApplication>
#include <QString>

#include "render/font_set.h"
#endif

namespace {

void AppendEntries(std::string& out, const TLineAtoms& line, std::span<const TTextEntry> list,
                   bool withStyles)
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
        out += '"';
        if (withStyles) {
            out += ", \"style\": [";
            const TUnitStyle* styles = line.styles(e);
            for (std::uint32_t k = 0; k < e.length; ++k) {
                if (k)
                    out += ", ";
                out += std::to_string(styles ? styles[k] : 0);
            }
            out += ']';
        }
        out += '}';
    }
    out += ']';
}

void WriteOut(const std::string& s)
{
    std::fwrite(s.data(), 1, s.size(), stdout);
}

// Output goes out in pieces of about a megabyte, so a long document never
// sits in memory twice.
void FlushIfLarge(std::string& out)
{
    if (out.size() > (1u << 20)) {
        WriteOut(out);
        out.clear();
    }
}

// The last piece; 0 when everything reached stdout.
int Finish(const std::string& out)
{
    WriteOut(out);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

const char* PartName(TLinePart part)
{
    switch (part) {
    case TLinePart::SymbolKey:
        return "key";
    case TLinePart::Footer:
        return "footer";
    case TLinePart::Body:
        break;
    }
    return "body";
}

const char* BreakName(TPageBreak b)
{
    switch (b) {
    case TPageBreak::Page:
        return "page";
    case TPageBreak::Recto:
        return "recto";
    case TPageBreak::Spread:
        return "spread";
    case TPageBreak::Column:
        return "column";
    case TPageBreak::None:
        break;
    }
    return "none";
}

// A line's part, and those of its block attributes that are not the default.
void AppendBlock(std::string& out, const TLineBlock& b)
{
    out += ", \"part\": \"";
    out += PartName(b.part);
    out += '"';
    if (b.annotationsOnly)
        out += ", \"annotations_only\": true";
    if (b.indentFirst || b.indentRest)
        out += ", \"indent\": [" + std::to_string(b.indentFirst) + ", " +
               std::to_string(b.indentRest) + ']';
    if (b.endAlign != TLineBlock::kNoEndAlign)
        out += ", \"end_align\": " + std::to_string(b.endAlign) +
               ", \"end_align_from\": " + std::to_string(b.endAlignFrom);
    if (b.lineLimit)
        out += ", \"line_limit\": " + std::to_string(b.lineLimit);
    if (b.heading)
        out += ", \"heading\": " + std::to_string(b.heading);
    if (b.boxed)
        out += ", \"boxed\": true";
    if (b.pageCentre)
        out += ", \"page_centre\": true";
    if (b.breakBefore != TPageBreak::None) {
        out += ", \"break\": \"";
        out += BreakName(b.breakBefore);
        out += '"';
    }
}

// The as-written output is unchanged from before the full notation: its
// entries have no styles and its lines no part.
int PrintLoad(const TLoadedDocument& doc, TNotationMode mode)
{
    const bool full = mode == TNotationMode::Full;
    char head[96];
    std::snprintf(head, sizeof head,
                  "{\"checksum\": \"%08X\", \"file_all_chars\": %d, \"lines\": [",
                  static_cast<unsigned>(doc.checksum), static_cast<int>(doc.FileAllChars));
    std::string out = head;
    bool first = true;
    // The pictures are in line order, as the lines are.
    auto picture = doc.lines.pictures.begin();
    auto AppendPictures = [&](std::string& o, const TLineAtoms& atoms, auto& next) {
        if (atoms.pictures.empty())
            return;
        o += ", \"pictures\": [";
        for (std::size_t k = 0; k < atoms.pictures.size(); ++k) {
            const TPictureCell& p = atoms.pictures[k];
            o += k ? ", " : "";
            o += "{\"unit\": " + std::to_string(p.unit) +
                 ", \"width\": " + std::to_string(p.width) +
                 ", \"height\": " + std::to_string(p.height) +
                 ", \"figure\": " + (p.figure ? "true" : "false");
            if (next != doc.lines.pictures.end()) {
                o += ", \"file\": ";
                AppendJsonString(o, std::u16string(next->file.begin(), next->file.end()));
                ++next;
            }
            o += '}';
        }
        o += ']';
    };
    for (const TLogicalLineInfo& line : doc.lines) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "{\"position\": " + std::to_string(line.Position);
        out += ", \"linesize\": " + std::to_string(line.linesize);
        if (full)
            AppendBlock(out, line.block);
        if (!line.atoms) {
            out += ", \"atoms\": null, \"ruby\": null}";
        } else {
            out += ", \"atoms\": ";
            AppendEntries(out, *line.atoms, line.atoms->Str, full);
            out += ", \"ruby\": ";
            AppendEntries(out, *line.atoms, line.atoms->Ruby, full);
            AppendPictures(out, *line.atoms, picture);
            out += '}';
        }
        FlushIfLarge(out);
    }
    out += "\n]}\n";
    return Finish(out);
}

// The table of contents: [{"level": 1|2|3, "text": "…", "line": L, "offset": O}, …].
int PrintContents(const TLoadedDocument& doc)
{
    std::string out = "[";
    bool first = true;
    for (const THeading& h : doc.lines.headings) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "{\"level\": " + std::to_string(h.level) + ", \"text\": ";
        AppendJsonString(out, h.text);
        out += ", \"line\": " + std::to_string(h.line) +
               ", \"offset\": " + std::to_string(h.offset) + '}';
        FlushIfLarge(out);
    }
    out += first ? "]\n" : "\n]\n";
    return Finish(out);
}

// One output line per line of the file: the atoms' text, without ruby.
// Loads path as the reader does; false, said on standard error, when it
// cannot be read.
bool LoadOrSay(const char* path, TNotationMode mode, TLoadedDocument& doc)
{
    TCharClasses classes;
    std::string error;
    if (LoadDocumentInMode(path, classes, mode, doc, &error))
        return true;
    std::fprintf(stderr, "orvel-inspect: cannot read %s: %s\n", path, error.c_str());
    return false;
}

int PrintText(const TLoadedDocument& doc)
{
    std::string out;
    std::u16string text;
    for (const TLogicalLineInfo& line : doc.lines) {
        text.clear();
        if (line.atoms)
            for (const TTextEntry& e : line.atoms->Str)
                text += line.atoms->Text(e);
        out += Utf16ToUtf8(text);
        out += '\n';
        FlushIfLarge(out);
    }
    return Finish(out);
}

int PrintLayout(TLoadedDocument& doc, TLayoutEngine& engine, int lw, TNotationMode mode)
{
    std::string out = "{\"width\": " + std::to_string(lw) + ", \"lines\": [";
    bool first = true;
    TLineLayout layout;
    for (const TLogicalLineInfo& line : doc.lines) {
        engine.LayOutLine(lw, line, layout, false);
        out += first ? "\n" : ",\n";
        first = false;
        out += "{\"line_count\": " + std::to_string(layout.lineCount) + ", \"line_index\": [";
        for (int k = 0; k < layout.lineCount; ++k) {
            if (k)
                out += ", ";
            out += std::to_string(layout.lineStarts[k]);
        }
        out += "], \"cells\": [";
        for (int k = 0; k < layout.cellCount; ++k) {
            const TCell& c = layout.cells[k];
            if (k)
                out += ", ";
            out += '[' + std::to_string(c.advance) + ", " + std::to_string(c.offset) + ", " +
                   std::to_string(c.code) + ", " + std::to_string(c.attr);
            if (mode == TNotationMode::Full)
                out += ", " + std::to_string(c.style);
            out += ']';
        }
        out += "]}";
        // Laid-out lines are not needed again; drop their cells as we go.
        layout.Drop();
        FlushIfLarge(out);
    }
    out += "\n]}\n";
    return Finish(out);
}

int Usage()
{
    std::fputs("usage: orvel-inspect text FILE [--notation full|written]\n"
               "       orvel-inspect contents FILE [--notation full|written]\n"
               "       orvel-inspect load FILE [--notation full|written]\n"
               "       orvel-inspect stats FILE [--notation full|written]\n"
               "       orvel-inspect layout FILE --width LW [--vertical] [--no-justify]\n"
               "                     [--no-prohibit] [--no-prohibit-alp] [--rotate-latin]\n"
               "                     [--latin auto|turned|upright] [--no-hang] [--auto-tcy]\n"
               "                     [--metrics test|real] [--font FACE] [--size PT]\n"
               "                     [--notation full|written]\n"
               "       orvel-inspect render FILE --out PAGE.png [--width W --height H]\n"
               "                     [--vertical|--horizontal] [--offset N] [--font FACE]\n"
               "                     [--size PT] [--ruby-ratio R] [--no-justify]\n"
               "                     [--rotate-latin] [--latin auto|turned|upright]\n"
               "                     [--no-hang] [--no-auto-tcy] [--notation full|written]\n"
               "       orvel-inspect pages FILE --width W --height H [--vertical|--horizontal]\n"
               "                     [--font FACE] [--size PT] [--ruby-ratio R] [--no-justify]\n"
               "                     [--rotate-latin] [--latin auto|turned|upright]\n"
               "                     [--no-hang] [--no-auto-tcy] [--notation full|written]\n"
               "       orvel-inspect find FILE TEXT [--ruby] [--fold-width] [--fold-kana] "
               "[--fold-case]\n"
               "                     [--notation full|written]\n",
               stderr);
    return 2;
}

bool ParseInt(const char* s, int& value)
{
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < 0 || v > 1000000)
        return false;
    value = static_cast<int>(v);
    return true;
}

// orvel-inspect find FILE TEXT [options]: the offset of every hit, one a line.
int RunFind(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    TSearchOptions options;
    TNotationMode mode = TNotationMode::Full;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        if (bool bad = false; ParseNotationOption(i, argc, argv, mode, bad)) {
            if (bad)
                return Usage();
        } else if (arg == "--ruby") {
            options.includeRuby = true;
        } else if (arg == "--fold-width") {
            options.foldWidth = true;
        } else if (arg == "--fold-kana") {
            options.foldKana = true;
        } else if (arg == "--fold-case") {
            options.foldCase = true;
        } else {
            return Usage();
        }
    }
    TLoadedDocument doc;
    if (!LoadOrSay(argv[2], mode, doc))
        return 1;
    std::string out;
    for (const TSearchHit& hit : FindAll(doc.lines, Utf8ToUtf16(argv[3]), options)) {
        out += std::to_string(hit.offset);
        out += '\n';
        FlushIfLarge(out);
    }
    return Finish(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    if (command == "render")
        return RunRender(argc, argv);
    if (command == "pages")
        return RunPages(argc, argv);
    if (command == "find")
        return RunFind(argc, argv);
    if (command != "load" && command != "stats" && command != "layout" && command != "text" &&
        command != "contents")
        return Usage();

    int width = -1;
    bool vertical = false;
    bool justify = true;
    bool prohibit = true;
    bool prohibitAlp = true;
    bool rotateLatin = false;
    TLatinOrientation latin = TLatinOrientation::Auto;
    bool hang = true;
    bool autoTcy = false;
    bool realMetrics = false;
    std::string face = "ＭＳ 明朝";
    int size = 16;
    TNotationMode mode = TNotationMode::Full;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (bool bad = false; ParseNotationOption(i, argc, argv, mode, bad)) {
            if (bad)
                return Usage();
        } else if (command != "layout") {
            return Usage();
        } else if (ParseLatinOption(i, argc, argv, latin, bad)) {
            if (bad)
                return Usage();
        } else if (arg == "--width" && i + 1 < argc) {
            if (!ParseInt(argv[++i], width))
                return Usage();
        } else if (arg == "--vertical") {
            vertical = true;
        } else if (arg == "--horizontal") {
            vertical = false;
        } else if (arg == "--no-justify") {
            justify = false;
        } else if (arg == "--no-prohibit") {
            prohibit = false;
        } else if (arg == "--no-prohibit-alp") {
            prohibitAlp = false;
        } else if (arg == "--rotate-latin") {
            rotateLatin = true;
        } else if (arg == "--no-hang") {
            hang = false;
        } else if (arg == "--auto-tcy") {
            autoTcy = true;
        } else if (arg == "--metrics" && i + 1 < argc) {
            const std::string kind = argv[++i];
            if (kind != "test" && kind != "real")
                return Usage();
            realMetrics = kind == "real";
        } else if (arg == "--font" && i + 1 < argc) {
            face = argv[++i];
        } else if (arg == "--size" && i + 1 < argc) {
            if (!ParseInt(argv[++i], size) || size < 1 || size > 500)
                return Usage();
        } else {
            return Usage();
        }
    }
    if (command == "layout" && width < 0)
        return Usage();
#if !ORVEL_WITH_GUI && defined(ORVEL_INSPECT_GUI_NAME)
    // Real metrics are measured by the build with fonts.
    if (command == "layout" && realMetrics)
        return RunGuiBuild(argv);
#endif

    TLoadedDocument doc;
    if (!LoadOrSay(argv[2], mode, doc))
        return 1;
    if (command == "stats") {
        std::printf("checksum=%08X lines=%zu chars=%d\n", static_cast<unsigned>(doc.checksum),
                    doc.lines.size(), static_cast<int>(doc.FileAllChars));
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (command == "layout") {
        TTestMetrics testMetrics(vertical);
        TLayoutEngine engine(testMetrics);
        TLayoutConfig config;
        config.vertical = vertical;
        config.justify = justify;
        config.prohibit = prohibit;
        config.prohibitLatin = prohibitAlp;
        config.rotateLatin = rotateLatin;
        config.latinOrientation = latin;
        config.hangPunctuation = hang;
        config.autoTateChuYoko = autoTcy && mode == TNotationMode::Full;
        config.joinDashRuns = mode == TNotationMode::Full;
        config.typeset = mode == TNotationMode::Full;
        engine.Configure(config);
        if (!realMetrics)
            return PrintLayout(doc, engine, width, mode);
#if ORVEL_WITH_GUI
        // Measuring needs a GUI application, not a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        InstallFontSubstitutions();
        TFontSet fonts;
        TViewSettings view;
        view.face = QString::fromStdString(face).toStdU16String();
        view.size = size;
        fonts.Configure(view, vertical);
        engine.SetMetrics(fonts);
        return PrintLayout(doc, engine, width, mode);
#else
        std::fputs("orvel-inspect: this build has no fonts; use --metrics test\n", stderr);
        return 2;
#endif
    }
    if (command == "text")
        return PrintText(doc);
    if (command == "contents")
        return PrintContents(doc);
    return PrintLoad(doc, mode);
}
