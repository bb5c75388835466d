// The reader window as a whole: its controls, opening, drawing, failing to
// open, the reading records it stores, drops, the open command and closing.
#include "shell/reader_window.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <QTest>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/contents_dialog.h"
#include "document/line_reader.h"
#include "storage/reading_positions.h"
#include "storage/settings_file.h"

#include "../support/document_writer.h"
#include "../support/modal_dialog.h"
#include "../support/qt_application.h"
#include "../support/qt_printers.h"
#include "../support/recording_window.h"
#include "../support/session_settings.h"
#include "../support/temp_folder.h"
#include "../support/window_driver.h"
#include "../support/zip_builder.h"

namespace {

// kShortDocument as Shift_JIS bytes, spelled out: abc / 漢字.
const std::string kShortSjis = "abc\r\n\x8a\xbf\x8e\x9a\r\n";

// The data folder is a string literal set at compile time, and the sample is found two levels
// above it. QDir::filePath only joins the strings, so a missing sample shows up later, as a failed
// open in the test that uses it.
QString SamplePath()
{
    return QDir(QStringLiteral(ORVEL_TEST_DATA_DIR)).filePath("../../samples/sample.txt");
}

// Identifies the pixel buffer an image was made with, whatever was drawn on it.
qint64 BitmapIdentity(const QImage& page)
{
    // QImage keeps the serial number of its data in the upper 32 bits of the cache key and a
    // counter that changes with writing in the lower 32. Shifting the lower half away lets a test
    // tell a bitmap drawn over again from one made anew.
    return page.cacheKey() >> 32;
}

// GoogleTest makes a new fixture object for each test, so a test starts with a config folder and a
// document folder of its own. Windows are locals of the test bodies and are gone before the
// folders are. Loops inside one test share both folders, which is why some of them remove the
// stored list at the start of a pass.
class ReaderWindowTest : public ::testing::Test {
protected:
    // Qt allows no widget before a QApplication exists, so this has to run ahead of the test body
    // that makes the window.
    void SetUp() override { EnsureApplication(); }

    // Writes the file and returns its path. Calling it again with the same name writes the file
    // again, so a test may use it just to get the path. With the default text a document has five
    // offsets: abc takes 0 to 2 and 漢字 takes 3 and 4. Expected positions such as 3, 4 and 5 in the
    // tests below come from this.
    QString Doc(const QString& name, std::string_view utf8 = kShortDocument) const
    {
        return WriteDocument(docs_.qFile(name), utf8);
    }

    // The key a reading record is filed under: one running CRC over the file name first and the
    // stored bytes after it. The bytes must be those on the disk, so for a file made by Doc that
    // is the Shift_JIS text, not the UTF-8 literal. Reversing the two steps would give another
    // number and no record would be found.
    static std::uint32_t Checksum(const QString& path, const std::string& bytes)
    {
        std::uint32_t crc = 0;
        FileNameCrc(crc, path.toStdString());
        Crc32UpdateBlock(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), crc);
        return crc;
    }

    // Where the reading records belong, worked out apart from the window.
    std::string ListPath() const { return config_.path() + "/orvelflist.cfg"; }
    // Tests ask this to prove that nothing was stored: the list file does not exist until a first
    // record has been written into the fresh folder.
    bool ListExists() const { return QFile::exists(QString::fromStdString(ListPath())); }

    TempFolder config_;
    TempFolder docs_;
};

TEST_F(ReaderWindowTest, StartsWithoutADocumentAndWithTheDesignedControls)
{
    RecordingWindow window(config_.qPath());
    EXPECT_EQ(window.windowTitle(), "Orvel File Viewer");
    TReadingSession& session = window.session();
    EXPECT_FALSE(session.HasDocument());
    EXPECT_EQ(session.Document(), nullptr);
    // Horizontal here although the preference below says vertical: the preference takes effect
    // when a document without a record is opened, not when the window is made.
    EXPECT_FALSE(session.Vertical());
    EXPECT_TRUE(session.RecentFiles().Entries().empty());
    EXPECT_TRUE(session.Preferences().defaultVertical);
    EXPECT_TRUE(session.Preferences().saveFilePos);
    EXPECT_FALSE(session.Options().rotateLatin);
    EXPECT_TRUE(session.Options().autoTateChuYoko);
    EXPECT_EQ(session.KinsokuTable(), kDefaultKinsokuTable);
    EXPECT_TRUE(window.acceptDrops());

    const QString texts[] = {"ファイル名", "表示位置", "表示行", "全行数"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(window.widgets().statusPanels[i]->text(), texts[i]);

    // The window has not been shown, so isVisible() would be false for both bars. isHidden() tells
    // whether the bar itself was hidden, which is the choice under test.
    EXPECT_FALSE(window.widgets().verticalScrollBar->isHidden());
    EXPECT_EQ(window.widgets().verticalScrollBar->orientation(), Qt::Vertical);
    EXPECT_EQ(window.widgets().verticalScrollBar->minimum(), 0);
    EXPECT_EQ(window.widgets().verticalScrollBar->maximum(), 100);
    EXPECT_EQ(window.widgets().verticalScrollBar->pageStep(), 10);
    EXPECT_TRUE(window.widgets().horizontalScrollBar->isHidden());
    EXPECT_EQ(window.widgets().horizontalScrollBar->orientation(), Qt::Horizontal);
    // Vertical writing runs from right to left, so the start of the text belongs at the right end
    // of this bar. Its values are therefore negated offsets: offset 0 is the maximum, and offset
    // 40 is the value -40.
    EXPECT_EQ(window.widgets().horizontalScrollBar->minimum(), -100);
    EXPECT_EQ(window.widgets().horizontalScrollBar->maximum(), 0);

    EXPECT_EQ(window.widgets().toolBar->height(), 64);
    for (QToolButton* b : {window.widgets().openButton, window.widgets().fontButton,
                           window.widgets().directionButton}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_EQ(b->size(), QSize(64, 60));
        EXPECT_EQ(b->iconSize(), QSize(48, 48));
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_FALSE(b->icon().pixmap(48, 48).isNull()); // our pictures are linked in
    }
    EXPECT_FALSE(window.windowIcon().isNull());
}

// Style sheets and tools find the controls by these names.
TEST_F(ReaderWindowTest, ControlsAndCommandsAreFoundByTheirNames)
{
    RecordingWindow window(config_.qPath());
    const std::vector<std::pair<QObject*, const char*>> named{
        {window.widgets().toolBar, "toolBar"},
        {window.widgets().openButton, "openButton"},
        {window.widgets().fontButton, "fontButton"},
        {window.widgets().directionButton, "directionButton"},
        {window.widgets().pagePanel, "pagePanel"},
        {window.widgets().pageView, "pageView"},
        {window.widgets().verticalScrollBar, "verticalScrollBar"},
        {window.widgets().horizontalScrollBar, "horizontalScrollBar"},
        {window.widgets().statusPanels[0], "statusPanel0"},
        {window.widgets().statusPanels[1], "statusPanel1"},
        {window.widgets().statusPanels[2], "statusPanel2"},
        {window.widgets().statusPanels[3], "statusPanel3"},
        {window.widgets().fileMenu, "fileMenu"},
        {window.widgets().openAction, "openAction"},
        {window.widgets().recentFilesMenu, "recentFilesMenu"},
        {window.widgets().exitAction, "exitAction"},
        {window.widgets().viewMenu, "viewMenu"},
        {window.widgets().showToolBarAction, "showToolBarAction"},
        {window.widgets().zoomInAction, "zoomInAction"},
        {window.widgets().zoomOutAction, "zoomOutAction"},
        {window.widgets().verticalWritingAction, "verticalWritingAction"},
        {window.widgets().horizontalWritingAction, "horizontalWritingAction"},
        {window.widgets().settingsMenu, "settingsMenu"},
        {window.widgets().generalSettingsAction, "generalSettingsAction"},
        {window.widgets().fontSettingsAction, "fontSettingsAction"},
        {window.widgets().lineBreakingSettingsAction, "lineBreakingSettingsAction"},
        {window.widgets().colourSettingsAction, "colourSettingsAction"},
        {window.widgets().helpMenu, "helpMenu"},
        {window.widgets().aboutAction, "aboutAction"},
    };
    for (const auto& [object, name] : named) {
        SCOPED_TRACE(name);
        // findChild returns null for a name it does not find, so a control that was never made
        // would compare equal to a missing name. This check stops the test before that can pass.
        ASSERT_NE(object, nullptr);
        // Searched as QObject rather than QWidget, because actions are in the table too and are
        // not widgets. The search goes through children at all depths.
        EXPECT_EQ(window.findChild<QObject*>(QString::fromLatin1(name)), object);
    }
}

TEST_F(ReaderWindowTest, PageAreaFillsTheWindowBesideTheVisibleBar)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    driver.show();
    // Taken once, before a document is open. The second half of the test measures against the same
    // size, so it also requires that swapping the bars leaves the central widget as large as it
    // was.
    const QSize client = window.centralWidget()->size();
    EXPECT_EQ(window.widgets().pagePanel->width() + window.widgets().verticalScrollBar->width(),
              client.width());
    EXPECT_EQ(window.widgets().pagePanel->height(), client.height());
    EXPECT_EQ(window.widgets().pageView->size(), window.widgets().pagePanel->size());

    ASSERT_TRUE(driver.open(Doc("doc.txt"))); // vertical writing
    // Vertical writing hides the bar at the side and shows the one below, so the panel gains the
    // full width and gives up height instead.
    EXPECT_EQ(window.widgets().pagePanel->width(), client.width());
    EXPECT_EQ(window.widgets().pagePanel->height() + window.widgets().horizontalScrollBar->height(),
              client.height());
    EXPECT_EQ(window.widgets().pageView->size(), window.widgets().pagePanel->size());
}

