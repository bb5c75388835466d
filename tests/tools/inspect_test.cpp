// orvel-inspect's output is read by other programs: its exact form matters.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/document_writer.h"
#include "../support/zip_builder.h"

namespace {

struct ToolRun {
    int status;
    std::string out;
};

// What a shell command prints on stdout, and its status.
ToolRun RunShell(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    ToolRun run{-1, {}};
    if (!pipe)
        return run;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0)
        run.out.append(buf.data(), n);
    run.status = ::pclose(pipe);
    return run;
}

// stdout, or stderr when asked for.
ToolRun Inspect(const std::string& args, bool errors = false)
{
    return RunShell(std::string(ORVEL_INSPECT_BIN) + " " + args +
                    (errors ? " 2>&1 >/dev/null" : " 2>/dev/null"));
}

class InspectTool : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("orvel-inspect-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // abc.txt: 漢《かん》"x, an empty line, and a character outside the BMP
        // (※［＃「丈」、第４水準２-１-１］). Its checksum is the complement of
        // the standard CRC-32 of "abc.txt" followed by these bytes.
        std::ofstream(dir_ / "abc.txt", std::ios::binary)
            << "\x8a\xbf\x81\x73\x82\xa9\x82\xf1\x81\x74\"x\r\n\r\n"
               "\x81\xa6\x81\x6d\x81\x94\x81\x75\x8f\xe4\x81\x76\x81\x41\x91\xe6\x82\x53\x90\x85"
               "\x8f\x80\x82\x51\x2d\x82\x50\x2d\x82\x50\x81\x6e";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string File() const { return (dir_ / "abc.txt").string(); }

    std::filesystem::path dir_;
};

TEST_F(InspectTool, LoadPrintsTheDocumentAsJson)
{
    ToolRun run = Inspect("load " + File() + " --notation written");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        run.out,
        "{\"checksum\": \"EB520DD5\", \"file_all_chars\": 8, \"lines\": [\n"
        "{\"position\": 0, \"linesize\": 5, \"atoms\": [{\"text\": \"漢\", \"index\": 0, "
        "\"stridx\": 1, \"attr\": \"00\"}, {\"text\": \"\\\"x\", \"index\": -1, \"stridx\": -1, "
        "\"attr\": \"0104\"}], \"ruby\": [{\"text\": \"かん\", \"index\": 0, \"stridx\": -1, "
        "\"attr\": \"0000\"}]},\n"
        "{\"position\": 5, \"linesize\": 1, \"atoms\": null, \"ruby\": null},\n"
        "{\"position\": 6, \"linesize\": 2, \"atoms\": [{\"text\": \"𠂉\", \"index\": -1, "
        "\"stridx\": -1, \"attr\": \"0000\"}], \"ruby\": []}\n"
        "]}\n");
}

TEST_F(InspectTool, StatsAndLayoutAndErrors)
{
    ToolRun stats = Inspect("stats " + File() + " --notation written");
    EXPECT_EQ(stats.status, 0);
    EXPECT_EQ(stats.out, "checksum=EB520DD5 lines=3 chars=8\n");

    ToolRun layout = Inspect("layout " + File() + " --notation written --width 30 --no-justify");
    EXPECT_EQ(layout.status, 0);
    EXPECT_EQ(layout.out,
              "{\"width\": 30, \"lines\": [\n"
              "{\"line_count\": 2, \"line_index\": [0, 4], \"cells\": [[17, 1, 28450, 576], "
              "[9, 0, 12363, 640], [9, 0, 12435, 128], [9, 0, 34, 34], [9, 0, 120, 49]]},\n"
              "{\"line_count\": 1, \"line_index\": [0], \"cells\": []},\n"
              "{\"line_count\": 1, \"line_index\": [0], \"cells\": [[17, 0, 55360, 2048], "
              "[0, 0, 56457, 4144]]}\n"
              "]}\n");

    EXPECT_NE(Inspect("load " + (dir_ / "missing.txt").string()).status, 0);
    EXPECT_NE(Inspect("layout " + File()).status, 0); // no width
    EXPECT_NE(Inspect("frobnicate " + File()).status, 0);
    EXPECT_NE(Inspect("load " + File() + " --notation").status, 0);
    EXPECT_NE(Inspect("load " + File() + " --notation some").status, 0);
}

