// Finding one's way in the window: the reading shortcuts wherever the focus
// is and after direction switches, clicks on the page's thirds, full screen,
// search with marked hits, bookmarks kept across starts, go to, the title,
// reopening the last document and the reading record switched off.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "dialogs/bookmarks_dialog.h"
#include "dialogs/go_to_dialog.h"
#include "dialogs/search_bar.h"
#include "document/text_search.h"
#include "notation/notation_loader.h"
#include "shell/reader_window.h"

#include "../support/document_writer.h"
#include "../support/modal_dialog.h"
#include "../support/qt_application.h"
#include "../support/recording_window.h"
#include "../support/session_settings.h"
#include "../support/temp_folder.h"
#include "../support/window_driver.h"

namespace {

using Pos = WindowDriver::LinePosition;

class Reading : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        path_ = WriteDocument(docs_.qFile("neko.txt"), NovelText(300));
    }

    RecordingWindow& Open(bool vertical, const QString& path = QString())
    {
        driver_.reset();
        window_ = std::make_unique<RecordingWindow>(config_.qPath());
        driver_.emplace(*window_);
        driver_->show();
        EXPECT_TRUE(driver_->open(path.isEmpty() ? path_ : path));
        if (window_->session().Vertical() != vertical) {
            window_->widgets().directionButton->click();
            driver_->settle();
        }
        return *window_;
    }
    // Closes the window as the reader does, saving what it saves.
    void Close()
    {
        window_->close();
        driver_.reset();
        window_.reset();
    }
    WindowDriver& D() { return *driver_; }
    void ToTheMiddle()
    {
        window_->session().JumpTo(0);
        ASSERT_TRUE(window_->session().StepLines(30));
    }
    // Opens the long document, reads on to its middle and closes the window
    // there; returns the place it was left at.
    std::int32_t ReadToTheMiddleAndClose()
    {
        Open(true);
        ToTheMiddle();
        const std::int32_t place = D().offset();
        Close();
        return place;
    }
    // Lets the search worker report.
    void WaitForSearch()
    {
        for (int i = 0; i < 500 && window_->search().pending(); ++i) {
            QTest::qWait(5);
        }
        D().settle();
    }

    TempFolder config_;
    TempFolder docs_;
    QString path_;
    std::unique_ptr<RecordingWindow> window_;
    std::optional<WindowDriver> driver_;
};

// Space turns the page forward and Shift+Space back, as Page Down and Page
// Up do, whatever has the focus, in both directions and after each switch.
TEST_F(Reading, SpaceTurnsPagesWhereverTheFocusIsAfterEverySwitch)
{
    RecordingWindow& window = Open(false);
    for (const bool vertical : {false, true, false, true}) {
        if (window.session().Vertical() != vertical) {
            window.widgets().directionButton->click();
            D().settle();
        }
        const int page = window.session().PageLines();
        for (QWidget* target :
             {static_cast<QWidget*>(window.widgets().pageView), static_cast<QWidget*>(D().bar()),
              static_cast<QWidget*>(window.widgets().openButton)}) {
            SCOPED_TRACE(testing::Message() << (vertical ? "vertical at " : "horizontal at ")
                                            << target->objectName().toStdString());
            target->setFocus();
            ToTheMiddle();
            const Pos forward = D().after(page);
            QTest::keyClick(target, Qt::Key_Space);
            EXPECT_EQ(D().start(), forward);
            const Pos back = D().after(-page);
            QTest::keyClick(target, Qt::Key_Space, Qt::ShiftModifier);
            EXPECT_EQ(D().start(), back);
        }
    }
}

