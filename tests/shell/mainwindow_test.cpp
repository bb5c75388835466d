/*
 * Drives the main window through opening, drawing, resizing, dropping and closing, and checks its
 * public state after each step. RecordingForm replaces the message boxes with a list, so that
 * error paths run without anyone to dismiss them. Each test has its own configuration and document
 * folders; forms made in one test share the stored reading records, which is how reopening is
 * tested. A record is found by a checksum of file name and content. Where layout or dropped files
 * are handled later, the test has to run processEvents before it looks at the result.
 */
#include "shell/mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "document/line_reader.h"

#include "../support/qt_application.h"

namespace {

struct RecordedMessage {
    QMessageBox::Icon icon;
    QString text;
    bool acceptedDrops; // whether the window took drops while the box was up
};

// The window with its message boxes recorded instead of shown.
class RecordingForm : public TForm1 {
public:
    using TForm1::TForm1;
    // In the order they were asked for; tests use the count to show that a failure is reported
    // once and that success is silent.
    std::vector<RecordedMessage> messages;
    // Optional hook for what can happen while a modal box is open. It may call back into the
    // window, and when empty it is skipped.
    std::function<void()> whileBoxIsUp;

protected:
    void ShowMessageBox(QMessageBox::Icon icon, const QString& text) override
    {
        // Recorded before the hook runs, so the entry shows the window as it was when the box came
        // up.
        messages.push_back({icon, text, acceptDrops()});
        if (whileBoxIsUp)
            whileBoxIsUp();
    }
};

// Eleven bytes, but five character offsets: each kanji takes two bytes and counts once, and the
// line breaks after text do not count. The 5 in the scroll bar ranges below comes from here.
const char kSmallSjis[] = "abc\r\n\x8a\xbf\x8e\x9a\r\n"; // abc / 漢字

QString SamplePath()
{
    return QDir(QStringLiteral(ORVEL_TEST_DATA_DIR)).filePath("../../samples/sample.txt");
}

// Dark means a gray value below 128, so a light background does not count. Pure red has gray 87
// and does count, which is why the tests that fill the page with red look at a pixel's colour
// instead.
bool HasInk(const QImage& page)
{
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                return true;
    return false;
}

// Identifies the pixel buffer an image was made with, whatever was drawn on it.
qint64 BitmapIdentity(const QImage& page)
{
    // The upper half of the key is a serial number given to the pixel data when it is made; the
    // lower half changes with every modification and is dropped.
    return page.cacheKey() >> 32;
}

// The folders are new for each test and removed with it, so no stored position or recent file
// reaches another test. A test that loops over several forms still shares one list between them.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        ASSERT_TRUE(config_.isValid());
        ASSERT_TRUE(docs_.isValid());
    }

    QString Doc(const QString& name, const std::string& bytes = kSmallSjis) const
    {
        const QString path = docs_.filePath(name);
        // Lets a name contain a folder, as in "elsewhere/novel.txt".
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // Opened without text mode, so that the line breaks reach the disk byte for byte. Writing
        // a name again replaces the old content.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }

    // Computes the key of a document's stored record: one running CRC over the file name first and
    // the content after it. The order matters, and so does the name: the same bytes under another
    // name give another key.
    static std::uint32_t Checksum(const QString& path, const std::string& bytes)
    {
        std::uint32_t crc = 0;
        FileNameCrc(crc, path.toStdString());
        Crc32UpdateBlock(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), crc);
        return crc;
    }

    std::string ListPath() const
    {
        return QDir(config_.path()).filePath("orvelflist.cfg").toStdString();
    }

    // A drag entering the window and dropped on it; the drop goes to the
    // widget that accepted the drag.
    static void Drop(TForm1& form, const QList<QUrl>& urls)
    {
        // Lives only as long as this call, while the window opens the file later, from the event
        // loop. The drop handler therefore has to take the paths before it returns.
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        // The drag has to be accepted first, because a window that refuses it gets no drop either.
        QCoreApplication::sendEvent(&form, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &drop);
    }

    QTemporaryDir config_;
    QTemporaryDir docs_;
};