// The full notation, the default: styles on every entry, the part of each
// line, and the text each line of the file shows.
TEST_F(InspectTool, FullNotationPrintsStylesAndText)
{
    std::ofstream(dir_ / "full.txt", std::ios::binary)
        << "\x8e\x84\x81\x6d\x81\x94\x81\x75\x8e\x84"
           "\x81\x76\x82\xc9\x96\x54\x93\x5f\x81\x6e"
           "\r\n" // 私［＃「私」に傍点］
           "\x81\x6d\x81\x94\x89\xfc\x83\x79\x81\x5b"
           "\x83\x57\x81\x6e\r\n"              // ［＃改ページ］
           "\x82\xa2\x82\xeb\x81\x5e\x81\x5f"; // いろ／＼
    const std::string file = (dir_ / "full.txt").string();
    ToolRun text = Inspect("text " + file);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "私\n\nいろ〳〵\n");
    EXPECT_EQ(Inspect("text " + file + " --notation full").out, text.out);
    EXPECT_EQ(Inspect("text " + file + " --notation written").out,
              "私\n［＃改ページ］\nいろ／＼\n");

    ToolRun load = Inspect("load " + file);
    EXPECT_EQ(load.status, 0);
    EXPECT_EQ(
        load.out,
        "{\"checksum\": \"" + Inspect("stats " + file).out.substr(9, 8) +
            "\", \"file_all_chars\": 6, \"lines\": [\n"
            "{\"position\": 0, \"linesize\": 1, \"part\": \"body\", \"atoms\": [{\"text\": "
            "\"私\", \"index\": -1, \"stridx\": 1, \"attr\": \"00\", \"style\": [1]}], "
            "\"ruby\": []},\n"
            "{\"position\": 1, \"linesize\": 1, \"part\": \"body\", \"annotations_only\": true, "
            "\"atoms\": null, \"ruby\": null},\n"
            "{\"position\": 2, \"linesize\": 4, \"part\": \"body\", \"break\": \"page\", "
            "\"atoms\": [{\"text\": "
            "\"いろ〳〵\", \"index\": -1, \"stridx\": 1, \"attr\": \"00000301\", \"style\": "
            "[0, 0, 0, 0]}], \"ruby\": []}\n"
            "]}\n");
}