// The first start: a window of a good size in the middle of the screen, its
// empty page saying how to open a document.
TEST_F(ReaderWindowTest, FirstStartIsCentredAndSaysHowToOpenADocument)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    window.show(); // at the size it gave itself
    WindowDriver::settle();
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    // A few pixels of slack allow for rounding in the halves and for what the window system does
    // to the frame.
    EXPECT_LE(std::abs(frame.center().x() - avail.center().x()), 8);
    EXPECT_LE(std::abs(frame.center().y() - avail.center().y()), 8);
    // The expected width depends on the screen: with 1920 pixels available the frame must be at
    // least 952 wide, with 800 available at least 792.
    EXPECT_GE(frame.width(), std::min(avail.width(), 960) - 8);
    // The hint is drawn on the page, not into the page bitmap.
    EXPECT_TRUE(HasInk(window.widgets().pageView->grab().toImage()));
    EXPECT_FALSE(HasInk(window.page().Renderer().Image()));
    ASSERT_TRUE(driver.open(Doc("doc.txt")));
    EXPECT_FALSE(PageArea::startHint().isEmpty());
}

TEST_F(ReaderWindowTest, StartsWithTheDefaultFontAndABlankPageOfThePageViewSize)
{
    RecordingWindow window(config_.qPath());
    EXPECT_EQ(window.page().Fonts().Desc(FONT_NORMAL).Name, "ＭＳ 明朝");
    EXPECT_EQ(window.page().Fonts().Desc(FONT_NORMAL).Size, 16);
    EXPECT_EQ(window.page().Fonts().RubyRatio(), 50);
    // Follows from the two values above: 50 percent of 16 is 8.
    EXPECT_EQ(window.page().Fonts().Desc(FONT_RUBY).Size, 8);
    EXPECT_TRUE(window.page().Fonts().EmphasisPen().has_value());
    WindowDriver(window).show();
    const QImage& page = window.page().Renderer().Image();
    EXPECT_EQ(page.size(), window.pageArea().pageRect().size());
    EXPECT_FALSE(HasInk(page));
    // The engine must lay out for the same width the bitmap has; otherwise lines would be broken
    // for a page of another size than the one drawn on.
    EXPECT_EQ(window.session().Engine().Config().pageWidth, window.pageArea().pageRect().width());
}

TEST_F(ReaderWindowTest, OpenedDocumentIsDrawnAndShownAsItsPageBitmap)
{
    // Both passes open the same file with the same config folder, and the windows are destroyed
    // without being closed. The second pass depends on that: a stored record from the first would
    // bring back vertical writing in place of the preference.
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical);
        RecordingWindow window(config_.qPath());
        WindowDriver driver(window);
        // Set before the open, since the direction of a document without a record is decided while
        // it opens.
        SetPreference(window.session(), &TReadingSession::TPreferences::defaultVertical, vertical);
        driver.show();
        ASSERT_TRUE(driver.open(SamplePath()));
        EXPECT_EQ(window.session().Vertical(), vertical);
        EXPECT_EQ(window.session().Engine().Config().vertical, vertical);
        EXPECT_EQ(window.page().Fonts().IsVertical(), vertical);

        const QImage& page = window.page().Renderer().Image();
        ASSERT_EQ(page.size(), window.pageArea().pageRect().size());
        EXPECT_TRUE(HasInk(page));
        // Columns start at the right, lines at the top.
        const QImage firstLine =
            vertical ? page.copy(page.width() * 3 / 4, 0, page.width() / 4, page.height())
                     : page.copy(0, 0, page.width(), page.height() / 4);
        // The strip is a quarter of the page on the side where reading starts. On a page 400
        // pixels wide, vertical writing is looked for from x = 300 to the right edge; in
        // horizontal writing it is the top quarter of the height.
        EXPECT_TRUE(HasInk(firstLine));
        // Painting is a plain copy of the page bitmap.
        EXPECT_EQ(
            driver.grabPage().copy(window.pageArea().pageRect()).convertToFormat(page.format()),
            page);
        EXPECT_EQ(driver.offset(), 0);
        EXPECT_EQ(window.session().Record().is_vertmode, vertical);
    }
}

// Pictures come from the folder of the document open; dashes join in the
// full notation only.
TEST_F(ReaderWindowTest, PagesTakePicturesFromTheOpenDocumentsFolder)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    SetPreference(window.session(), &TReadingSession::TPreferences::defaultVertical, true);
    driver.show();
    // Both folders hold a picture of the same name, in different colours. The colour found on the
    // page then tells which folder the picture was read from, which the name alone could not.
    const QColor colours[] = {Qt::red, Qt::blue};
    QString docs[2];
    for (int k = 0; k < 2; ++k) {
        const QString folder = docs_.qFile(QStringLiteral("book%1").arg(k));
        ASSERT_TRUE(QDir().mkpath(folder));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(colours[k]);
        ASSERT_TRUE(picture.save(folder + QStringLiteral("/fig1_01.png")));
        docs[k] = WriteDocument(folder + QStringLiteral("/doc.txt"),
                                "図［＃図（fig1_01.png、横40×縦30）入る］と――\r\n");
    }
    // Counts exact matches, so blended edge pixels are left out. The picture has 40 by 30, that is
    // 1200 pixels, so the limit of 50 used below holds even if it is drawn much smaller, while
    // stray pixels would not reach it.
    auto count = [&](QColor colour) {
        const QImage& page = window.page().Renderer().Image();
        int n = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                n += page.pixelColor(x, y) == colour;
        return n;
    };
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        // Both folders were filled beforehand, so the second turn is the telling one: a window
        // that held on to the first folder, or to a picture it had loaded by name, would still
        // show red.
        ASSERT_TRUE(driver.open(docs[k]));
        EXPECT_GT(count(colours[k]), 50);
        EXPECT_EQ(count(colours[1 - k]), 0) << "not the other folder's picture of that name";
        EXPECT_TRUE(window.session().Engine().Config().joinDashRuns);
    }
    // Changing the notation lays the open document out again, with no new open. As written, the
    // note stands as plain text, so the blue picture of the second document must be gone from the
    // page.
    ASSERT_TRUE(window.session().SetNotationMode(TNotationMode::AsWritten));
    EXPECT_FALSE(window.session().Engine().Config().joinDashRuns);
    EXPECT_EQ(count(colours[1]), 0);
}