TEST_F(MainWindowTest, StartsWithoutADocumentAndWithTheDesignedControls)
{
    RecordingForm form(config_.path());
    EXPECT_EQ(form.windowTitle(), "Orvel File Viewer");
    EXPECT_FALSE(form.OrvelList.has_value());
    EXPECT_FALSE(form.isvertwrite);
    EXPECT_FALSE(form.disable_chgevent);
    EXPECT_EQ(form.prev_scroll_y, -1);
    EXPECT_TRUE(form.FileHist.isEmpty());
    EXPECT_TRUE(form.is_defaultvert);
    EXPECT_EQ(form.CharClasses.WDRPTBL2, WDRPTBL_DEFAULT);
    EXPECT_TRUE(form.acceptDrops());

    const QString texts[] = {"ファイル名", "表示位置", "表示行", "全行数"};
    const int widths[] = {200, 150, 100, 100};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(form.StatusPanels[i]->text(), texts[i]);
        EXPECT_EQ(form.StatusPanels[i]->width(), widths[i]);
    }

    // isHidden is used because the form is never shown here, and isVisible would be false for both
    // bars.
    EXPECT_FALSE(form.ScrollBar1->isHidden());
    EXPECT_EQ(form.ScrollBar1->orientation(), Qt::Vertical);
    EXPECT_EQ(form.ScrollBar1->minimum(), 0);
    EXPECT_EQ(form.ScrollBar1->maximum(), 100);
    EXPECT_EQ(form.ScrollBar1->pageStep(), 10);
    EXPECT_EQ(form.ScrollBar1->property("tag").toInt(), 1);
    EXPECT_TRUE(form.ScrollBar2->isHidden());
    EXPECT_EQ(form.ScrollBar2->orientation(), Qt::Horizontal);
    // The horizontal bar runs through negative values because vertical writing starts at the right
    // edge: offset n is bar value -n, so 0 is at the far right.
    EXPECT_EQ(form.ScrollBar2->minimum(), -100);
    EXPECT_EQ(form.ScrollBar2->maximum(), 0);
    EXPECT_EQ(form.ScrollBar2->property("tag").toInt(), 2);

    EXPECT_EQ(form.CoolBar1->height(), 64);
    for (QToolButton* b : {form.ToolButton1, form.ToolButton2, form.ToolButton3}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_EQ(b->size(), QSize(64, 60));
        EXPECT_EQ(b->iconSize(), QSize(48, 48));
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_FALSE(b->icon().pixmap(48, 48).isNull()); // our pictures are linked in
    }
    EXPECT_FALSE(form.windowIcon().isNull());

    EXPECT_EQ(form.acFontZoomin->text(), "FontZoomIn");
    EXPECT_EQ(form.acFontZoomout->text(), "acFontZoomout");
    EXPECT_TRUE(form.acFontZoomin->shortcut().isEmpty());
    EXPECT_TRUE(form.acFontZoomout->shortcut().isEmpty());
}

TEST_F(MainWindowTest, PageAreaFillsTheWindowBesideTheVisibleBar)
{
    RecordingForm form(config_.path());
    form.show();
    // The layout is settled only when its events have run; before that the sizes are not final.
    QCoreApplication::processEvents();
    const QSize client = form.centralWidget()->size();
    // Only the visible bar takes room: beside the page for horizontal writing, and below it once a
    // document in vertical writing is open.
    EXPECT_EQ(form.Panel1->width() + form.ScrollBar1->width(), client.width());
    EXPECT_EQ(form.Panel1->height(), client.height());
    EXPECT_EQ(form.PaintBox1->size(), form.Panel1->size());

    ASSERT_TRUE(form.OpenSelectedFile(Doc("doc.txt"))); // vertical writing
    QCoreApplication::processEvents();
    EXPECT_EQ(form.Panel1->width(), client.width());
    EXPECT_EQ(form.Panel1->height() + form.ScrollBar2->height(), client.height());
    EXPECT_EQ(form.PaintBox1->size(), form.Panel1->size());
}

