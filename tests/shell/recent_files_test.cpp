// The recent-files submenu: what it lists, from the documents opened and from
// the settings of the last run, and what choosing an entry does.
#include "shell/reader_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <string>
#include <vector>

#include "storage/settings_file.h"

#include "../support/document_writer.h"
#include "../support/qt_application.h"
#include "../support/qt_printers.h"
#include "../support/recording_window.h"
#include "../support/temp_folder.h"
#include "../support/window_driver.h"

namespace {

class RecentFilesTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }

    QString Doc(const QString& name) const
    {
        return WriteDocument(docs_.qFile(name), kShortDocument);
    }

    // The settings the next window starts from list paths as its recent files.
    void StoreHistory(const QStringList& paths) const
    {
        TSettings settings;
        for (const QString& p : paths)
            settings.FileHist.push_back(p.toStdU16String());
        ASSERT_TRUE(SaveSettings(config_.file("orvelview.ini"), settings));
    }

    // Opens the "ファイル" menu as a user would and returns the captions of
    // the recent-files submenu.
    static QStringList OpenFileMenu(ReaderWindow& window)
    {
        emit window.widgets().fileMenu->aboutToShow();
        QStringList captions;
        for (const QAction* action : window.widgets().recentFilesMenu->actions())
            captions << action->text();
        return captions;
    }

    // Chooses entry k (0-based) of the submenu.
    static void Choose(ReaderWindow& window, int k)
    {
        OpenFileMenu(window);
        const QList<QAction*> items = window.widgets().recentFilesMenu->actions();
        ASSERT_LT(k, items.size());
        items[k]->trigger();
    }

    TempFolder config_;
    TempFolder docs_;
};

TEST_F(RecentFilesTest, SubmenuIsEmptyWithoutHistory)
{
    RecordingWindow window(config_.qPath());
    EXPECT_EQ(window.widgets().recentFilesMenu->title(), "最近開いたファイル");
    EXPECT_TRUE(OpenFileMenu(window).isEmpty());
}

TEST_F(RecentFilesTest, SubmenuListsOpenedFilesNewestFirstAndIsRebuiltEachTime)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    const QString a = Doc("a.txt");
    const QString b = Doc("b.txt");
    const QString c = Doc("c.txt");
    for (const QString& path : {a, b, c})
        ASSERT_TRUE(driver.open(path));

    const QStringList expected{"1. " + c, "2. " + b, "3. " + a};
    EXPECT_EQ(OpenFileMenu(window), expected);
    // Opening the menu again shows the same items, not a second copy.
    EXPECT_EQ(OpenFileMenu(window), expected);
}

TEST_F(RecentFilesTest, EachEntryOpensItsFileAndMovesItToTheTop)
{
    const QString a = Doc("a.txt");
    const QString b = Doc("b.txt");
    const QString c = Doc("c.txt");
    const QString d = Doc("d.txt");
    const struct {
        int entry;
        const char* name;
        QStringList after;
    } cases[] = {
        {0, "d.txt", {d, c, b, a}}, // the open document, opened again
        {1, "c.txt", {c, d, b, a}},
        {2, "b.txt", {b, d, c, a}},
        {3, "a.txt", {a, d, c, b}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.entry);
        RecordingWindow window(config_.qPath());
        WindowDriver driver(window);
        for (const QString& path : {a, b, c, d})
            ASSERT_TRUE(driver.open(path));
        ASSERT_EQ(driver.recentFiles(), (QStringList{d, c, b, a}));

        Choose(window, cs.entry);
        EXPECT_TRUE(window.messages.empty());
        ASSERT_TRUE(window.session().HasDocument());
        EXPECT_EQ(driver.status()[0], QStringLiteral("ファイル名: %1").arg(cs.name));
        EXPECT_EQ(driver.recentFiles(), cs.after);
        QStringList captions;
        for (int k = 0; k < cs.after.size(); ++k)
            captions << QStringLiteral("%1. %2").arg(k + 1).arg(cs.after[k]);
        EXPECT_EQ(OpenFileMenu(window), captions);
    }
}

TEST_F(RecentFilesTest, SubmenuStartsWithTheHistoryOfTheSettingsAndFollowsTheOpens)
{
    StoreHistory({"/docs/one.txt", "/docs/two.txt"});
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    EXPECT_EQ(OpenFileMenu(window), (QStringList{"1. /docs/one.txt", "2. /docs/two.txt"}));
    const QString c = Doc("c.txt");
    ASSERT_TRUE(driver.open(c));
    EXPECT_EQ(OpenFileMenu(window),
              (QStringList{"1. " + c, "2. /docs/one.txt", "3. /docs/two.txt"}));
}

TEST_F(RecentFilesTest, AmpersandInAPathIsShownAsWritten)
{
    StoreHistory({"/docs/R&D/notes.txt"});
    RecordingWindow window(config_.qPath());
    const QStringList captions = OpenFileMenu(window);
    ASSERT_EQ(captions.size(), 1);
    // A doubled '&' is drawn as one '&' and underlines nothing.
    EXPECT_EQ(captions[0], "1. /docs/R&&D/notes.txt");
}

// The open that fails leaves the document that was open, and the list.
TEST_F(RecentFilesTest, DeletedFileShowsTheOpenFailureAndKeepsItsEntry)
{
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    const QString a = Doc("a.txt");
    const QString b = Doc("b.txt");
    const QString c = Doc("c.txt");
    for (const QString& path : {a, b, c})
        ASSERT_TRUE(driver.open(path));
    ASSERT_TRUE(QFile::remove(b));

    Choose(window, 1);
    EXPECT_EQ(window.messageTexts(),
              QStringList{"ファイルのオープンに失敗しました\n" + QDir::toNativeSeparators(b) +
                          ": ファイルがありません"});
    ASSERT_TRUE(window.session().HasDocument());
    EXPECT_EQ(driver.status()[0], "ファイル名: c.txt");
    EXPECT_EQ(driver.recentFiles(), (QStringList{c, b, a}));
    EXPECT_EQ(OpenFileMenu(window), (QStringList{"1. " + c, "2. " + b, "3. " + a}));
}

// A settings file written by hand may list one path twice, or in two cases
// of letters: the first spelling is kept, in its place.
TEST_F(RecentFilesTest, PathsRepeatedInTheSettingsAreListedOnce)
{
    const QString a = Doc("a.txt");
    const QString b = Doc("b.txt");
    const QString c = Doc("c.txt");
    QString bUpper = b;
    bUpper.replace("b.txt", "B.TXT");
    StoreHistory({b, a, a, bUpper, c});
    RecordingWindow window(config_.qPath());
    WindowDriver driver(window);
    EXPECT_EQ(driver.recentFiles(), (QStringList{b, a, c}));
    EXPECT_EQ(OpenFileMenu(window), (QStringList{"1. " + b, "2. " + a, "3. " + c}));

    Choose(window, 1);
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(driver.status()[0], "ファイル名: a.txt");
    EXPECT_EQ(driver.recentFiles(), (QStringList{a, b, c}));
}

} // namespace
