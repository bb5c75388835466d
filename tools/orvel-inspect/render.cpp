#include "render.h"

#include "notation_option.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#if ORVEL_WITH_GUI
#include <QGuiApplication>
#include <QString>

#include "layout/layout_engine.h"
#include "layout/position_model.h"
#include "render/font_set.h"
#include "render/page_renderer.h"
#endif

namespace {

int RenderUsage()
{
    std::fputs("usage: orvel-inspect render FILE --out PAGE.png [--width W --height H]\n"
               "                     [--vertical|--horizontal] [--offset N] [--font FACE]\n"
               "                     [--size PT] [--ruby-ratio R] [--no-justify]\n"
               "                     [--notation full|written]\n",
               stderr);
    return 2;
}

bool ParseNumber(const char* s, int min, int max, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < min || v > max)
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

int RunRender(int argc, char** argv)
{
    std::string out;
    int width = 1000;
    int height = 700;
    bool vertical = true;
    int offset = 0;
    std::string face = "ＭＳ 明朝";
    int size = 16;
    int ratio = 50;
    bool justify = true;
    TNotationMode mode = TNotationMode::Full;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (bool bad = false; ParseNotationOption(i, argc, argv, mode, bad)) {
            if (bad)
                return RenderUsage();
        } else if (arg == "--out" && hasValue) {
            out = argv[++i];
        } else if (arg == "--width" && hasValue) {
            if (!ParseNumber(argv[++i], 1, 20000, width))
                return RenderUsage();
        } else if (arg == "--height" && hasValue) {
            if (!ParseNumber(argv[++i], 1, 20000, height))
                return RenderUsage();
        } else if (arg == "--vertical") {
            vertical = true;
        } else if (arg == "--horizontal") {
            vertical = false;
        } else if (arg == "--offset" && hasValue) {
            if (!ParseNumber(argv[++i], 0, 0x7FFFFFFF, offset))
                return RenderUsage();
        } else if (arg == "--font" && hasValue) {
            face = argv[++i];
        } else if (arg == "--size" && hasValue) {
            if (!ParseNumber(argv[++i], 1, 500, size))
                return RenderUsage();
        } else if (arg == "--ruby-ratio" && hasValue) {
            if (!ParseNumber(argv[++i], 0, 1000, ratio))
                return RenderUsage();
        } else if (arg == "--no-justify") {
            justify = false;
        } else {
            return RenderUsage();
        }
    }
    if (out.empty())
        return RenderUsage();

#if ORVEL_WITH_GUI
    TCharClasses classes;
    TLoadedDocument doc;
    std::string error;
    if (!LoadDocumentInMode(argv[2], classes, mode, doc, &error)) {
        std::fprintf(stderr, "orvel-inspect: cannot read %s: %s\n", argv[2], error.c_str());
        return 1;
    }

    // Drawing needs a GUI application, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    InstallFontSubstitutions();

    // Wired as the window wires them: the same fonts, layout and renderer.
    TFontSet fonts;
    TLayoutEngine engine(fonts);
    TPositionModel position(engine);
    TPageRenderer renderer(fonts, engine, position);
    engine.is_justify = justify;
    engine.isvertwrite = vertical;
    TFontDesc desc;
    desc.Name = QString::fromStdString(face);
    desc.Size = size;
    fonts.FontChange(desc, ratio);
    fonts.RefreshFontPitch(vertical);
    fonts.SetDocumentStyles(doc.lines.styleSummary);
    position.SetDocument(&doc.lines);
    engine.SetPaintArea(width, height);
    renderer.RebuildBitmap(width, height);
    position.SetPageStartAtOffset(offset);
    renderer.DrawPage(position.displstartidx, position.displstartline);

    if (!renderer.LocalBitmap.save(QString::fromStdString(out), "PNG")) {
        std::fprintf(stderr, "orvel-inspect: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
#else
    (void)offset, (void)vertical, (void)justify, (void)mode; // read only to check the arguments
    std::fputs("orvel-inspect: this build has no fonts and cannot draw pages\n", stderr);
    return 2;
#endif
}