TEST_F(MainWindowTest, StartsWithTheDefaultFontAndABlankPageOfThePaintBoxSize)
{
    RecordingForm form(config_.path());
    EXPECT_EQ(form.Fonts.MainFont.Name, "ＭＳ 明朝");
    EXPECT_EQ(form.Fonts.MainFont.Size, 16);
    // Ruby text is half the size of the main font, 8 for 16.
    EXPECT_EQ(form.Fonts.RubyFont.Size, 8);
    EXPECT_TRUE(form.Fonts.LocalPen.has_value());
    form.show();
    QCoreApplication::processEvents();
    const QImage& page = form.Renderer.LocalBitmap;
    EXPECT_EQ(page.size(), form.PaintBox1->size());
    EXPECT_FALSE(HasInk(page));
    // With no document the writing is horizontal, so a line runs along the width of the paint box.
    EXPECT_EQ(form.Engine.GetTrueAreaWidth(), form.PaintBox1->width());
}

TEST_F(MainWindowTest, OpenedDocumentIsDrawnAndShownAsItsPageBitmap)
{
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical);
        RecordingForm form(config_.path());
        // Set before opening, because it decides the direction of a document that has no record.
        // The second pass opens the same file from the same configuration folder, so it relies on
        // the first form leaving no record behind; that form is destroyed without close().
        form.is_defaultvert = vertical;
        form.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(form.OpenSelectedFile(SamplePath()));
        QCoreApplication::processEvents(); // the bar of the direction takes its room
        EXPECT_EQ(form.Engine.isvertwrite, vertical);
        EXPECT_EQ(form.Fonts.IsVertWrite(), vertical);

        const QImage& page = form.Renderer.LocalBitmap;
        ASSERT_EQ(page.size(), form.PaintBox1->size());
        EXPECT_TRUE(HasInk(page));
        // Columns start at the right, lines at the top.
        const QImage firstLine =
            vertical ? page.copy(page.width() * 3 / 4, 0, page.width() / 4, page.height())
                     : page.copy(0, 0, page.width(), page.height() / 4);
        // Ink somewhere on the page is not enough: a page drawn from the wrong corner would pass
        // that check but leave this quarter empty.
        EXPECT_TRUE(HasInk(firstLine));
        // Painting is a plain copy of the page bitmap.
        const QImage shown = form.PaintBox1->grab().toImage().convertToFormat(page.format());
        // Image comparison also fails on different formats, hence the conversion of the grabbed
        // picture first.
        EXPECT_EQ(shown, page);
        EXPECT_EQ(form.Position.dispstartchar, 0);
        EXPECT_EQ(form.CurrentOrvelInfo.is_vertmode, vertical);
    }
}

TEST_F(MainWindowTest, RendererMovesTheBarsWhileTheirChangeEventsAreHeldOff)
{
    RecordingForm form(config_.path());
    ASSERT_TRUE(form.OpenSelectedFile(SamplePath()));
    std::vector<bool> heldOff;
    // Connected after the document is open, so only the changes made by the one redraw below are
    // recorded.
    for (QScrollBar* bar : {form.ScrollBar1, form.ScrollBar2})
        QObject::connect(bar, &QScrollBar::valueChanged,
                         [&] { heldOff.push_back(form.disable_chgevent); });
    form.Renderer.Redrawbitmap(false, -1, -1, 40);
    // One change for each bar, both made while the flag was up. Without the flag, moving a bar
    // would look like the reader scrolling and would start another redraw.
    EXPECT_EQ(heldOff, (std::vector<bool>{true, true}));
    EXPECT_FALSE(form.disable_chgevent);
    EXPECT_EQ(form.ScrollBar1->value(), 40);
    // Both bars follow the same offset, the hidden one too, with the sign turned for the
    // horizontal bar.
    EXPECT_EQ(form.ScrollBar2->value(), -40);
    EXPECT_EQ(form.CurrentOrvelInfo.readpos, 40);
}

TEST_F(MainWindowTest, ReopenedDocumentStartsAtThePageLastDrawn)
{
    RecordingForm form(config_.path());
    form.show();
    ASSERT_TRUE(form.OpenSelectedFile(SamplePath()));
    form.Renderer.Redrawbitmap(false, -1, -1, 57); // the reader scrolled on
    // Opening first stores the record of the current document, with offset 57, and then finds that
    // record again for the same file.
    ASSERT_TRUE(form.OpenSelectedFile(SamplePath()));
    EXPECT_EQ(form.CurrentOrvelInfo.readpos, 57);
    EXPECT_EQ(form.Position.dispstartchar, 57);
    EXPECT_EQ(form.ScrollBar2->value(), -57);
    EXPECT_TRUE(HasInk(form.Renderer.LocalBitmap));
}