// Turned Latin and automatic 縦中横 only with their options: 24 one cell
// (0x0100, the second cell without advance), " ab" turned (0x4000) at 9 px.
TEST_F(InspectTool, LayoutOptionsTurnLatinAndCombineDigits)
{
    std::ofstream(dir_ / "forms.txt", std::ios::binary) << "\x91\xe6\x32\x34\x89\xf1 ab";
    const std::string file = (dir_ / "forms.txt").string();
    auto cells = [&](const std::string& options) {
        const ToolRun run = Inspect("layout " + file + " --width 300 --vertical " + options);
        EXPECT_EQ(run.status, 0) << options;
        const std::size_t at = run.out.find("\"cells\": ");
        return at == std::string::npos ? run.out : run.out.substr(at + 9);
    };
    EXPECT_EQ(cells("--rotate-latin --auto-tcy"),
              "[[23, 0, 31532, 0, 0], [23, 0, 50, 256, 0], [0, 0, 52, 256, 0], "
              "[23, 0, 22238, 0, 0], [9, 0, 32, 16384, 0], [9, 0, 97, 16385, 0], "
              "[9, 0, 98, 16433, 0]]}\n]}\n");
    const std::string upright = "[[23, 0, 31532, 0, 0], [23, 0, 50, 0, 0], [23, 0, 52, 0, 0], "
                                "[23, 0, 22238, 0, 0], [23, 0, 32, 0, 0], [23, 0, 97, 1, 0], "
                                "[23, 0, 98, 49, 0]]}\n]}\n";
    EXPECT_EQ(cells("--latin upright"), upright);
    // By default a word turns, with the space before it; two digits stand.
    EXPECT_EQ(cells(""), "[[23, 0, 31532, 0, 0], [23, 0, 50, 0, 0], [23, 0, 52, 0, 0], "
                         "[23, 0, 22238, 0, 0], [9, 0, 32, 16384, 0], [9, 0, 97, 16385, 0], "
                         "[9, 0, 98, 16433, 0]]}\n]}\n");
    // 縦中横 of the full notation only, as in the reader.
    EXPECT_EQ(cells("--auto-tcy --notation written"),
              "[[23, 0, 31532, 0], [23, 0, 50, 0], [23, 0, 52, 0], [23, 0, 22238, 0], "
              "[23, 0, 32, 0], [23, 0, 97, 1], [23, 0, 98, 49]]}\n]}\n");
    EXPECT_NE(Inspect("load " + file + " --rotate-latin").status, 0);

    // あいう、え on three cells: the comma hangs unless told not to.
    std::ofstream(dir_ / "hang.txt", std::ios::binary)
        << "\x82\xa0\x82\xa2\x82\xa4\x81\x41\x82\xa6";
    const std::string hang = (dir_ / "hang.txt").string();
    auto starts = [&](const std::string& options) {
        const ToolRun run = Inspect("layout " + hang + " --width 69 --vertical " + options);
        EXPECT_EQ(run.status, 0) << options;
        const std::size_t at = run.out.find("\"line_index\": ");
        return at == std::string::npos ? run.out : run.out.substr(at, 23);
    };
    EXPECT_EQ(starts(""), "\"line_index\": [0, 4], \"");
    EXPECT_EQ(starts("--no-hang"), "\"line_index\": [0, 2], \"");
}