TEST_F(ReaderWindowTest, ATextFromItsArchiveSharesTheRecordAndTakesItsPictures)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    SetPreference(window.session(), &TReadingSession::TPreferences::defaultVertical, true);
    driver.show();
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    // The picture is encoded straight into memory, because its bytes go into the archive. Saving
    // to a device needs it open for writing.
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const std::string text = SjisBytes("図［＃図（fig1_01.png、横40×縦30）入る］と本文\r\n");
    const QString zip = docs_.qFile("book.zip");
    WriteBytes(zip, MakeZip({{"book/doc.txt", text}, {"book/fig1_01.png", png.toStdString()}}));
    // The name matters: it equals the last part of the entry's name in the archive, and the bytes
    // are the same. Both go into the checksum, so the two texts share one record although the
    // archive itself is called book.zip.
    const QString unpacked = docs_.qFile("doc.txt");
    WriteBytes(unpacked, text);

    ASSERT_TRUE(driver.open(zip));
    EXPECT_TRUE(window.messages.empty());
    const QImage& page = window.page().Renderer().Image();
    // No picture lies unpacked in the documents folder, so red on the page can have come from the
    // archive entry beside the text and from nowhere else.
    int red = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            red += page.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_GT(red, 50) << "the picture comes from the archive";
    const std::uint32_t checksum = window.session().Record().filecrc;
    window.session().JumpTo(3);
    ASSERT_TRUE(driver.open(unpacked)); // stores the zip's record
    EXPECT_EQ(window.session().Record().filecrc, checksum);
    EXPECT_EQ(driver.offset(), 3) << "the unpacked text opens where the zipped one was left";
    // One shared record, yet two entries: the recent files go by path, the reading records by
    // checksum.
    EXPECT_EQ(driver.recentFiles(), (QStringList{unpacked, zip}));

    // An archive without a text changes nothing and says why.
    const QString empty = docs_.qFile("empty.zip");
    WriteBytes(empty, MakeZip({{"readme.md", "no text"}}));
    EXPECT_FALSE(driver.open(empty));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_TRUE(window.messages[0].text.endsWith(": 書庫にテキストがありません"))
        << window.messages[0].text.toStdString();
    EXPECT_EQ(window.session().Record().filecrc, checksum);
}

// The window sets both bars to every new page start; their change signals
// stay quiet meanwhile, so the session is not sent to where it already is.
TEST_F(ReaderWindowTest, BarsFollowThePageWithoutFeedingBack)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    driver.show();
    ASSERT_TRUE(driver.open(Doc("novel.txt", NovelText(300))));
    int changes = 0;
    // Attached after the open, so that just the moves made below are counted. Both bars are
    // watched, since both are set to the new place, the hidden one included.
    for (QScrollBar* bar :
         {window.widgets().verticalScrollBar, window.widgets().horizontalScrollBar})
        QObject::connect(bar, &QScrollBar::valueChanged, [&] { ++changes; });

    window.session().JumpTo(40);
    EXPECT_EQ(window.widgets().verticalScrollBar->value(), 40);
    EXPECT_EQ(window.widgets().horizontalScrollBar->value(), -40);
    EXPECT_EQ(window.session().Record().readpos, 40);
    EXPECT_EQ(driver.status()[1], "表示位置: 40 バイト");

    ASSERT_TRUE(window.session().StepLines(3));
    const int offset = driver.offset();
    // How far three lines reach depends on fonts and page size, so the test asks for a move
    // forward and compares the bars with whatever offset came out.
    EXPECT_GT(offset, 40);
    EXPECT_EQ(window.widgets().verticalScrollBar->value(), offset);
    EXPECT_EQ(window.widgets().horizontalScrollBar->value(), -offset);
    EXPECT_EQ(window.session().Record().readpos, offset);
    // A signal let through would have been counted here, even where the values above came out
    // right.
    EXPECT_EQ(changes, 0);
}

TEST_F(ReaderWindowTest, TheEncodingMenuReadsTheDocumentAgainAndTheStatusBarNamesIt)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    driver.show();
    const QString utf8 = docs_.qFile("utf8.txt");
    // A byte order mark, then あい and a line break, written as raw bytes because Doc would store
    // Shift_JIS. Two characters are expected below: neither the mark nor the line break counts.
    WriteBytes(utf8, "\xEF\xBB\xBF\xE3\x81\x82\xE3\x81\x84\r\n");
    ASSERT_TRUE(driver.open(utf8));
    EXPECT_EQ(driver.status()[6], "UTF-8");
    EXPECT_EQ(window.session().FileAllChars(), 2);

    // The check marks are brought up to date as the menu opens. Emitting aboutToShow does that
    // without putting a menu on the screen, so the result reflects the state at the moment of the
    // call.
    auto actions = [&] {
        emit window.widgets().encodingMenu->aboutToShow();
        QStringList checked;
        for (QAction* a : window.widgets().encodingMenu->actions())
            if (a->isChecked())
                checked << a->text();
        return checked;
    };
    // The mark shows the choice, not its outcome: the encoding was found to be UTF-8, but what is
    // chosen is still detection.
    EXPECT_EQ(actions(), QStringList{"自動判別"});
    for (QAction* a : window.widgets().encodingMenu->actions())
        if (a->text() == "Shift_JIS")
            a->trigger();
    driver.settle();
    EXPECT_EQ(driver.status()[6], "Shift_JIS");
    // Read as Shift_JIS, the nine bytes before the line break pair up into other characters, so
    // the count can no longer be two. An unchanged count would mean that the text was not decoded
    // again.
    EXPECT_NE(window.session().FileAllChars(), 2);
    EXPECT_EQ(actions(), QStringList{"Shift_JIS"});
    EXPECT_TRUE(window.messages.empty());
}

// The bars take the short document's range before its page is placed: a bar
// standing far into the long one is clamped then, and that must not become
// the short one's reading place.
TEST_F(ReaderWindowTest, ShortDocumentAfterALongOneOpensAtItsOwnRecord)
{
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical);
        // The first pass stores a record of short.txt with its direction. Left in place, it would
        // overrule the preference set for the second pass.
        QFile::remove(QString::fromStdString(ListPath()));
        RecordingWindow window(config_.qPath());
        WindowDriver driver(window);
        SetPreference(window.session(), &TReadingSession::TPreferences::defaultVertical, vertical);
        driver.show();
        const QString shortDoc = Doc("short.txt");
        const QString longDoc = Doc("long.txt", NovelText(300));
        ASSERT_TRUE(driver.open(shortDoc));
        window.session().JumpTo(3);
        ASSERT_TRUE(driver.open(longDoc));
        // Far outside the short document, whose range is 0 to 5. When the range shrinks, Qt clamps
        // the bar from 2000 to 5; taken as a scroll by the reader, that would replace the recorded
        // 3 with 5.
        window.session().JumpTo(2000);
        // Also proves that the long text reaches this far, since a bar with a smaller range would
        // have stopped earlier and the clamping would not be tested.
        ASSERT_EQ(driver.bar()->value(), vertical ? -2000 : 2000);

        ASSERT_TRUE(driver.open(shortDoc));
        EXPECT_EQ(driver.offset(), 3);
        EXPECT_EQ(window.session().Record().readpos, 3);
        EXPECT_EQ(window.widgets().verticalScrollBar->value(), 3);
        EXPECT_EQ(window.widgets().horizontalScrollBar->value(), -3);
        EXPECT_EQ(driver.status()[1], "表示位置: 3 バイト");
    }
}

TEST_F(ReaderWindowTest, ReopenedDocumentStartsAtThePageLastShown)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    driver.show();
    ASSERT_TRUE(driver.open(SamplePath()));
    window.session().JumpTo(57); // the reader scrolled on
    // Opening stores the record of the document being left before the new one's is looked up. Here
    // both are the same file, so the place just reached has to be in the list by the time it is
    // read.
    ASSERT_TRUE(driver.open(SamplePath()));
    EXPECT_EQ(window.session().Record().readpos, 57);
    EXPECT_EQ(driver.offset(), 57);
    EXPECT_EQ(window.widgets().horizontalScrollBar->value(), -57);
    EXPECT_TRUE(HasInk(window.page().Renderer().Image()));
}