TEST_F(MainWindowTest, ResizeRedrawsAtTheSameOffsetAndRemakesTheBitmapOnlyForANewSize)
{
    RecordingForm form(config_.path());
    form.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form.OpenSelectedFile(SamplePath()));
    QCoreApplication::processEvents();
    form.Renderer.Redrawbitmap(false, -1, -1, 57);
    // Has to be a reference. A second QImage sharing the pixels would make the next drawing detach
    // into a new buffer, and the identity would change without any resize.
    QImage& page = form.Renderer.LocalBitmap;
    const qint64 made = BitmapIdentity(page);

    // Red marks the old content. If it is gone afterwards the page was drawn again, and the
    // unchanged identity shows that this happened in the same buffer.
    page.fill(Qt::red);
    form.Panel1Resize();
    EXPECT_EQ(BitmapIdentity(page), made);
    EXPECT_NE(page.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(form.Position.dispstartchar, 57);

    // Held off while the renderer moves the bars.
    page.fill(Qt::red);
    // Set by hand here to imitate the renderer at work; the red then has to survive the call.
    form.disable_chgevent = true;
    form.Panel1Resize();
    EXPECT_EQ(page.pixelColor(0, 0), QColor(Qt::red));
    form.disable_chgevent = false;

    form.resize(form.width() + 40, form.height() - 30);
    QCoreApplication::processEvents();
    // A new size needs a new bitmap. The reading offset must not move with it, or resizing the
    // window would lose the reader's place.
    EXPECT_NE(BitmapIdentity(page), made);
    EXPECT_EQ(page.size(), form.PaintBox1->size());
    // In vertical writing a line runs down the page, so the length available to it is the height
    // of the paint box.
    EXPECT_EQ(form.Engine.GetAreaWidth(), form.PaintBox1->height());
    EXPECT_EQ(form.Position.dispstartchar, 57);
    EXPECT_EQ(form.CurrentOrvelInfo.readpos, 57);
    EXPECT_TRUE(HasInk(page));
}