// Sparse files: no disk space, but far more than the reader can address.
TEST_F(InspectTool, FileTooLargeToLoadIsAnErrorNotACrash)
{
    const struct {
        const char* name;
        std::uintmax_t size;
    } cases[] = {
        {"terabyte.txt", std::uintmax_t{1} << 40},
        {"just-over.txt", (std::uintmax_t{1} << 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path big = dir_ / c.name;
        std::ofstream(big, std::ios::binary) << "x";
        std::error_code ec;
        std::filesystem::resize_file(big, c.size, ec);
        if (ec)
            GTEST_SKIP() << "no sparse file of that size here: " << ec.message();
        for (const char* command : {"stats ", "load "}) {
            ToolRun run = Inspect(command + big.string(), true);
            ASSERT_TRUE(WIFEXITED(run.status));
            EXPECT_EQ(WEXITSTATUS(run.status), 1);
            EXPECT_NE(run.out.find("too large"), std::string::npos) << run.out;
        }
        std::filesystem::remove(big);
    }
}

// A text read from its zip is the same document as the text unpacked under
// its own name, in every command that prints the document.
TEST_F(InspectTool, ZippedTextPrintsAsItsUnpackedSelf)
{
    std::ifstream in(File(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::filesystem::path zip = dir_ / "abc_ruby_1.zip";
    std::ofstream(zip, std::ios::binary)
        << MakeZip({{"__MACOSX/._abc.txt", "x"}, {"abc/abc.txt", bytes}});
    for (const char* command : {"stats ", "load ", "text ", "layout "}) {
        for (const char* mode : {" --notation written", " --notation full"}) {
            SCOPED_TRACE(std::string(command) + mode);
            const std::string extra = command == std::string("layout ") ? " --width 300" : "";
            const ToolRun plain = Inspect(command + File() + mode + extra);
            const ToolRun zipped = Inspect(command + zip.string() + mode + extra);
            EXPECT_EQ(zipped.status, 0);
            EXPECT_EQ(zipped.out, plain.out);
        }
    }
    std::ofstream(dir_ / "empty.zip", std::ios::binary) << MakeZip({{"fig1_01.png", "x"}});
    const ToolRun none = Inspect("stats " + (dir_ / "empty.zip").string(), true);
    ASSERT_TRUE(WIFEXITED(none.status));
    EXPECT_EQ(WEXITSTATUS(none.status), 1);
    EXPECT_NE(none.out.find("the archive holds no text"), std::string::npos) << none.out;
}

// find prints the offset of every hit, one a line, and nothing else.
TEST_F(InspectTool, FindPrintsTheOffsetOfEveryHit)
{
    // 吾0 輩1 [わ2 が3 は4 い5] は6 猫7 [ね8 こ9] 。10 | Ａ11 Ｂ12 ｶ13 ﾞ14 猫15
    const std::string file = WriteBytes(
        (dir_ / "find.txt").string(), SjisBytes("吾輩《わがはい》は猫《ねこ》。\r\nＡＢｶﾞ猫\r\n"));
    const struct {
        const char* args;
        const char* out;
    } cases[] = {
        {"'猫'", "7\n15\n"},
        {"'輩は'", "1\n"},
        {"'ねこ'", ""},
        {"'ねこ' --ruby", "8\n"},
        {"'AB' --fold-width", "11\n"},
        {"'が' --fold-width --fold-kana", "13\n"},
        {"'が' --ruby --fold-kana --fold-width", "3\n13\n"},
        {"'わが' --ruby --notation written", "2\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Inspect("find " + file + " " + c.args);
        EXPECT_EQ(run.status, 0) << c.args;
        EXPECT_EQ(run.out, c.out) << c.args;
    }
    for (const char* bad : {"", " '猫' --bogus", " '猫' --notation some"}) {
        const ToolRun run = Inspect("find " + file + bad);
        ASSERT_TRUE(WIFEXITED(run.status)) << bad;
        EXPECT_EQ(WEXITSTATUS(run.status), 2) << bad;
    }
}

// orvel-inspect links only the Qt-free core: the commands that draw nothing
// start without Qt, and those that need fonts run the build that has them.
// The dynamic loader names every library it brings in (LD_DEBUG=libs).
TEST_F(InspectTool, OnlyTheCommandsThatNeedFontsLoadQt)
{
    const std::string png = (dir_ / "page.png").string();
    const struct {
        std::string args;
        bool loadsQt;
    } cases[] = {
        {"stats " + File(), false},
        {"load " + File(), false},
        {"layout " + File() + " --width 300 --metrics test --font X --size 20", false},
        {"find " + File() + " x", false},
#if ORVEL_INSPECT_HAS_GUI
        {"layout " + File() + " --width 300 --metrics real", true},
        {"render " + File() + " --out " + png + " --width 200 --height 150", true},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = RunShell("LD_DEBUG=libs " + std::string(ORVEL_INSPECT_BIN) + " " +
                                     c.args + " 2>&1 >/dev/null");
        EXPECT_EQ(run.status, 0);
        // The loader reports at all, so a missing Qt line means Qt was not loaded.
        EXPECT_NE(run.out.find("find library="), std::string::npos);
        EXPECT_EQ(run.out.find("libQt6") != std::string::npos, c.loadsQt);
    }
#if ORVEL_INSPECT_HAS_GUI
    std::ifstream page(png, std::ios::binary);
    std::string signature(8, '\0');
    page.read(signature.data(), 8);
    EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");
#else
    for (const std::string& args :
         {"render " + File() + " --out " + png, "pages " + File() + " --width 200 --height 150",
          "layout " + File() + " --width 300 --metrics real"}) {
        const ToolRun run = Inspect(args);
        ASSERT_TRUE(WIFEXITED(run.status)) << args;
        EXPECT_EQ(WEXITSTATUS(run.status), 2) << args;
    }
#endif
}

} // namespace