TEST_F(ReaderWindowTest, RelayoutAndResizeRedrawAtTheSameOffsetAndRemakeTheBitmapOnlyForANewSize)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    driver.show();
    ASSERT_TRUE(driver.open(SamplePath())); // vertical writing
    window.session().JumpTo(57);
    // A reference to the renderer's own image, not a copy. The checks after the resize read the
    // new bitmap through it, which is why its identity is noted separately in the next line.
    const QImage& page = window.page().Renderer().Image();
    const qint64 made = BitmapIdentity(page);

    // Laid out again at the same size: the page is drawn anew into the same bitmap.
    window.page().Renderer().FillImage(Qt::red);
    window.session().LayOutAgain();
    EXPECT_EQ(BitmapIdentity(page), made);
    EXPECT_NE(page.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(driver.offset(), 57);

    driver.resize(window.size() + QSize(40, -30));
    EXPECT_NE(BitmapIdentity(page), made);
    EXPECT_EQ(page.size(), window.pageArea().pageRect().size());
    // In vertical writing the lines run downwards, so the length of a line is the height of the
    // page and changes when the window gets lower.
    EXPECT_EQ(window.session().Engine().Config().LineLength(),
              window.pageArea().pageRect().height());
    EXPECT_EQ(driver.offset(), 57);
    EXPECT_EQ(window.session().Record().readpos, 57);
    EXPECT_TRUE(HasInk(page));
    EXPECT_EQ(driver.grabPage().copy(window.pageArea().pageRect()).convertToFormat(page.format()),
              page);
}

TEST_F(ReaderWindowTest, MenuBarHoldsEveryCommandWithoutAccessKeys)
{
    RecordingWindow window(config_.qPath());
    // The top-level captions with their items in order; a dash stands for a separator. A command
    // added to a menu or moved within it has to be entered here as well.
    const std::vector<std::pair<QString, QStringList>> expected{
        {"ファイル", {"開く", "-", "最近開いたファイル", "-", "終了"}},
        {"表示",
         {"ツールバーを表示", "-", "全画面表示", "-", "拡大", "縮小", "標準の大きさ", "-", "縦書き",
          "横書き", "-", "文字コード"}},
        {"目次", {}}, // filled as it opens
        {"移動",
         {"次のページ", "前のページ", "-", "指定位置へ移動...", "目次を開く", "-", "検索...",
          "次を検索", "前を検索", "-", "しおりを挟む", "しおり一覧..."}},
        {"設定", {"一般", "フォント", "禁則・ワードラップ", "配色"}},
        {"ヘルプ", {"バージョン情報"}},
    };
    const QList<QAction*> menus = window.menuBar()->actions();
    // Must hold before the loop, which uses the same index for both lists.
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
    EXPECT_TRUE(window.widgets().verticalWritingAction->isCheckable());
    EXPECT_EQ(window.widgets().verticalWritingAction->actionGroup(),
              window.widgets().writingDirectionGroup);
    EXPECT_EQ(window.widgets().horizontalWritingAction->actionGroup(),
              window.widgets().writingDirectionGroup);
    EXPECT_TRUE(window.widgets().writingDirectionGroup->isExclusive());
    // The menus show the keys of the reading commands.
    const std::vector<std::pair<QAction*, const char*>> keys{
        {window.widgets().openAction, "Ctrl+O"},
        {window.widgets().exitAction, "Ctrl+Q"},
        {window.widgets().zoomInAction, "Ctrl++"},
        {window.widgets().zoomOutAction, "Ctrl+-"},
        {window.widgets().zoomResetAction, "Ctrl+0"},
        {window.widgets().fullScreenAction, "F11"},
        {window.widgets().nextPageAction, "Space"},
        {window.widgets().previousPageAction, "Shift+Space"},
        {window.widgets().goToAction, "Ctrl+G"},
        {window.widgets().contentsAction, "Ctrl+T"},
        {window.widgets().findAction, "Ctrl+F"},
        {window.widgets().findNextAction, "F3"},
        {window.widgets().findPreviousAction, "Shift+F3"},
        {window.widgets().addBookmarkAction, "Ctrl+D"},
        {window.widgets().bookmarksAction, "Ctrl+B"},
    };
    for (const auto& [action, key] : keys)
        EXPECT_EQ(action->shortcut().toString(), QString::fromLatin1(key)) << key;
}

TEST_F(ReaderWindowTest, ConfigFolderComesFromTheArgumentThenTheEnvironment)
{
    // The environment belongs to the whole test process, so the old value is kept here and put
    // back at the end; windows made without a folder later on would otherwise look into this
    // test's folder.
    const QByteArray saved = qgetenv("ORVEL_CONFIG_DIR");
    qputenv("ORVEL_CONFIG_DIR", docs_.qPath().toUtf8());
    {
        RecordingWindow fromEnv;
        EXPECT_EQ(fromEnv.configDir(), docs_.qPath());
        EXPECT_EQ(fromEnv.readingPositionsPath(), QDir(docs_.qPath()).filePath("orvelflist.cfg"));
        EXPECT_EQ(fromEnv.settingsPath(), QDir(docs_.qPath()).filePath("orvelview.ini"));
        // Made while the variable still points at the other folder, so this shows that the
        // argument wins over it and not just that it works alone.
        RecordingWindow fromArgument(config_.qPath());
        EXPECT_EQ(fromArgument.configDir(), config_.qPath());
    }
    // Reached even when a check above fails, because EXPECT carries on where ASSERT would leave
    // the function.
    qputenv("ORVEL_CONFIG_DIR", saved);
}

// The contents menu lists the headings nested by level, marks the one the
// page stands under and jumps to the one chosen; the status bar names it.
TEST_F(ReaderWindowTest, ContentsMenuListsTheHeadingsAndJumpsToThem)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    // The two headings use the two ways of marking one: a note after the text that quotes it, and
    // a pair of notes around it. The levels are 大見出し and 中見出し, one below the other.
    const QString path = WriteDocument(docs_.qFile("book.txt"),
                                       "第一部［＃「第一部」は大見出し］\r\n"
                                       "本文\r\n"
                                       "［＃３字下げ］［＃中見出し］一［＃中見出し終わり］\r\n"
                                       "続きの本文\r\n");
    ASSERT_TRUE(driver.open(path));
    // The headings, after the command that opens the whole table.
    const auto headingActions = [&] {
        window.refreshContentsMenu();
        QList<QAction*> items;
        for (QAction* a : window.widgets().contentsMenu->actions())
            if (a != window.widgets().contentsAction && !a->isSeparator())
                items << a;
        return items;
    };
    // Each caption gets two characters in front, a star or a blank for the check mark. The wide
    // space that follows in the second entry is part of the menu text and shows the nesting.
    const auto captions = [&] {
        QStringList items;
        for (QAction* a : headingActions())
            items << (a->isChecked() ? "* " : "  ") + a->text();
        return items;
    };
    EXPECT_EQ(captions(), (QStringList{"* 第一部", "  　一"}));
    EXPECT_EQ(window.widgets().contentsMenu->actions().value(0), window.widgets().contentsAction);
    EXPECT_EQ(driver.status()[5], "第一部");

    // The actions are fetched anew instead of being kept from the last call, since each refresh
    // may replace them.
    headingActions()[1]->trigger();
    EXPECT_EQ(driver.offset(), window.session().Headings()[1].offset);
    EXPECT_EQ(driver.status()[5], "一");
    EXPECT_EQ(captions(), (QStringList{"  第一部", "* 　一"}));
}

// The table of contents in its own window: a tree by level, the current
// heading chosen, typing finds, Enter goes.
TEST_F(ReaderWindowTest, ContentsTreeNestsFindsAndGoes)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    std::string text;
    // Gives eight headings, a part followed by its three chapters, twice. Counted from 0 they are
    // 部1, 春1, 夏1, 秋1, 部2, 春2, 夏2 and 秋2, so index 2 below is 夏1 and index 7 is 秋2.
    for (int part = 1; part <= 2; ++part) {
        text +=
            "部" + std::to_string(part) + "［＃「部" + std::to_string(part) + "」は大見出し］\r\n";
        for (const char* chapter : {"春", "夏", "秋"})
            text += std::string(chapter) + std::to_string(part) + "［＃「" + chapter +
                    std::to_string(part) + "」は中見出し］\r\n本文\r\n";
    }
    ASSERT_TRUE(driver.open(WriteDocument(docs_.qFile("parts.txt"), text)));
    window.session().JumpTo(window.session().Headings()[2].offset); // 夏1
    bool shown = false;
    // Has to be arranged before the command is triggered, because a modal dialog does not return
    // until it is closed. The flag makes sure the checks inside were run at all: without a dialog
    // they would be skipped in silence.
    WhenModal<ContentsDialog>([&](ContentsDialog& dlg) {
        shown = true;
        ASSERT_EQ(dlg.tree->topLevelItemCount(), 2);
        EXPECT_EQ(dlg.tree->topLevelItem(1)->childCount(), 3);
        EXPECT_EQ(dlg.tree->currentItem()->text(0), "夏1");
        // Typed into the tree, the keys go to the find field.
        for (const QString& ch : {QStringLiteral("秋"), QStringLiteral("2")}) {
            // Kanji have no key of their own, so the event carries the character as its text with
            // an unknown key code, much as typed text reaches a widget.
            QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
            QCoreApplication::sendEvent(dlg.tree, &typed);
        }
        EXPECT_EQ(dlg.findEdit->text(), "秋2");
        EXPECT_EQ(dlg.tree->currentItem()->text(0), "秋2");
        // Nothing under the first part matches 秋2, so the whole branch is hidden, not just its
        // chapters.
        EXPECT_TRUE(dlg.tree->topLevelItem(0)->isHidden());
        QTest::keyClick(dlg.findEdit, Qt::Key_Return);
    });
    window.widgets().contentsAction->trigger(); // Ctrl+T
    EXPECT_TRUE(shown);
    // The dialog closes with the chosen heading, and the page then starts at that heading's
    // offset.
    EXPECT_EQ(driver.offset(), window.session().Headings()[7].offset);
}