TEST_F(MainWindowTest, MenuBarHoldsEveryCommandWithoutAccessKeys)
{
    RecordingForm form(config_.path());
    const std::vector<std::pair<QString, QStringList>> expected{
        {"ファイル", {"開く", "-", "最近開いたファイル", "-", "終了"}},
        {"表示", {"ツールバーを表示", "-", "拡大", "縮小", "-", "縦書き", "横書き"}},
        {"設定", {"一般", "フォント", "禁則・ワードラップ", "配色"}},
        {"ヘルプ", {"バージョン情報"}},
    };
    const QList<QAction*> menus = form.menuBar()->actions();
    // Has to be an ASSERT, since the loop uses the index of expected to read menus.
    ASSERT_EQ(menus.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t m = 0; m < expected.size(); ++m) {
        EXPECT_EQ(menus[m]->text(), expected[m].first);
        QStringList items;
        for (QAction* a : menus[m]->menu()->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        EXPECT_EQ(items, expected[m].second);
        for (const QString& item : items)
            EXPECT_FALSE(item.contains('&')) << item.toStdString();
    }
    // The two directions are one radio group.
    EXPECT_TRUE(form.VertWriteMenu->isCheckable());
    EXPECT_EQ(form.VertWriteMenu->actionGroup(), form.HorzWriteMenu->actionGroup());
    EXPECT_TRUE(form.VertWriteMenu->actionGroup()->isExclusive());
}

TEST_F(MainWindowTest, ConfigFolderComesFromTheArgumentThenTheEnvironment)
{
    // The environment belongs to the whole process, so the old value is put back for the tests
    // that follow.
    const QByteArray saved = qgetenv("ORVEL_CONFIG_DIR");
    qputenv("ORVEL_CONFIG_DIR", docs_.path().toUtf8());
    {
        RecordingForm fromEnv;
        EXPECT_EQ(fromEnv.ConfigDir(), docs_.path());
        EXPECT_EQ(fromEnv.FileInfoListPath(), QDir(docs_.path()).filePath("orvelflist.cfg"));
        EXPECT_EQ(fromEnv.IniFilePath(), QDir(docs_.path()).filePath("orvelview.ini"));
        // The variable is still set at this point, so this shows that the argument wins over it.
        RecordingForm fromArgument(config_.path());
        EXPECT_EQ(fromArgument.ConfigDir(), config_.path());
    }
    qputenv("ORVEL_CONFIG_DIR", saved);
}

TEST_F(MainWindowTest, OpeningAShiftJisFileLoadsItAsANewDocument)
{
    RecordingForm form(config_.path());
    const QString path = Doc("doc.txt");
    ASSERT_TRUE(form.OpenSelectedFile(path));
    EXPECT_TRUE(form.messages.empty());

    ASSERT_TRUE(form.OrvelList.has_value());
    ASSERT_EQ(form.OrvelList->size(), 2u);
    // The second line starts after the three characters of "abc". With its own two characters that
    // makes 5 in all.
    EXPECT_EQ((*form.OrvelList)[1].Position, 3);
    EXPECT_EQ((*form.OrvelList)[1].linesize, 2);
    EXPECT_EQ(form.FileAllChars, 5);
    EXPECT_EQ(form.StatusPanels[0]->text(), "ファイル名: doc.txt");
    EXPECT_EQ(form.FileHist, QStringList{path});

    // No record yet: offset 0, vertical writing by default.
    EXPECT_EQ(form.CurrentOrvelInfo.infoidx, -1);
    EXPECT_EQ(form.CurrentOrvelInfo.filecrc, Checksum(path, kSmallSjis));
    EXPECT_EQ(form.CurrentOrvelInfo.readpos, 0);
    EXPECT_TRUE(form.isvertwrite);
    EXPECT_FALSE(form.disable_chgevent);

    EXPECT_FALSE(form.ScrollBar2->isHidden());
    EXPECT_TRUE(form.ScrollBar2->isEnabled());
    EXPECT_TRUE(form.ScrollBar1->isHidden());
    EXPECT_FALSE(form.ScrollBar1->isEnabled());
    // The visible bar gets the focus. focusWidget can be asked even though the window is never
    // shown.
    EXPECT_EQ(form.focusWidget(), form.ScrollBar2);
    EXPECT_EQ(form.ScrollBar2->minimum(), -5);
    EXPECT_EQ(form.ScrollBar2->maximum(), 0);
    EXPECT_EQ(form.ScrollBar1->minimum(), 0);
    EXPECT_EQ(form.ScrollBar1->maximum(), 5);
}

TEST_F(MainWindowTest, DocumentWithoutRecordOpensInTheDefaultDirection)
{
    RecordingForm form(config_.path());
    form.is_defaultvert = false;
    ASSERT_TRUE(form.OpenSelectedFile(Doc("doc.txt")));
    EXPECT_FALSE(form.isvertwrite);
    EXPECT_FALSE(form.ScrollBar1->isHidden());
    EXPECT_TRUE(form.ScrollBar2->isHidden());
    EXPECT_EQ(form.focusWidget(), form.ScrollBar1);
}

// An empty file has no lines and no offsets, while a file with only a line break has one line that
// still takes one offset. The end of the bar range equals the number of offsets and is not one
// less.
TEST_F(MainWindowTest, ShortAndEmptyDocumentsOpenWithUsableBars)
{
    const struct {
        const char* what;
        std::string bytes;
        std::size_t lines;
        int chars;
    } cases[] = {
        {"empty file", "", 0, 0},
        {"three offsets", "abc", 1, 3},
        {"one empty line", "\r\n", 1, 1},
        {"nine offsets", "123456789\n", 1, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingForm form(config_.path());
        ASSERT_TRUE(form.OpenSelectedFile(Doc("short.txt", c.bytes)));
        EXPECT_TRUE(form.messages.empty());
        ASSERT_TRUE(form.OrvelList.has_value());
        EXPECT_EQ(form.OrvelList->size(), c.lines);
        EXPECT_EQ(form.FileAllChars, c.chars);
        EXPECT_EQ(form.ScrollBar2->minimum(), -c.chars);
        EXPECT_EQ(form.ScrollBar1->maximum(), c.chars);
        form.ScrollBar2->setValue(-c.chars);
        // A scroll bar clamps values outside its range, so reading the value back shows that the
        // end can be reached.
        EXPECT_EQ(form.ScrollBar2->value(), -c.chars);
        form.ScrollBar2->setValue(0);
        EXPECT_EQ(form.ScrollBar2->value(), 0);
    }
}

TEST_F(MainWindowTest, OpenFailureLeavesNoDocumentAndKeepsTheRecentFiles)
{
    // A path that exists and has the right extension but cannot be read as a file.
    QDir(docs_.path()).mkdir("folder.txt");
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"missing file", docs_.filePath("missing.txt")},
        {"a folder", docs_.filePath("folder.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both passes use the same good file. A record left from the first pass would already hold
        // position 4, and the check on storing would prove nothing.
        QFile::remove(QString::fromStdString(ListPath()));
        RecordingForm form(config_.path());
        const QString good = Doc("good.txt");
        ASSERT_TRUE(form.OpenSelectedFile(good));
        // Stands for scrolling, so that the record stored below can be told from a fresh one at
        // offset 0.
        form.CurrentOrvelInfo.readpos = 4;

        EXPECT_FALSE(form.OpenSelectedFile(c.path));
        ASSERT_EQ(form.messages.size(), 1u);
        EXPECT_EQ(form.messages[0].icon, QMessageBox::Critical);
        EXPECT_EQ(form.messages[0].text, "ファイルのオープンに失敗しました");
        EXPECT_FALSE(form.OrvelList.has_value());
        EXPECT_EQ(form.StatusPanels[0]->text(), "ファイル名");
        EXPECT_FALSE(form.disable_chgevent);
        // The failed path must not enter the list; only the file that was really opened is there.
        EXPECT_EQ(form.FileHist, QStringList{good});
        // The failure happened while reading: the bars stay as they were.
        EXPECT_FALSE(form.ScrollBar2->isHidden());
        EXPECT_EQ(form.ScrollBar2->minimum(), -5);

        // The document left behind was stored before the new file was touched.
        TFileInfo stored;
        ASSERT_TRUE(CheckFileInfo(ListPath(), Checksum(good, kSmallSjis), stored, true));
        EXPECT_EQ(stored.readpos, 4);

        // With no document, closing stores no record.
        QFile::remove(QString::fromStdString(ListPath()));
        form.close();
        EXPECT_FALSE(QFile::exists(QString::fromStdString(ListPath())));
        EXPECT_EQ(form.messages.size(), 1u);
    }
}

TEST_F(MainWindowTest, ReopenedDocumentReturnsToItsPositionAndDirection)
{
    RecordingForm form(config_.path());
    const QString path = Doc("novel.txt");
    ASSERT_TRUE(form.OpenSelectedFile(path));
    // The reader moved on and switched to horizontal writing.
    form.CurrentOrvelInfo.readpos = 3;
    form.CurrentOrvelInfo.is_vertmode = false;

    ASSERT_TRUE(form.OpenSelectedFile(path));
    // Opening the file again has stored its first record and found it at index 0, where the first
    // opening gave -1.
    EXPECT_EQ(form.CurrentOrvelInfo.infoidx, 0);
    EXPECT_EQ(form.CurrentOrvelInfo.readpos, 3);
    EXPECT_FALSE(form.isvertwrite);
    EXPECT_FALSE(form.ScrollBar1->isHidden());
    EXPECT_TRUE(form.ScrollBar2->isHidden());
    // Opening a file twice leaves one entry in the recent files, not two.
    EXPECT_EQ(form.FileHist, QStringList{path});

    // The same file under the same name in another folder is the same document.
    const QString copy = Doc("elsewhere/novel.txt");
    ASSERT_TRUE(form.OpenSelectedFile(copy));
    // Only the file's own name enters the checksum, not its folder, so the copy finds the record
    // of the original.
    EXPECT_EQ(form.CurrentOrvelInfo.readpos, 3);
    EXPECT_FALSE(form.isvertwrite);

    // Another name is another document.
    ASSERT_TRUE(form.OpenSelectedFile(Doc("renamed.txt")));
    EXPECT_EQ(form.CurrentOrvelInfo.infoidx, -1);
    EXPECT_EQ(form.CurrentOrvelInfo.readpos, 0);
    EXPECT_TRUE(form.isvertwrite);
    EXPECT_TRUE(form.messages.empty());
}

TEST_F(MainWindowTest, RecentFilesKeepFiveNewestFirstIgnoringCase)
{
    RecordingForm form(config_.path());
    QStringList opened;
    for (int i = 1; i <= 6; ++i) {
        // Prepending keeps the newest first, so opened[0] is doc6 and opened[5] is doc1, the one
        // that no longer fits into the five.
        opened.prepend(Doc(QStringLiteral("doc%1.txt").arg(i)));
        ASSERT_TRUE(form.OpenSelectedFile(opened.front()));
    }
    EXPECT_EQ(form.FileHist, opened.mid(0, 5));

    // Reopening the third moves it to the top.
    ASSERT_TRUE(form.OpenSelectedFile(opened[2]));
    // opened[2] is doc4. It moves to the front and the others keep their order.
    EXPECT_EQ(form.FileHist, (QStringList{opened[2], opened[0], opened[1], opened[3], opened[4]}));

    // A path differing only in case replaces the entry, spelled as opened now.
    const QString upper = Doc("DOC6.TXT");
    ASSERT_TRUE(form.OpenSelectedFile(upper));
    // DOC6.TXT takes the place of doc6.txt, so the list still holds five entries and nothing falls
    // off its end.
    EXPECT_EQ(form.FileHist, (QStringList{upper, opened[2], opened[1], opened[3], opened[4]}));
}

TEST_F(MainWindowTest, DropOpensOnlyTheFirstTextFile)
{
    const QString a = Doc("a.txt");
    const QString b = Doc("b.doc");
    const QString c = Doc("c.TXT");
    const QString bak = Doc("notes.txt.bak");
    const QString mixed = Doc("Mixed.Txt");
    // The full path contains ".txt" but the file name has no extension, so a search through the
    // whole path would wrongly accept it.
    const QString inDottedFolder = Doc("v1.txt/readme");
    const struct {
        const char* what;
        QList<QUrl> urls;
        QString opened; // empty: nothing happens
    } cases[] = {
        {"first .txt of three",
         {QUrl::fromLocalFile(b), QUrl::fromLocalFile(a), QUrl::fromLocalFile(c)},
         a},
        {"no text file", {QUrl::fromLocalFile(b)}, {}},
        {"extension is the last one", {QUrl::fromLocalFile(bak)}, {}},
        {"any letter case", {QUrl::fromLocalFile(mixed)}, mixed},
        {"dot in a folder only", {QUrl::fromLocalFile(inDottedFolder)}, {}},
        {"remote files are passed over",
         {QUrl("https://example.org/x.txt"), QUrl::fromLocalFile(c)},
         c},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        // A new form for each case, so that an open document or recent file can only come from
        // this drop.
        RecordingForm form(config_.path());
        Drop(form, cs.urls);
        // The drop is only noted when it arrives; the file is opened here.
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.messages.empty());
        EXPECT_TRUE(form.acceptDrops());
        if (cs.opened.isEmpty()) {
            EXPECT_FALSE(form.OrvelList.has_value());
            EXPECT_TRUE(form.FileHist.isEmpty());
        } else {
            EXPECT_TRUE(form.OrvelList.has_value());
            EXPECT_EQ(form.FileHist, QStringList{cs.opened});
        }
    }
}

TEST_F(MainWindowTest, DropsAreRefusedWhileOneIsBeingHandled)
{
    RecordingForm form(config_.path());
    const QString good = Doc("good.txt");
    // A second drop arrives while the error box of the first is up.
    form.whileBoxIsUp = [&] { Drop(form, {QUrl::fromLocalFile(good)}); };
    // The name passes the extension check but the file does not exist, so handling it leads to the
    // error box.
    Drop(form, {QUrl::fromLocalFile(docs_.filePath("gone.txt"))});
    // And one before the first is handled at all.
    Drop(form, {QUrl::fromLocalFile(good)});
    QCoreApplication::processEvents();
    // A second round, so that a drop wrongly queued while the box was up would have been opened by
    // now and the checks below would see it.
    QCoreApplication::processEvents();

    ASSERT_EQ(form.messages.size(), 1u);
    // Refusing drops has to begin before the file is opened, since the error box runs in the
    // middle of that.
    EXPECT_FALSE(form.messages[0].acceptedDrops);
    EXPECT_FALSE(form.OrvelList.has_value());
    EXPECT_TRUE(form.FileHist.isEmpty());

    // Once handled, the window takes drops again.
    EXPECT_TRUE(form.acceptDrops());
    // Cleared so that the last drop runs without the hook.
    form.whileBoxIsUp = nullptr;
    Drop(form, {QUrl::fromLocalFile(good)});
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.OrvelList.has_value());
    EXPECT_EQ(form.FileHist, QStringList{good});
}