TEST_F(Reading, ZoomKeysStepAndComeBackToTheConfiguredSize)
{
    RecordingWindow& window = Open(true);
    ToTheMiddle();
    const std::int32_t place = D().offset();
    const int configured = window.page().Fonts().Desc(FONT_NORMAL).Size;
    QTest::keyClick(window.widgets().pageView, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(window.widgets().pageView, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(window.page().Fonts().Desc(FONT_NORMAL).Size, configured + 2);
    QTest::keyClick(window.widgets().pageView, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(window.page().Fonts().Desc(FONT_NORMAL).Size, configured + 1);
    QTest::keyClick(window.widgets().pageView, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(window.page().Fonts().Desc(FONT_NORMAL).Size, configured);
    // The page keeps its place: it still shows the same character.
    EXPECT_LE(D().offset(), place);
    EXPECT_GT(window.session().PageEndOffset(), place);
}

// Vertical writing reads leftwards: the left third goes on, the right third
// back; horizontal writing the other way round. The middle third turns
// nothing; a drag scrolls and turns no page.
TEST_F(Reading, ClicksOnThePageThirdsTurnIt)
{
    const struct {
        bool vertical;
        int third; // 0 left, 1 middle, 2 right
        int pages; // turned: 1 forward, -1 back, 0 none
    } cases[] = {
        {true, 0, 1}, {true, 2, -1}, {true, 1, 0}, {false, 2, 1}, {false, 0, -1}, {false, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.vertical ? "vertical" : "horizontal") << " third " << c.third);
        RecordingWindow& window = Open(c.vertical);
        ToTheMiddle();
        const int page = window.session().PageLines();
        const Pos expected = D().after(c.pages * page);
        const QPoint at(window.widgets().pageView->width() * (2 * c.third + 1) / 6,
                        window.widgets().pageView->height() / 2);
        D().pressPage(at);
        D().releasePage(at);
        EXPECT_EQ(D().start(), expected);
    }
    // A press that drags along lines scrolls by lines and turns no page.
    RecordingWindow& window = Open(false);
    ToTheMiddle();
    const int feed = window.page().Fonts().GetFeedPixels();
    const QPoint from(window.widgets().pageView->width() - 10, 4 * feed + feed / 2);
    const Pos expected = D().after(2);
    D().pressPage(from);
    D().movePage(from - QPoint(0, 2 * feed));
    D().releasePage(from - QPoint(0, 2 * feed));
    EXPECT_EQ(D().start(), expected);
}

TEST_F(Reading, FullScreenHidesTheBarsAndEscapeBringsThemBack)
{
    RecordingWindow& window = Open(true);
    QTest::keyClick(window.widgets().pageView, Qt::Key_F11);
    D().settle();
    EXPECT_TRUE(window.widgets().fullScreenAction->isChecked());
    EXPECT_TRUE(window.menuBar()->isHidden());
    EXPECT_TRUE(window.widgets().toolBar->isHidden());
    EXPECT_TRUE(window.statusBar()->isHidden());
    EXPECT_TRUE(D().bar()->isHidden());
    // The keys still work with the menus hidden.
    ToTheMiddle();
    const Pos forward = D().after(window.session().PageLines());
    QTest::keyClick(window.widgets().pageView, Qt::Key_Space);
    EXPECT_EQ(D().start(), forward);
    // The middle third shows the bars and hides them again.
    const QPoint middle(window.widgets().pageView->width() / 2,
                        window.widgets().pageView->height() / 2);
    D().pressPage(middle);
    D().releasePage(middle);
    EXPECT_FALSE(window.menuBar()->isHidden());
    EXPECT_FALSE(window.statusBar()->isHidden());
    D().pressPage(middle);
    D().releasePage(middle);
    EXPECT_TRUE(window.menuBar()->isHidden());
    // A direction switch keeps the page filling the screen.
    window.widgets().verticalWritingAction->isChecked()
        ? window.widgets().horizontalWritingAction->trigger()
        : window.widgets().verticalWritingAction->trigger();
    D().settle();
    EXPECT_TRUE(D().bar()->isHidden());
    EXPECT_TRUE(window.widgets().fullScreenAction->isChecked());

    QTest::keyClick(window.widgets().pageView, Qt::Key_Escape);
    D().settle();
    EXPECT_FALSE(window.widgets().fullScreenAction->isChecked());
    EXPECT_FALSE(window.menuBar()->isHidden());
    EXPECT_FALSE(window.widgets().toolBar->isHidden());
    EXPECT_FALSE(window.statusBar()->isHidden());
    EXPECT_FALSE(D().bar()->isHidden());
}

// The search bar finds what a whole-document search finds, marks the hits
// on the page, keeps its own keys while typing, and goes round at the ends.
TEST_F(Reading, SearchFindsEveryHitMarksItAndWrapsAtTheEnds)
{
    const QString path =
        WriteDocument(docs_.qFile("cats.txt"),
                      "吾輩《わがはい》は猫である。\r\n名前はまだ無い。Tamaでもない。\r\n"
                      "どこで生れたかとんと見当がつかぬ。吾輩はここで始めて人間と"
                      "いうものを見た。\r\n");
    RecordingWindow& window = Open(false, path);
    QTest::keyClick(window.widgets().pageView, Qt::Key_F, Qt::ControlModifier);
    D().settle();
    ASSERT_TRUE(window.widgets().searchBar->isVisible());
    EXPECT_TRUE(window.widgets().searchBar->field->hasFocus());
    const Pos before = D().start();
    // Space goes into the field and does not turn the page.
    QTest::keyClicks(window.widgets().searchBar->field, QStringLiteral("a b"));
    EXPECT_EQ(window.widgets().searchBar->field->text(), QStringLiteral("a b"));
    EXPECT_EQ(D().start(), before);
    window.widgets().searchBar->field->setText(QStringLiteral("吾輩"));
    WaitForSearch();

    const std::vector<TSearchHit> expected =
        FindAll(*window.session().Document(), u"吾輩", TSearchOptions());
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(window.search().hits(), expected);
    EXPECT_EQ(window.search().currentHit(), 0);
    EXPECT_EQ(window.widgets().searchBar->countLabel->text(), QStringLiteral("1 / 2"));
    // Marked in the page colour's place: some pixels turn yellowish.
    const QImage page = D().grabPage();
    bool marked = false;
    for (int y = 0; y < page.height() && !marked; ++y)
        for (int x = 0; x < page.width() && !marked; ++x) {
            const QColor c = page.pixelColor(x, y);
            marked = c.red() > 200 && c.green() > 120 && c.blue() < 150;
        }
    EXPECT_TRUE(marked);

    QTest::keyClick(window.widgets().searchBar->field, Qt::Key_Return);
    EXPECT_EQ(window.search().currentHit(), 1);
    EXPECT_EQ(window.widgets().searchBar->countLabel->text(), QStringLiteral("2 / 2"));
    QTest::keyClick(window.widgets().searchBar->field, Qt::Key_Return);
    EXPECT_EQ(window.search().currentHit(), 0);
    EXPECT_FALSE(window.widgets().searchBar->noteLabel->text().isEmpty())
        << "a note says it went round";
    QTest::keyClick(window.widgets().searchBar->field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(window.search().currentHit(), 1);

    // The ruby option finds the reading.
    window.widgets().searchBar->field->setText(QStringLiteral("わがはい"));
    WaitForSearch();
    EXPECT_TRUE(window.search().hits().empty());
    EXPECT_EQ(window.widgets().searchBar->countLabel->text(), QStringLiteral("見つかりません"));
    window.widgets().searchBar->rubyOption->setChecked(true);
    WaitForSearch();
    ASSERT_EQ(window.search().hits().size(), 1u);
    EXPECT_TRUE(window.search().hits()[0].inRuby);
    // The letter case option finds the name written in capitals.
    window.widgets().searchBar->field->setText(QStringLiteral("TAMA"));
    WaitForSearch();
    EXPECT_TRUE(window.search().hits().empty());
    window.widgets().searchBar->caseOption->setChecked(true);
    WaitForSearch();
    EXPECT_EQ(window.search().hits().size(), 1u);

    QTest::keyClick(window.widgets().searchBar->field, Qt::Key_Escape);
    EXPECT_FALSE(window.widgets().searchBar->isVisible());
    EXPECT_TRUE(window.page().Renderer().Marks().empty());
}

// A search that moved on to a hit off the page takes the page there.
TEST_F(Reading, SearchMovesThePageToTheHit)
{
    RecordingWindow& window = Open(true);
    const std::vector<TSearchHit> all =
        FindAll(*window.session().Document(), u"吾輩", TSearchOptions());
    ASSERT_GT(all.size(), 10u);
    window.widgets().findAction->trigger();
    window.widgets().searchBar->field->setText(QStringLiteral("吾輩"));
    WaitForSearch();
    ASSERT_EQ(window.search().hits().size(), all.size());
    for (int k = 0; k < 5; ++k) {
        window.widgets().findNextAction->trigger();
        const TSearchHit& hit = all[static_cast<std::size_t>(window.search().currentHit())];
        EXPECT_LE(D().offset(), hit.offset);
        EXPECT_GT(window.session().PageEndOffset(), hit.offset);
    }
}

TEST_F(Reading, BookmarksComeBackAtTheNextStartAndAnswerTheListCommands)
{
    std::int32_t marked = 0;
    {
        RecordingWindow& window = Open(true);
        ToTheMiddle();
        marked = D().offset();
        QTest::keyClick(window.widgets().pageView, Qt::Key_D, Qt::ControlModifier);
        EXPECT_TRUE(window.messages.empty()) << window.messageTexts().join('\n').toStdString();
        Close();
    }
    RecordingWindow& window = Open(true);
    window.session().JumpTo(0);
    std::vector<TBookmark> marks;
    ASSERT_TRUE(window.session().Bookmarks(marks));
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].offset, marked);
    EXPECT_FALSE(marks[0].excerpt.empty());

    // The list: add one here, then jump to the first.
    WhenModal<BookmarksDialog>([](BookmarksDialog& dlg) {
        EXPECT_EQ(dlg.list->topLevelItemCount(), 1);
        dlg.addButton->click();
        EXPECT_EQ(dlg.list->topLevelItemCount(), 2);
        dlg.list->setCurrentItem(dlg.list->topLevelItem(1));
        dlg.jumpButton->click();
    });
    QTest::keyClick(window.widgets().pageView, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(D().offset(), marked);
    ASSERT_TRUE(window.session().Bookmarks(marks));
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].offset, 0);

    // Deleting from the list.
    WhenModal<BookmarksDialog>([](BookmarksDialog& dlg) {
        dlg.list->setCurrentItem(dlg.list->topLevelItem(0));
        dlg.deleteButton->click();
        EXPECT_EQ(dlg.list->topLevelItemCount(), 1);
        dlg.closeButton->click();
    });
    window.widgets().bookmarksAction->trigger();
    ASSERT_TRUE(window.session().Bookmarks(marks));
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].offset, marked);
}