// A program is refused as not text, kept out of the recent files, and
// opened after all when an encoding is chosen for it.
TEST_F(ReaderWindowTest, AFileThatIsNotTextIsRefusedAndOpensInAChosenEncoding)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    // The literal is split because a hex escape takes in all hex digits that follow, and the E of
    // ELF is one. The explicit length of 7 counts the escape byte, the three letters and the three
    // small bytes.
    std::string program("\x7F"
                        "ELF\x02\x01\x01",
                        7);
    // Zero bytes cannot be appended from a plain literal, which would end at the first one. The
    // file comes to 2055 bytes.
    program += std::string(2048, '\0');
    const QString path = WriteBytes(docs_.qFile("ls.txt"), program);
    EXPECT_FALSE(window.openDocument(path));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_TRUE(window.messages[0].text.contains(QStringLiteral("テキストファイルではありません")));
    EXPECT_TRUE(driver.recentFiles().isEmpty());
    emit window.widgets().encodingMenu->aboutToShow();
    for (QAction* a : window.widgets().encodingMenu->actions()) {
        // No document is open at this point, yet the encodings can be chosen: they apply to the
        // file that has just been refused. The window has to remember its path for that.
        EXPECT_TRUE(a->isEnabled());
        if (a->data().toInt() == static_cast<int>(TTextEncoding::Cp932))
            a->trigger();
    }
    EXPECT_TRUE(window.session().HasDocument());
    // Still the one box from the refusal; the second attempt, with a chosen encoding, reports
    // nothing.
    EXPECT_EQ(window.messages.size(), 1u);
}

TEST_F(ReaderWindowTest, OpeningAShiftJisFileLoadsItAsANewDocument)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    const QString path = WriteBytes(docs_.qFile("doc.txt"), kShortSjis);
    ASSERT_TRUE(driver.open(path));
    EXPECT_TRUE(window.messages.empty());

    const TReadingSession& session = window.session();
    ASSERT_TRUE(session.HasDocument());
    ASSERT_EQ(session.Document()->size(), 2u);
    // Positions count characters with line breaks left out: abc takes 0, 1 and 2, so the second
    // line starts at 3. Its two characters bring the total to five.
    EXPECT_EQ((*session.Document())[1].Position, 3);
    EXPECT_EQ((*session.Document())[1].linesize, 2);
    EXPECT_EQ(session.FileAllChars(), 5);
    EXPECT_EQ(driver.status().mid(0, 4), (QStringList{"ファイル名: doc.txt", "表示位置: 0 バイト",
                                                      "表示行: 1 行", "全行数: 2 行"}));
    // Pages are counted while the window is idle; the count is there soon.
    for (int k = 0; k < 200 && !driver.status()[4].startsWith("1 / "); ++k)
        QTest::qWait(10);
    EXPECT_TRUE(driver.status()[4].startsWith("1 / ")) << driver.status()[4].toStdString();
    EXPECT_TRUE(driver.status()[4].endsWith(" ページ"));
    EXPECT_EQ(driver.status()[5], ""); // no heading
    EXPECT_EQ(driver.recentFiles(), QStringList{path});

    // No record yet: offset 0, vertical writing by default.
    EXPECT_EQ(session.Record().infoidx, -1);
    EXPECT_EQ(session.Record().filecrc, Checksum(path, kShortSjis));
    EXPECT_EQ(session.Record().readpos, 0);
    EXPECT_TRUE(session.Vertical());

    EXPECT_FALSE(window.widgets().horizontalScrollBar->isHidden());
    EXPECT_TRUE(window.widgets().horizontalScrollBar->isEnabled());
    EXPECT_TRUE(window.widgets().verticalScrollBar->isHidden());
    EXPECT_FALSE(window.widgets().verticalScrollBar->isEnabled());
    // The keyboard focus goes to the bar in use, which here is the one below the page.
    // focusWidget() reports the child that was given the focus even though the window is not
    // shown.
    EXPECT_EQ(window.focusWidget(), window.widgets().horizontalScrollBar);
    // Both bars get the range of the document, five offsets, whichever of them is visible, the
    // horizontal one negated.
    EXPECT_EQ(window.widgets().horizontalScrollBar->minimum(), -5);
    EXPECT_EQ(window.widgets().horizontalScrollBar->maximum(), 0);
    EXPECT_EQ(window.widgets().verticalScrollBar->minimum(), 0);
    EXPECT_EQ(window.widgets().verticalScrollBar->maximum(), 5);
}

TEST_F(ReaderWindowTest, DocumentWithoutRecordOpensInTheDefaultDirection)
{
    RecordingWindow window(config_.qPath());
    SetPreference(window.session(), &TReadingSession::TPreferences::defaultVertical, false);
    ASSERT_TRUE(WindowDriver(window).open(Doc("doc.txt")));
    EXPECT_FALSE(window.session().Vertical());
    EXPECT_FALSE(window.widgets().verticalScrollBar->isHidden());
    EXPECT_TRUE(window.widgets().horizontalScrollBar->isHidden());
    // The counterpart of vertical writing: the bar at the side is in use, so it has the focus.
    EXPECT_EQ(window.focusWidget(), window.widgets().verticalScrollBar);
}

TEST_F(ReaderWindowTest, ShortAndEmptyDocumentsOpenWithUsableBars)
{
    // The expected counts follow the rule for offsets: line breaks do not count, but an empty line
    // takes one offset so that it has a place of its own. So "\r\n" gives one line with one
    // offset, while an empty file has no line and no offset.
    const struct {
        const char* what;
        const char* text;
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
        RecordingWindow window(config_.qPath());
        WindowDriver driver(window);
        ASSERT_TRUE(driver.open(Doc("short.txt", c.text)));
        EXPECT_TRUE(window.messages.empty());
        ASSERT_TRUE(window.session().HasDocument());
        EXPECT_EQ(window.session().Document()->size(), c.lines);
        EXPECT_EQ(window.session().FileAllChars(), c.chars);
        EXPECT_EQ(window.widgets().horizontalScrollBar->minimum(), -c.chars);
        EXPECT_EQ(window.widgets().verticalScrollBar->maximum(), c.chars);
        // Moves the bar to the far end of its range and back, as a reader could. For the empty
        // file both ends are 0 and the bar has a single place to stand.
        window.widgets().horizontalScrollBar->setValue(-c.chars);
        EXPECT_EQ(window.widgets().horizontalScrollBar->value(), -c.chars);
        window.widgets().horizontalScrollBar->setValue(0);
        EXPECT_EQ(window.widgets().horizontalScrollBar->value(), 0);
        EXPECT_EQ(driver.offset(), 0);
    }
}