TEST_F(MainWindowTest, ClosingTheWindowStoresTheRecordAndDiscardsTheDocument)
{
    RecordingForm form(config_.path());
    const QString path = Doc("doc.txt");
    ASSERT_TRUE(form.OpenSelectedFile(path));
    form.show();
    QCoreApplication::processEvents(); // showing redraws the page and records it
    // Has to come after the window is shown, because the redraw would write its own position over
    // these values.
    form.CurrentOrvelInfo.readpos = 4;
    form.CurrentOrvelInfo.is_vertmode = false;
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.OrvelList.has_value());

    TFileInfo stored;
    // Reads the list from disk through the same checksum, so it proves what was written and not
    // what the form still holds.
    ASSERT_TRUE(CheckFileInfo(ListPath(), Checksum(path, kSmallSjis), stored, true));
    EXPECT_EQ(stored.infoidx, 0);
    EXPECT_EQ(stored.readpos, 4);
    EXPECT_FALSE(stored.is_vertmode);
    EXPECT_TRUE(form.messages.empty());
}

TEST_F(MainWindowTest, ListThatCannotBeWrittenIsReportedOnceAndTheWindowStillCloses)
{
    // A folder where the list should be: nothing in it may be lost.
    QDir(config_.path()).mkdir("orvelflist.cfg");
    RecordingForm form(config_.path());
    ASSERT_TRUE(form.OpenSelectedFile(Doc("doc.txt")));
    // A list that cannot be read does not disturb opening; the reader only hears of it when a
    // record has to be stored.
    EXPECT_TRUE(form.messages.empty());
    form.show();
    // Failing to store the position must not keep the window open. It gives a warning, not the
    // critical box used when a file cannot be opened.
    EXPECT_TRUE(form.close());
    ASSERT_EQ(form.messages.size(), 1u);
    EXPECT_EQ(form.messages[0].icon, QMessageBox::Warning);
    EXPECT_FALSE(form.OrvelList.has_value());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(ListPath())).isDir());
}

TEST_F(MainWindowTest, OpenCommandStartsInTheDocumentFolderAndOpensTheChoice)
{
    RecordingForm form(config_.path());
    const QString path = Doc("chosen.TXT");
    form.CurrentFolder = docs_.path();
    QString shownIn;
    // Button1Click does not return until the dialog is closed, so the answer has to be queued
    // first. The timer then fires inside the dialog's own event loop.
    QTimer::singleShot(0, &form, [&] {
        shownIn = form.OpenTextFileDialog1->directory().absolutePath();
        form.OpenTextFileDialog1->selectFile(path);
        // accept is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual and still runs the file dialog's own version.
        static_cast<QDialog*>(form.OpenTextFileDialog1)->accept();
    });
    form.Button1Click();
    EXPECT_EQ(shownIn, QDir(docs_.path()).absolutePath());
    EXPECT_TRUE(form.OrvelList.has_value());
    EXPECT_EQ(form.FileHist, QStringList{path});
    // The folder of the chosen file is where the next dialog will start; here it is the same
    // folder as before.
    EXPECT_EQ(form.CurrentFolder, docs_.path());
}

} // namespace
