/*
 * Turns command-line arguments into a page setup, opens one document in a reading session and
 * either draws a single page to a PNG or prints a JSON list of where its pages begin and end. Both
 * commands first fill one options struct through the same parser, then pass a callback to a helper
 * that starts Qt, applies the options and opens the document before the callback runs. The
 * callback's result becomes the exit status. Without the GUI code compiled in, the arguments are
 * still checked here, then handed to RunGuiBuild or answered with a message.
 */
#include "render.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "handoff.h"
#include "notation_option.h"

#if ORVEL_WITH_GUI
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QString>

#include "json_writer.h"
#include "layout/cell.h"
#include "layout/layout_engine.h"
#include "layout/paginator.h"
#include "layout/position_model.h"
#include "render/font_set.h"
#include "render/page_view.h"
#include "session/reading_session.h"
#endif

namespace {

// Returns the status as well as printing, so a command can end with "return RenderUsage()". 2
// marks a call that could not be run as given; 1 is kept for failures while reading or writing.
int RenderUsage()
{
    std::fputs("usage: orvel-inspect render FILE --out PAGE.png [--width W --height H]\n"
               "                     [--vertical|--horizontal] [--offset N] [--font FACE]\n"
               "                     [--size PT] [--ruby-ratio R] [--no-justify]\n"
               "                     [--rotate-latin] [--latin auto|turned|upright]\n"
               "                     [--no-hang] [--no-auto-tcy] [--scale R]\n"
               "                     [--notation full|written]\n"
               "       orvel-inspect pages FILE --width W --height H [--vertical|--horizontal]\n"
               "                     [--font FACE] [--size PT] [--ruby-ratio R] [--no-justify]\n"
               "                     [--rotate-latin] [--latin auto|turned|upright]\n"
               "                     [--no-hang] [--no-auto-tcy] [--notation full|written]\n",
               stderr);
    return 2;
}

// Accepts s only when all of it is one decimal number within min and max, both included; on
// failure value keeps what it had.
bool ParseNumber(const char* s, int min, int max, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    // The empty string needs its own test: strtol stops at once there, so *end is zero just as
    // after a full number. For "12px" end points at the "p" and the text is refused.
    if (!*s || *end || v < min || v > max)
        return false;
    value = static_cast<int>(v);
    return true;
}

// The page and how it is set, as the window would set it.
struct TPageOptions {
    // Empty means --out was not given, which RunRender refuses.
    std::string out;
    int width = 1000;
    int height = 700;
    // RunPages insists on this, since page breaks mean little without a chosen size. One of the
    // two options is enough; the other dimension keeps its default.
    bool sized = false; // --width or --height given
    bool vertical = true;
    int offset = 0;
    std::string face = "ＭＳ 明朝";
    int size = 16;
    int ratio = 50;
    bool justify = true;
    // As the reader's settings have them by default: Latin upright, two
    // half-width digits as 縦中横 (in the full notation).
    bool rotateLatin = false;
    TLatinOrientation latin = TLatinOrientation::Auto;
    bool hang = true;
    bool autoTcy = true;
    TNotationMode mode = TNotationMode::Full;
    // Device pixels for each pixel of the page (a HiDPI screen's ratio):
    // the PNG is that many times larger, the layout the same.
    double scale = 1.0;
};

// False on an argument that is not an option of the command.
bool ParseOptions(int argc, char** argv, bool render, TPageOptions& o)
{
    // Options start after the program, the command and the document. With no document the loop
    // does not run and the defaults pass, but then neither --out nor a size is set, so both
    // commands end in the usage text before argv[2] is opened.
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that lacks its value fails its own test below and falls through to the last
        // else, so it is refused like an unknown one.
        const bool hasValue = i + 1 < argc;
        // bad lives through the whole else-if chain, and each word parser resets it. A parser that
        // returns true has recognised the option, even if its value was wrong, so bad must be
        // looked at inside the branch.
        if (bool bad = false; ParseNotationOption(i, argc, argv, o.mode, bad)) {
            if (bad)
                return false;
        } else if (ParseLatinOption(i, argc, argv, o.latin, bad)) {
            if (bad)
                return false;
        } else if (render && arg == "--out" && hasValue) {
            o.out = argv[++i];
        } else if (arg == "--width" && hasValue) {
            if (!ParseNumber(argv[++i], 1, 20000, o.width))
                return false;
            o.sized = true;
        } else if (arg == "--height" && hasValue) {
            if (!ParseNumber(argv[++i], 1, 20000, o.height))
                return false;
            o.sized = true;
        } else if (arg == "--vertical") {
            o.vertical = true;
        } else if (arg == "--horizontal") {
            o.vertical = false;
        } else if (render && arg == "--offset" && hasValue) {
            if (!ParseNumber(argv[++i], 0, 0x7FFFFFFF, o.offset))
                return false;
        } else if (arg == "--font" && hasValue) {
            o.face = argv[++i];
        } else if (arg == "--size" && hasValue) {
            if (!ParseNumber(argv[++i], 1, 500, o.size))
                return false;
        } else if (arg == "--ruby-ratio" && hasValue) {
            if (!ParseNumber(argv[++i], 0, 1000, o.ratio))
                return false;
        } else if (arg == "--no-justify") {
            o.justify = false;
        } else if (arg == "--rotate-latin") {
            o.rotateLatin = true;
        } else if (arg == "--no-hang") {
            o.hang = false;
        } else if (arg == "--no-auto-tcy") {
            o.autoTcy = false;
        } else if (render && arg == "--scale" && hasValue) {
            char* end = nullptr;
            const char* v = argv[++i];
            o.scale = std::strtod(v, &end);
            // The range is written as a negated "inside" test so that "nan", which strtod accepts,
            // is refused too: both comparisons with it are false.
            if (!*v || *end || !(o.scale >= 0.5 && o.scale <= 8))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

#if ORVEL_WITH_GUI
// The reader's page machinery as the window has it: a reading session
// measuring in the fonts, its page shown through a page view.
struct TPageSetup {
    // Declaration order matters: the session is built on the fonts and the page on both, and they
    // are destroyed in reverse.
    TFontSet fonts;
    TReadingSession session{fonts};
    TPageView page{fonts, session};

    // Sets the session up as o says and opens the document at path; false
    // (with a message) when it cannot be read.
    bool Open(const TPageOptions& o, const char* path)
    {
        TReadingSession::TLoadSteps steps;
        steps.backgroundBytes = UINTMAX_MAX; // the whole text at once
        session.SetLoadSteps(steps);
        TReadingSession::TPreferences prefs;
        prefs.defaultVertical = o.vertical;
        session.SetPreferences(prefs);
        session.SetNotationMode(o.mode);
        // Options and view are read from the session, changed and set back, so fields not named
        // here keep the session's own values.
        TReadingSession::TLayoutOptions options = session.Options();
        options.justify = o.justify;
        options.rotateLatin = o.rotateLatin;
        options.latinOrientation = o.latin;
        options.hangPunctuation = o.hang;
        options.autoTateChuYoko = o.autoTcy;
        session.SetOptions(options);
        TViewSettings view = session.View();
        view.face = QString::fromStdString(o.face).toStdU16String();
        view.size = view.resetSize = o.size;
        view.rubyRatio = o.ratio;
        session.SetView(view);
        // The area is in layout pixels; scale is left out so that it cannot move line or page
        // breaks.
        session.SetPageArea(o.width, o.height);
        const TReadingSession::OpenResult opened =
            session.Open(path, QFile::decodeName(path).toStdU16String());
        if (!opened.ok) {
            std::fprintf(stderr, "orvel-inspect: cannot read %s: %s\n", path, opened.error.c_str());
            return false;
        }
        page.DocumentLoaded();
        return true;
    }
};

// Measuring and drawing need a GUI application, not a display.
void UseOffscreenIfHeadless()
{
    // A platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Opens the document with the page set as o says and runs use(setup) on it;
// the exit status.
template <class Use> int WithPage(int argc, char** argv, const TPageOptions& o, Use use)
{
    // Must come before the application object, which picks its platform plugin while being
    // constructed.
    UseOffscreenIfHeadless();
    QGuiApplication app(argc, argv);
    InstallFontSubstitutions();
    // Declared after app so that the fonts and page are gone before the application is.
    TPageSetup setup;
    if (!setup.Open(o, argv[2]))
        return 1;
    return use(setup);
}

// The first characters a page shows: base text of its display lines in
// order, ruby left out, a surrogate pair one character.
std::u16string PageHead(TPositionModel& position, const TPagePlan& plan, std::size_t count)
{
    std::u16string head;
    std::size_t chars = 0;
    for (const TPageLine& l : plan.lines) {
        const TLineLayout& lay = position.LayoutOf(l.idx);
        if (lay.cellCount == 0)
            continue;
        // A display line ends where the next one starts; the last has no next start and runs to
        // the cell count.
        const std::int32_t end =
            l.line + 1 < lay.lineCount ? lay.lineStarts[l.line + 1] : lay.cellCount;
        for (std::int32_t c = lay.lineStarts[l.line]; c < end; ++c) {
            const TCell& cell = lay.cells[c];
            if (cell.attr & (ATTR_RUBY | ATTR_FILLER))
                continue;
            // Stops at the character after the last wanted one, not on reaching count. With count
            // 8, the eighth character may be a surrogate pair whose tail comes in the next cell;
            // tails are not counted, so it is still appended, and the ninth character ends the
            // head.
            if (!(cell.attr & ATTR_PAIR_TAIL) && chars++ == count)
                return head;
            head.push_back(static_cast<char16_t>(cell.code));
        }
    }
    return head;
}
#endif

} // namespace

int RunRender(int argc, char** argv)
{
    TPageOptions o;
    if (!ParseOptions(argc, argv, true, o) || o.out.empty())
        return RenderUsage();
#if ORVEL_WITH_GUI
    return WithPage(argc, argv, o, [&o](TPageSetup& setup) {
        // The view gets its size and scale, then the session its position, before anything is
        // drawn.
        setup.page.Resize(o.width, o.height, o.scale);
        setup.session.JumpTo(o.offset);
        setup.page.Draw();
        // The format is named, so the file is a PNG whatever its extension.
        if (!setup.page.Image().save(QString::fromStdString(o.out), "PNG")) {
            std::fprintf(stderr, "orvel-inspect: cannot write %s\n", o.out.c_str());
            return 1;
        }
        return 0;
    });
#elif defined(ORVEL_INSPECT_GUI_NAME)
    return RunGuiBuild(argv);
#else
    std::fputs("orvel-inspect: this build has no fonts and cannot draw pages\n", stderr);
    return 2;
#endif
}

int RunPages(int argc, char** argv)
{
    TPageOptions o;
    if (!ParseOptions(argc, argv, false, o) || !o.sized)
        return RenderUsage();
#if ORVEL_WITH_GUI
    return WithPage(argc, argv, o, [](TPageSetup& setup) {
        // [{"first": O1, "last": O2, "head": "…"}, …], paginated from the start.
        TPositionModel& position = setup.session.Position();
        const int feeds = setup.session.PageLines();
        const std::int32_t all = setup.session.FileAllChars();
        std::string out = "[";
        std::int32_t idx = 0, line = 0;
        // An empty document skips the loop and gives an empty list.
        for (bool first = true; all > 0; first = false) {
            const TPagePlan plan = position.PlanPage(idx, line, feeds);
            // Guards the front() calls below, and keeps a plan without lines from repeating
            // forever.
            if (plan.lines.empty())
                break;
            const std::int32_t from =
                position.GetCharOffset(plan.lines.front().idx, plan.lines.front().line);
            // An exclusive end: the start of the next page, or the document's length on the last.
            // If the next page starts at 412, this one prints "last": 411 and the next "first":
            // 412, leaving no gap.
            const std::int32_t to =
                plan.last ? all : position.GetCharOffset(plan.nextIdx, plan.nextLine);
            out += first ? "\n" : ",\n";
            out += "{\"first\": " + std::to_string(from) + ", \"last\": " + std::to_string(to - 1) +
                   ", \"head\": ";
            AppendJsonString(out, PageHead(position, plan, 8));
            out += '}';
            if (plan.last)
                break;
            // The next plan resumes at the exact display line where this one stopped, which may be
            // inside the same idx.
            idx = plan.nextIdx;
            line = plan.nextLine;
        }
        // Only the opening bracket is there when no page was written, so the result is "[]" on one
        // line.
        out += out.size() > 1 ? "\n]\n" : "]\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
        // Output is buffered, so a failed write, to a full disk for example, may only show at the
        // flush.
        return std::fflush(stdout) == 0 ? 0 : 1;
    });
#elif defined(ORVEL_INSPECT_GUI_NAME)
    return RunGuiBuild(argv);
#else
    std::fputs("orvel-inspect: this build has no fonts; pages are measured in them\n", stderr);
    return 2;
#endif
}