// A file that cannot be read leaves the window exactly as it was: the open
// document stays open and shown where it was, and nothing is stored.
TEST_F(ReaderWindowTest, FailedOpenChangesNothing)
{
    // A folder named like a text file, so that the failure comes from what it is and not from its
    // name.
    QDir(docs_.qPath()).mkdir("folder.txt");
    const struct {
        const char* what;
        QString path;
        QString reason;
    } cases[] = {
        {"missing file", docs_.qFile("missing.txt"), "ファイルがありません"},
        {"a folder", docs_.qFile("folder.txt"), "フォルダです"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass ends by closing the window, which stores a record of good.txt. It has to go,
        // or the second pass would start from offset 4 in horizontal writing and the click would
        // turn it vertical.
        QFile::remove(QString::fromStdString(ListPath()));
        RecordingWindow window(config_.qPath());
        WindowDriver driver(window);
        driver.show();
        const QString good = Doc("good.txt");
        ASSERT_TRUE(driver.open(good));
        // Moved on and turned horizontal: nothing a fresh open would give.
        window.session().JumpTo(4);
        window.widgets().directionButton->click();
        driver.settle();
        ASSERT_FALSE(window.session().Vertical());
        // The state to compare with, taken after the events have settled, so that no late repaint
        // or status change is mistaken for an effect of the failed open.
        const QStringList status = driver.status();
        const QImage page = driver.grabPage();
        const TFileInfo record = window.session().Record();

        EXPECT_FALSE(driver.open(c.path));
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].icon, QMessageBox::Critical);
        // The message has two lines: a fixed heading, then the path in the form native to the
        // platform, a colon and the reason.
        EXPECT_EQ(window.messages[0].text.section('\n', 0, 0), "ファイルのオープンに失敗しました");
        EXPECT_EQ(window.messages[0].text.section('\n', 1),
                  QDir::toNativeSeparators(c.path) + ": " + c.reason);

        const TReadingSession& session = window.session();
        ASSERT_TRUE(session.HasDocument());
        EXPECT_EQ(session.Status().fileName, u"good.txt");
        EXPECT_EQ(session.FileAllChars(), 5);
        EXPECT_EQ(driver.offset(), 4);
        EXPECT_FALSE(session.Vertical());
        EXPECT_EQ(session.Record().infoidx, record.infoidx);
        EXPECT_EQ(session.Record().filecrc, record.filecrc);
        EXPECT_EQ(session.Record().readpos, 4);
        EXPECT_FALSE(session.Record().is_vertmode);
        EXPECT_EQ(driver.status(), status);
        EXPECT_EQ(driver.grabPage(), page);
        EXPECT_EQ(driver.recentFiles(), QStringList{good});
        EXPECT_FALSE(window.widgets().verticalScrollBar->isHidden());
        EXPECT_TRUE(window.widgets().horizontalScrollBar->isHidden());
        EXPECT_EQ(window.widgets().verticalScrollBar->maximum(), 5);
        EXPECT_EQ(window.widgets().verticalScrollBar->value(), 4);
        // The failed open came too early to be a change of document, so the record of the one
        // still open has not been written out yet.
        EXPECT_FALSE(ListExists());

        // The document that stayed is the one stored at the close.
        EXPECT_TRUE(window.close());
        TFileInfo stored;
        ASSERT_TRUE(FindFileInfo(ListPath(), Checksum(good, kShortSjis), stored, true));
        EXPECT_EQ(stored.readpos, 4);
        EXPECT_FALSE(stored.is_vertmode);
        EXPECT_EQ(window.messages.size(), 1u);
    }
}

// A plain TEST without the fixture: the text is worked out from two strings, with no window or
// folder needed.
TEST(OpenFailure, TheBoxSaysWhichFileAndWhy)
{
    // Known error texts are turned into Japanese reasons, including the one that carries the size
    // of the file. The last two cases fix the fallbacks: an unknown error is shown as it is, and
    // an empty one gets a general reason, so the box never ends in a bare colon.
    const struct {
        std::string error;
        const char* reason;
    } cases[] = {
        {"No such file or directory", "ファイルがありません"},
        {"Is a directory", "フォルダです"},
        {"Permission denied", "読み取りが許可されていません"},
        {"not a regular file", "通常のファイルではありません"},
        {"the file is too large to load (3000000000 bytes)", "大きすぎて読み込めません"},
        {"the archive holds no text", "書庫にテキストがありません"},
        {"the archive is damaged", "書庫が壊れています"},
        {"the archive's text is encrypted", "書庫のテキストが暗号化されています"},
        {"the archive is encrypted", "書庫が暗号化されています"},
        {"not a text file", "テキストファイルではありません"},
        {"the archive's text is too large", "書庫のテキストが大きすぎます"},
        {"the text inflates more than 1000:1", "書庫のテキストの圧縮率が大きすぎます"},
        {"the archive holds too many entries", "書庫の項目が多すぎます"},
        {"the archive cannot be opened", "書庫を開けません"},
        {"something new", "something new"},
        {"", "読み込めません"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenFailureText("/books/a.txt", c.error),
                  QString("ファイルのオープンに失敗しました\n/books/a.txt: ") + c.reason)
            << c.error;
}

TEST_F(ReaderWindowTest, FailedFirstOpenLeavesTheWindowEmpty)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    driver.show();
    // Taken before the attempt, to show that the panels keep their starting texts and do not take
    // on the name of the file that failed.
    const QStringList status = driver.status();
    EXPECT_FALSE(driver.open(docs_.qFile("missing.txt")));
    EXPECT_EQ(window.messageTexts(),
              QStringList{"ファイルのオープンに失敗しました\n" +
                          QDir::toNativeSeparators(docs_.qFile("missing.txt")) +
                          ": ファイルがありません"});
    EXPECT_FALSE(window.session().HasDocument());
    EXPECT_EQ(driver.status(), status);
    EXPECT_TRUE(driver.recentFiles().isEmpty());
    EXPECT_FALSE(HasInk(window.page().Renderer().Image()));

    // With no document, closing stores no record.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(ListExists());
    EXPECT_EQ(window.messages.size(), 1u);
}

TEST_F(ReaderWindowTest, ReopenedDocumentReturnsToItsPositionAndDirection)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    const QString path = Doc("novel.txt");
    ASSERT_TRUE(driver.open(path));
    // The reader moved on and switched to horizontal writing.
    window.session().JumpTo(3);
    // The button switches to the other direction. The document opened in vertical writing, the
    // default, so one click makes it horizontal.
    window.widgets().directionButton->click();
    ASSERT_FALSE(window.session().Vertical());

    ASSERT_TRUE(driver.open(path));
    // The record has come from the list this time: it is the first and so far the one entry, at
    // index 0.
    EXPECT_EQ(window.session().Record().infoidx, 0);
    EXPECT_EQ(window.session().Record().readpos, 3);
    EXPECT_EQ(driver.offset(), 3);
    EXPECT_FALSE(window.session().Vertical());
    EXPECT_FALSE(window.widgets().verticalScrollBar->isHidden());
    EXPECT_TRUE(window.widgets().horizontalScrollBar->isHidden());
    EXPECT_EQ(driver.recentFiles(), QStringList{path});

    // The same file under the same name in another folder is the same document.
    const QString copy = Doc("elsewhere/novel.txt");
    // The folder does not enter the checksum, just the file name and the contents, so the copy
    // finds the record left a moment ago.
    ASSERT_TRUE(driver.open(copy));
    EXPECT_EQ(window.session().Record().readpos, 3);
    EXPECT_FALSE(window.session().Vertical());

    // Another name is another document.
    ASSERT_TRUE(driver.open(Doc("renamed.txt")));
    EXPECT_EQ(window.session().Record().infoidx, -1);
    EXPECT_EQ(window.session().Record().readpos, 0);
    // The window stood in horizontal writing until now. A document without a record starts from
    // the preference again and does not take over the direction of the one before.
    EXPECT_TRUE(window.session().Vertical());
    EXPECT_TRUE(window.messages.empty());
}