TEST_F(Reading, GoToTakesAPercentageAPageOrAHeading)
{
    const QString path = WriteDocument(docs_.qFile("parts.txt"),
                                       "第一部［＃「第一部」は大見出し］\r\n" + NovelText(100) +
                                           "第二部［＃「第二部」は大見出し］\r\n" + NovelText(100));
    RecordingWindow& window = Open(false, path);
    while (window.session().PaginateSome(1000)) {
    }
    WhenModal<GoToDialog>([](GoToDialog& dlg) {
        dlg.headingBox->setCurrentIndex(1);
        dlg.headingButton->setChecked(true);
        dlg.okButton->click();
    });
    QTest::keyClick(window.widgets().pageView, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(D().offset(), window.session().Headings()[1].offset);

    WhenModal<GoToDialog>([](GoToDialog& dlg) {
        dlg.pageBox->setValue(3);
        dlg.okButton->click();
    });
    window.widgets().goToAction->trigger();
    EXPECT_EQ(D().offset(), window.session().Pages().PageStarts()[2]);

    WhenModal<GoToDialog>([](GoToDialog& dlg) {
        dlg.percentBox->setValue(50);
        dlg.okButton->click();
    });
    window.widgets().goToAction->trigger();
    const std::int32_t half = window.session().FileAllChars() / 2;
    EXPECT_LE(D().offset(), half);
    EXPECT_GT(window.session().PageEndOffset(), half);
    // Choosing 割合 moves into its field: digits typed go there, Return goes.
    WhenModal<GoToDialog>([](GoToDialog& dlg) {
        QTest::mouseClick(dlg.percentButton, Qt::LeftButton);
        QWidget* focus = dlg.focusWidget();
        EXPECT_TRUE(focus && (focus == dlg.percentBox || dlg.percentBox->isAncestorOf(focus)));
        if (!focus)
            focus = &dlg;
        QTest::keyClicks(focus, "25");
        QTest::keyClick(focus, Qt::Key_Return);
    });
    window.widgets().goToAction->trigger();
    const std::int32_t quarter = window.session().FileAllChars() / 4;
    EXPECT_LE(D().offset(), quarter);
    EXPECT_GT(window.session().PageEndOffset(), quarter);
    // A click anywhere on the status bar's page panel opens it too: at its
    // text's start, middle and end.
    QLabel* panel = window.widgets().statusPanels[4];
    const int textWidth = panel->fontMetrics().horizontalAdvance(panel->text());
    for (const int x : {panel->contentsMargins().left() + 2, textWidth / 2, textWidth}) {
        SCOPED_TRACE(x);
        bool opened = false;
        WhenModal<GoToDialog>([&opened](GoToDialog& dlg) {
            opened = true;
            dlg.cancelButton->click();
        });
        QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(x, panel->height() / 2));
        for (int i = 0; i < 100 && !opened; ++i)
            QTest::qWait(5);
        EXPECT_TRUE(opened);
    }
    EXPECT_LE(D().offset(), half);
}