// Opening a document whose record is in the other direction moves the bars
// in a shown window, and so lays the page area out anew while the document
// opens: the recorded place must still be where the page opens.
TEST_F(ReaderWindowTest, RecordedPlaceHoldsWhenTheOpenChangesTheDirection)
{
    const QString novel = Doc("novel.txt", NovelText(300));
    const QString other = Doc("other.txt", NovelText(20));
    {
        RecordingWindow reader(config_.qPath());
        ASSERT_TRUE(WindowDriver(reader).open(novel)); // vertical: no record yet
        reader.session().JumpTo(1234);
        ASSERT_TRUE(reader.close());
    }
    const struct {
        // A new window stands in horizontal writing, so even the first open of a vertical document
        // swaps the bars. Shown or hidden matters because Qt puts off layout and resizing for
        // widgets that are not visible, so the page area changes size at different moments.
        const char* what;
        bool shown;
        bool horizontalFirst; // a horizontal document is open before
    } cases[] = {
        {"hidden window", false, false},
        {"shown window", true, false},
        {"shown window after a horizontal document", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingWindow window(config_.qPath());
        WindowDriver driver(window);
        if (c.shown)
            driver.show();
        if (c.horizontalFirst) {
            // Set so that the other document, which has no record, opens horizontally. The record
            // of the novel must then win over this preference.
            SetPreference(window.session(), &TReadingSession::TPreferences::defaultVertical, false);
            ASSERT_TRUE(driver.open(other));
            ASSERT_FALSE(window.session().Vertical());
        }
        ASSERT_TRUE(driver.open(novel));
        EXPECT_TRUE(window.session().Vertical());
        EXPECT_EQ(window.session().Record().infoidx, 0);
        EXPECT_EQ(driver.offset(), 1234);
        EXPECT_EQ(window.session().Record().readpos, 1234);
        EXPECT_EQ(window.widgets().horizontalScrollBar->value(), -1234);
        EXPECT_EQ(driver.status()[1], "表示位置: 1234 バイト");
    }
}

TEST_F(ReaderWindowTest, RecentFilesKeepFiveNewestFirstIgnoringCase)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    QStringList opened;
    for (int i = 1; i <= 6; ++i) {
        // The newest goes to the front, so opened[0] is doc6 and opened[5] is doc1. The sixth open
        // pushes doc1 out of the list of five.
        opened.prepend(Doc(QStringLiteral("doc%1.txt").arg(i)));
        ASSERT_TRUE(driver.open(opened.front()));
    }
    EXPECT_EQ(driver.recentFiles(), opened.mid(0, 5));

    // Reopening the third moves it to the top.
    ASSERT_TRUE(driver.open(opened[2]));
    // With numbers: doc6, doc5, doc4, doc3, doc2 becomes doc4, doc6, doc5, doc3, doc2. The entry
    // moves and is not added twice, so nothing falls off the end.
    EXPECT_EQ(driver.recentFiles(),
              (QStringList{opened[2], opened[0], opened[1], opened[3], opened[4]}));

    // A path differing only in case replaces the entry, spelled as opened now.
    const QString upper = Doc("DOC6.TXT");
    ASSERT_TRUE(driver.open(upper));
    // doc6.txt stood second and is gone, and DOC6.TXT stands first in its place. The list still
    // has five entries.
    EXPECT_EQ(driver.recentFiles(),
              (QStringList{upper, opened[2], opened[1], opened[3], opened[4]}));
}

TEST_F(ReaderWindowTest, DropOpensOnlyTheFirstTextFile)
{
    const QString a = Doc("a.txt");
    const QString b = Doc("b.doc");
    const QString c = Doc("c.TXT");
    const QString bak = Doc("notes.txt.bak");
    const QString mixed = Doc("Mixed.Txt");
    const QString inDottedFolder = Doc("v1.txt/readme");
    // The file is picked by its local path: the first one whose last name part ends in .txt, in
    // any letter case. So notes.txt.bak is passed over, and a .txt in the name of a folder does
    // not count.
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
        RecordingWindow window(config_.qPath());
        WindowDriver driver(window);
        driver.drop(cs.urls);
        // A drop is not handled inside the drop event but later, from the event loop, so the loop
        // has to run before the outcome can be checked.
        driver.settle();
        // A drop without a text file is ignored without a word; no box appears for it.
        EXPECT_TRUE(window.messages.empty());
        EXPECT_TRUE(window.acceptDrops());
        if (cs.opened.isEmpty()) {
            EXPECT_FALSE(window.session().HasDocument());
            EXPECT_TRUE(driver.recentFiles().isEmpty());
        } else {
            EXPECT_TRUE(window.session().HasDocument());
            EXPECT_EQ(driver.recentFiles(), QStringList{cs.opened});
        }
    }
}

TEST_F(ReaderWindowTest, DropsAreRefusedWhileOneIsBeingHandled)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    const QString good = Doc("good.txt");
    std::vector<bool> acceptedWhileBoxWasUp;
    // A second drop arrives while the error box of the first is up.
    window.whileBoxIsUp = [&] {
        acceptedWhileBoxWasUp.push_back(window.acceptDrops());
        driver.drop({QUrl::fromLocalFile(good)});
    };
    driver.drop({QUrl::fromLocalFile(docs_.qFile("gone.txt"))});
    // And one before the first is handled at all.
    driver.drop({QUrl::fromLocalFile(good)});
    // Settled twice, so that a drop wrongly queued during the first round would still be handled
    // before the checks and be noticed.
    driver.settle();
    driver.settle();

    ASSERT_EQ(window.messages.size(), 1u);
    // One entry means one box, and false means that drops were switched off while it was up.
    EXPECT_EQ(acceptedWhileBoxWasUp, std::vector<bool>{false});
    EXPECT_FALSE(window.session().HasDocument());
    EXPECT_TRUE(driver.recentFiles().isEmpty());

    // Once handled, the window takes drops again.
    EXPECT_TRUE(window.acceptDrops());
    window.whileBoxIsUp = nullptr;
    driver.drop({QUrl::fromLocalFile(good)});
    driver.settle();
    EXPECT_TRUE(window.session().HasDocument());
    EXPECT_EQ(driver.recentFiles(), QStringList{good});
}

TEST_F(ReaderWindowTest, DropStillPendingWhenTheWindowClosesOpensNothing)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    driver.show();
    // Left unsettled on purpose: the drop is waiting in the event queue when the window closes,
    // and the settling afterwards is its chance to open something.
    driver.drop({QUrl::fromLocalFile(Doc("late.txt"))});
    EXPECT_TRUE(window.close());
    driver.settle();
    EXPECT_FALSE(window.session().HasDocument());
    EXPECT_TRUE(driver.recentFiles().isEmpty());
    EXPECT_TRUE(window.messages.empty());
    // No document was open at the close, so there was no record to write.
    EXPECT_FALSE(ListExists());
}

TEST_F(ReaderWindowTest, ClosingTheWindowStoresTheRecordAndTheSettingsAndDiscardsTheDocument)
{
    // Two ways of closing that must have the same effect. The exit command returns nothing to
    // check, so its success is read from the state of the window afterwards.
    const std::pair<const char*, std::function<void(ReaderWindow&)>> ways[] = {
        {"close box", [](ReaderWindow& w) { EXPECT_TRUE(w.close()); }},
        {"exit command", [](ReaderWindow& w) { w.widgets().exitAction->trigger(); }},
    };
    for (const auto& [what, closeWindow] : ways) {
        SCOPED_TRACE(what);
        // Both files are left over from the first pass. With the old record the document would
        // open horizontally at 4, and the click below would turn it vertical, the opposite of what
        // is expected.
        QFile::remove(QString::fromStdString(ListPath()));
        QFile::remove(config_.qFile("orvelview.ini"));
        RecordingWindow window(config_.qPath());
        WindowDriver driver(window);
        driver.show();
        const QString path = Doc("doc.txt");
        ASSERT_TRUE(driver.open(path));
        window.session().JumpTo(4);
        window.widgets().directionButton->click();

        closeWindow(window);
        EXPECT_FALSE(window.isVisible());
        // The window object still exists after it is closed, so the document is let go by the
        // close itself and not by the destructor.
        EXPECT_FALSE(window.session().HasDocument());
        TFileInfo stored;
        ASSERT_TRUE(FindFileInfo(ListPath(), Checksum(path, kShortSjis), stored, true));
        EXPECT_EQ(stored.infoidx, 0);
        EXPECT_EQ(stored.readpos, 4);
        EXPECT_FALSE(stored.is_vertmode);
        const TSettings settings = LoadSettings(config_.file("orvelview.ini"), u"");
        EXPECT_EQ(settings.FileHist, std::vector<std::u16string>{path.toStdU16String()});
        EXPECT_TRUE(window.messages.empty());
    }
}

TEST_F(ReaderWindowTest, ListThatCannotBeWrittenIsReportedOnceAndTheWindowStillCloses)
{
    // A folder where the list should be: nothing in it may be lost.
    QDir(config_.qPath()).mkdir("orvelflist.cfg");
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    ASSERT_TRUE(driver.open(Doc("doc.txt")));
    EXPECT_TRUE(window.messages.empty());
    driver.show();
    EXPECT_TRUE(window.close());
    // One box from the close, and a warning rather than the critical one of a failed open. It
    // names the path of the list so that the reader can see what is in the way.
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(
        window.messages[0].text.contains(QDir::toNativeSeparators(window.readingPositionsPath())))
        << window.messages[0].text.toStdString();
    EXPECT_FALSE(window.session().HasDocument());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(ListPath())).isDir());
}

// A list too large to be read is said once, at the start, and not again
// when the record cannot be kept at the close; a close for a signal shows no
// box at all.
TEST_F(ReaderWindowTest, OversizedListIsReportedAtTheStartAndASignalCloseShowsNoBox)
{
    // Makes the list 65 MiB without writing that much: resize_file extends the one byte with
    // zeros, which many file systems store as a hole. WriteBytes returns the path it wrote to,
    // which is passed straight on.
    std::filesystem::resize_file(WriteBytes(ListPath(), "x"), 65LL * 1024 * 1024);
    {
        RecordingWindow window(config_.qPath());
        WindowDriver driver(window);
        driver.show();
        ASSERT_TRUE(driver.open(Doc("doc.txt")));
        // Lets whatever the start has queued run before the boxes are counted.
        QCoreApplication::processEvents();
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_TRUE(window.messages[0].text.contains(
            QDir::toNativeSeparators(window.readingPositionsPath())));
        EXPECT_TRUE(window.close());
        EXPECT_EQ(window.messages.size(), 1u) << "said again at the close";
    }
    // Grown too large after the start, and the window closed for a signal.
    std::filesystem::resize_file(ListPath(), 10);
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    driver.show();
    ASSERT_TRUE(driver.open(Doc("doc.txt")));
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.messages.empty());
    std::filesystem::resize_file(ListPath(), 65LL * 1024 * 1024);
    // The close takes effect through the event loop, so the loop below runs up to 20 rounds and
    // stops once the window is gone. The record cannot be kept here either, but no box may wait
    // for an answer nobody will give.
    window.closeUnattended();
    for (int i = 0; i < 20 && window.isVisible(); ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.messages.empty());
    EXPECT_FALSE(window.session().HasDocument());
}

// Without a 文書フォルダ setting the open dialog starts where the last
// document was, else in the home folder, never in the program's folder.
TEST_F(ReaderWindowTest, OpenDialogStartsBesideTheLastDocumentOrAtHome)
{
    {
        RecordingWindow window(config_.qPath());
        EXPECT_TRUE(window.documentFolder().isEmpty());
        EXPECT_EQ(window.openDialogFolder(), QDir::homePath());
        WindowDriver driver(window);
        ASSERT_TRUE(driver.open(Doc("read.txt")));
        EXPECT_EQ(window.openDialogFolder(), QFileInfo(Doc("read.txt")).absolutePath());
        EXPECT_TRUE(window.close());
    }
    // At the next start, from the recent files; the setting is still unset.
    RecordingWindow window(config_.qPath());
    EXPECT_TRUE(window.documentFolder().isEmpty());
    EXPECT_EQ(window.openDialogFolder(), QFileInfo(Doc("read.txt")).absolutePath());
}

TEST_F(ReaderWindowTest, OpenCommandStartsInTheDocumentFolderAndOpensTheChoice)
{
    TSettings settings;
    settings.CurrentFolder = docs_.qPath().toStdU16String();
    // Has to be on the disk before the window is made, since the window takes the document folder
    // from the settings at its start.
    ASSERT_TRUE(SaveSettings(config_.file("orvelview.ini"), settings));
    const QString path = Doc("chosen.TXT");
    const std::pair<const char*, std::function<void(ReaderWindow&)>> commands[] = {
        {"tool button", [](ReaderWindow& w) { w.widgets().openButton->click(); }},
        {"menu item", [](ReaderWindow& w) { w.widgets().openAction->trigger(); }},
    };
    for (const auto& [what, openCommand] : commands) {
        SCOPED_TRACE(what);
        RecordingWindow window(config_.qPath());
        WindowDriver driver(window);
        EXPECT_EQ(window.documentFolder(), docs_.qPath());

        QString shownIn;
        // Arranged before the command, which does not return until the dialog is closed. The
        // folder is copied out, so that it can be compared afterwards even if the dialog never
        // appeared.
        WhenModal<QFileDialog>([&](QFileDialog& d) {
            EXPECT_EQ(&d, window.widgets().openDialog);
            shownIn = d.directory().absolutePath();
            d.selectFile(path);
            // QFileDialog overrides accept() as a protected member, so it is called through
            // QDialog, where it is public. The call is virtual and still runs the file dialog's
            // own version.
            static_cast<QDialog&>(d).accept();
        });
        openCommand(window);
        EXPECT_EQ(shownIn, QDir(docs_.qPath()).absolutePath());
        EXPECT_TRUE(window.session().HasDocument());
        EXPECT_EQ(driver.recentFiles(), QStringList{path});
        // Opening a document does not change the folder set by the reader.
        EXPECT_EQ(window.documentFolder(), docs_.qPath());

        // Cancelled: the document stays as it was.
        window.session().JumpTo(2);
        WhenModal<QFileDialog>([](QFileDialog& d) { d.reject(); });
        openCommand(window);
        EXPECT_TRUE(window.session().HasDocument());
        EXPECT_EQ(driver.offset(), 2);
        EXPECT_EQ(driver.recentFiles(), QStringList{path});
        EXPECT_TRUE(window.messages.empty());
    }
}

} // namespace

namespace {

// A settings file edited by hand, or written on another desktop, may hold
// any number: the window still opens on the screen with a usable font.
TEST_F(ReaderWindowTest, HostileSettingsAreBroughtWithinWhatTheWindowCanUse)
{
    // The size is held between 8 and 65 and the ratio between 0 and 100: 0 becomes 8, 99999
    // becomes 65, -5 becomes 0 and 500 becomes 100. The last case lies inside both ranges and must
    // come through unchanged.
    const struct {
        const char* size;
        const char* ratio;
        int expectedSize;
        int expectedRatio;
    } cases[] = {{"0", "-5", 8, 0}, {"99999", "500", 65, 100}, {"12", "40", 12, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Replaces the file in each pass. The position lies far to the left and below the screen
        // and the size is larger than it, so both have to be corrected.
        WriteBytes(
            config_.file("orvelview.ini"),
            std::string("[Window]\r\nLeft=-100000\r\nTop=100000\r\nWidth=99999\r\nHeight=99999\r\n"
                        "[Font]\r\nSize=") +
                c.size + "\r\nRubyRatio=" + c.ratio + "\r\n");
        RecordingWindow window(config_.qPath());
        EXPECT_EQ(window.page().Fonts().Desc(FONT_NORMAL).Size, c.expectedSize);
        EXPECT_EQ(window.page().Fonts().RubyRatio(), c.expectedRatio);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The whole rectangle must lie on the screen, not just a corner of it; a window moved back
        // but left at its stored size would fail here.
        EXPECT_TRUE(screen.contains(window.geometry()))
            << window.geometry().x() << "," << window.geometry().y();
    }
}

// The box that reports a failure stands over the window, wherever that is.
TEST_F(ReaderWindowTest, MessageBoxStandsOverTheWindow)
{
    // The plain window, not the recording one: the box has to be really shown for its place to be
    // measured.
    ReaderWindow window(config_.qPath());
    WindowDriver driver(window);
    driver.show(QSize(500, 400));
    window.move(60, 40);
    WindowDriver::settle();
    QPoint boxCentre;
    // The place is read while the box is up. Accepting it ends the wait, so that openDocument
    // below can return.
    WhenModal<QMessageBox>([&](QMessageBox& box) {
        boxCentre = box.geometry().center();
        box.accept();
    });
    EXPECT_FALSE(window.openDocument(docs_.qFile("missing.txt")));
    const QPoint windowCentre = window.frameGeometry().center();
    // The manhattan length adds both distances, so a box 25 pixels to the right and 15 down, 40 in
    // all, still passes. The slack allows for the frames and for what the window system does.
    EXPECT_LE((boxCentre - windowCentre).manhattanLength(), 40)
        << boxCentre.x() << "," << boxCentre.y() << " vs " << windowCentre.x() << ","
        << windowCentre.y();
}

} // namespace