TEST_F(Reading, TitleNamesTheBookAndTheFile)
{
    const QString path = WriteDocument(docs_.qFile("wagahai.txt"),
                                       "吾輩《わがはい》は猫である\r\n夏目漱石\r\n本文\r\n");
    RecordingWindow& window = Open(true, path);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("吾輩は猫である — wagahai.txt"));
}

TEST_F(Reading, LastDocumentReopensAtItsPlaceUnlessTurnedOff)
{
    const std::int32_t place = ReadToTheMiddleAndClose();
    {
        RecordingWindow window(config_.qPath());
        WindowDriver driver(window);
        driver.show();
        ASSERT_TRUE(window.reopenLastDocument());
        EXPECT_EQ(driver.offset(), place);
        SetPreference(window.session(), &TReadingSession::TPreferences::reopenLast, false);
        window.close();
    }
    RecordingWindow window(config_.qPath());
    EXPECT_FALSE(window.session().Preferences().reopenLast);
    EXPECT_FALSE(window.reopenLastDocument());
    EXPECT_FALSE(window.session().HasDocument());
}

// With the reading record off nothing is stored, and a record stored before
// is not used.
TEST_F(Reading, ReadingRecordOffStoresAndRestoresNothing)
{
    const std::int32_t place = ReadToTheMiddleAndClose();
    const std::string list = config_.path() + "/orvelflist.cfg";
    const auto listBytes = [&list] {
        std::ifstream in(list, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string stored = listBytes();
    ASSERT_FALSE(stored.empty());
    {
        RecordingWindow& window = Open(true);
        SetPreference(window.session(), &TReadingSession::TPreferences::saveFilePos, false);
        EXPECT_TRUE(window.session().HasDocument());
        ASSERT_TRUE(driver_->open(path_)); // opened again with the record off
        EXPECT_EQ(D().offset(), 0);
        window.session().StepLines(50);
        Close();
    }
    EXPECT_EQ(listBytes(), stored);
    // The setting is kept: the next start opens at the top again although
    // the list still holds the place.
    RecordingWindow& window = Open(true);
    EXPECT_FALSE(window.session().Preferences().saveFilePos);
    EXPECT_EQ(D().offset(), 0);
    EXPECT_NE(place, 0);
}

// The margin comes off the page before layout: the page inside it is laid
// out for its own size, the margin shows the page colour, and a margin of 0
// is the page edge to edge. Unset, it is half the font's em.
TEST_F(Reading, MarginComesOffThePageBeforeLayout)
{
    RecordingWindow& window = Open(false);
    EXPECT_EQ(window.marginSetting(), -1);
    EXPECT_EQ(window.pageArea().margin(),
              window.page().Fonts().PixelHeight(window.page().Fonts().Desc(FONT_NORMAL).Size) / 2);

    window.setMarginSetting(0);
    D().settle();
    EXPECT_EQ(window.pageArea().pageRect(), window.widgets().pageView->rect());
    EXPECT_EQ(window.page().Renderer().Image().size(), window.widgets().pageView->size());
    const QImage edgeToEdge = window.page().Renderer().Image().copy();
    EXPECT_EQ(D().grabPage().convertToFormat(edgeToEdge.format()), edgeToEdge);

    window.setMarginSetting(24);
    D().settle();
    const QRect area = window.pageArea().pageRect();
    EXPECT_EQ(area, window.widgets().pageView->rect().adjusted(24, 24, -24, -24));
    EXPECT_EQ(window.page().Renderer().Image().size(), area.size());
    EXPECT_EQ(window.session().Engine().Config().pageWidth, area.width());
    const QImage shown = D().grabPage();
    EXPECT_EQ(shown.copy(area).convertToFormat(edgeToEdge.format()),
              window.page().Renderer().Image());
    for (const QPoint p : {QPoint(3, 3), QPoint(shown.width() - 3, shown.height() / 2)})
        EXPECT_EQ(shown.pixelColor(p), QColor(Qt::white)) << p.x() << "," << p.y();

    // Kept in the settings.
    Close();
    RecordingWindow again(config_.qPath());
    EXPECT_EQ(again.marginSetting(), 24);
}

// However narrow the window, the status panels never overlap and none is cut
// but the file name, which is elided in the middle; the page panel stays.
TEST_F(Reading, StatusPanelsFitTheBarAtEveryWidth)
{
    const QString path = WriteDocument(
        docs_.qFile(QStringLiteral("a_rather_long_file_name_of_a_novel_in_many_parts.txt")),
        "第一部［＃「第一部」は大見出し］\r\n" + NovelText(3000));
    RecordingWindow& window = Open(false, path);
    while (window.session().PaginateSome(100000)) {
    }
    window.session().StepLines(5000);
    for (const int width : {1200, 800, 600, 500, 400}) {
        SCOPED_TRACE(width);
        D().resize(QSize(width, 400));
        D().settle();
        D().settle(); // the bar lays out the panels as sized
        const QStatusBar* bar = window.statusBar();
        std::vector<QRect> shown;
        for (QLabel* panel : window.widgets().statusPanels) {
            if (panel->isHidden())
                continue;
            const QRect r(panel->mapTo(bar, QPoint(0, 0)), panel->size());
            EXPECT_LE(r.right(), bar->width()) << panel->text().toStdString();
            for (const QRect& other : shown)
                EXPECT_FALSE(r.intersects(other))
                    << panel->text().toStdString() << " at " << r.x() << "+" << r.width()
                    << " meets " << other.x() << "+" << other.width();
            shown.push_back(r);
            if (panel != window.widgets().statusPanels[0]) {
                EXPECT_GE(panel->contentsRect().width(),
                          panel->fontMetrics().horizontalAdvance(panel->text()))
                    << panel->text().toStdString();
            }
        }
        EXPECT_FALSE(window.widgets().statusPanels[4]->isHidden()) << "the page panel stays";
        EXPECT_FALSE(window.widgets().statusPanels[0]->isHidden()) << "the file name stays";
    }
}

// A document read in two steps: the search over the first part starts over
// when the whole document is in, and finds every hit. What workers report is
// held here and handed to the window in the order the test needs.
TEST_F(Reading, SearchStartsOverWhenTheWholeDocumentIsIn)
{
    window_ = std::make_unique<RecordingWindow>(config_.qPath());
    driver_.emplace(*window_);
    RecordingWindow& window = *window_;
    SetLoadStep(window.session(), &TReadingSession::TLoadSteps::backgroundBytes, 0);
    SetLoadStep(window.session(), &TReadingSession::TLoadSteps::firstStepLead, 500);
    std::mutex mutex;
    std::deque<std::function<void()>> reported;
    // Workers' reports are held; the window's own slices (page counting) go on.
    window.session().Results().SetPost([&](std::function<void()> done) {
        if (QThread::currentThread() == window.thread()) {
            QMetaObject::invokeMethod(&window, std::move(done), Qt::QueuedConnection);
            return;
        }
        std::lock_guard lock(mutex);
        reported.push_back(std::move(done));
    });
    const auto nextReport = [&] {
        for (int i = 0; i < 400; ++i) {
            {
                std::lock_guard lock(mutex);
                if (!reported.empty()) {
                    std::function<void()> done = std::move(reported.front());
                    reported.pop_front();
                    return done;
                }
            }
            QTest::qWait(5);
        }
        return std::function<void()>();
    };
    D().show();
    ASSERT_TRUE(D().open(path_));
    ASSERT_TRUE(window.session().LoadingInBackground());
    const std::function<void()> wholeDocument = nextReport();
    ASSERT_TRUE(wholeDocument);

    window.widgets().findAction->trigger();
    window.widgets().searchBar->field->setText(QStringLiteral("吾輩"));
    const std::function<void()> firstCount = nextReport();
    ASSERT_TRUE(firstCount);
    firstCount();
    D().settle();
    const std::size_t inFirstPart = window.search().hits().size();

    wholeDocument();
    ASSERT_FALSE(window.session().LoadingInBackground());
    QTest::qWait(20); // the search starts over from the window's own queue
    const std::function<void()> secondCount = nextReport();
    ASSERT_TRUE(secondCount);
    secondCount();
    D().settle();
    const std::vector<TSearchHit> all =
        FindAll(*window.session().Document(), u"吾輩", TSearchOptions());
    EXPECT_GT(all.size(), inFirstPart);
    EXPECT_EQ(window.search().hits(), all);
    EXPECT_GE(window.search().currentHit(), 0);
}

} // namespace
