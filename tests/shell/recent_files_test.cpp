#include "shell/mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "../support/qt_application.h"

namespace {

// The window with its message boxes recorded instead of shown.
class RecordingForm : public TForm1 {
public:
    using TForm1::TForm1;
    std::vector<QString> messages;

protected:
    void ShowMessageBox(QMessageBox::Icon, const QString& text) override
    {
        messages.push_back(text);
    }
};

const char kSmallSjis[] = "abc\r\n\x8a\xbf\x8e\x9a\r\n"; // abc / 漢字

class RecentFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        ASSERT_TRUE(config_.isValid());
        ASSERT_TRUE(docs_.isValid());
    }

    QString Doc(const QString& name) const
    {
        const QString path = docs_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kSmallSjis, sizeof kSmallSjis - 1);
        return path;
    }

    // Opens the "ファイル" menu as a user would and returns the captions of
    // the recent-files submenu.
    static QStringList OpenFileMenu(TForm1& form)
    {
        emit form.FileMenu->aboutToShow();
        QStringList captions;
        for (const QAction* action : form.Recentfile->actions())
            captions << action->text();
        return captions;
    }

    // Chooses entry k (0-based) of the submenu.
    static void Choose(TForm1& form, int k)
    {
        OpenFileMenu(form);
        const QList<QAction*> items = form.Recentfile->actions();
        ASSERT_LT(k, items.size());
        items[k]->trigger();
    }

    QTemporaryDir config_;
    QTemporaryDir docs_;
};

TEST_F(RecentFilesTest, SubmenuIsEmptyWithoutHistory)
{
    RecordingForm form(config_.path());
    EXPECT_EQ(form.Recentfile->title(), "最近開いたファイル");
    EXPECT_TRUE(OpenFileMenu(form).isEmpty());
}

TEST_F(RecentFilesTest, SubmenuListsOpenedFilesNewestFirstAndIsRebuiltEachTime)
{
    RecordingForm form(config_.path());
    const QString a = Doc("a.txt");
    const QString b = Doc("b.txt");
    const QString c = Doc("c.txt");
    for (const QString& path : {a, b, c})
        ASSERT_TRUE(form.OpenSelectedFile(path));

    const QStringList expected{"1. " + c, "2. " + b, "3. " + a};
    EXPECT_EQ(OpenFileMenu(form), expected);
    // Opening the menu again shows the same items, not a second copy.
    EXPECT_EQ(OpenFileMenu(form), expected);

    const QList<QAction*> items = form.Recentfile->actions();
    for (int k = 0; k < items.size(); ++k)
        EXPECT_EQ(items[k]->property("tag").toInt(), k);
}

TEST_F(RecentFilesTest, SubmenuFollowsTheHistoryLoadedFromSettings)
{
    RecordingForm form(config_.path());
    form.FileHist = {"/docs/one.txt", "/docs/two.txt"};
    EXPECT_EQ(OpenFileMenu(form), (QStringList{"1. /docs/one.txt", "2. /docs/two.txt"}));
    form.FileHist.clear();
    EXPECT_TRUE(OpenFileMenu(form).isEmpty());
}

TEST_F(RecentFilesTest, AmpersandInAPathIsShownAsWritten)
{
    RecordingForm form(config_.path());
    form.FileHist = {"/docs/R&D/notes.txt"};
    const QStringList captions = OpenFileMenu(form);
    ASSERT_EQ(captions.size(), 1);
    // A doubled '&' is drawn as one '&' and underlines nothing.
    EXPECT_EQ(captions[0], "1. /docs/R&&D/notes.txt");
}

TEST_F(RecentFilesTest, ChoosingTheThirdEntryOpensItAndMovesItToTheTop)
{
    RecordingForm form(config_.path());
    const QString a = Doc("a.txt");
    const QString b = Doc("b.txt");
    const QString c = Doc("c.txt");
    for (const QString& path : {a, b, c})
        ASSERT_TRUE(form.OpenSelectedFile(path));
    ASSERT_EQ(form.FileHist, (QStringList{c, b, a}));

    Choose(form, 2);
    EXPECT_TRUE(form.messages.empty());
    ASSERT_TRUE(form.OrvelList.has_value());
    EXPECT_EQ(form.StatusPanels[0]->text(), "ファイル名: a.txt");
    EXPECT_EQ(form.FileHist, (QStringList{a, c, b}));
    EXPECT_EQ(OpenFileMenu(form), (QStringList{"1. " + a, "2. " + c, "3. " + b}));
}

TEST_F(RecentFilesTest, DeletedFileShowsTheOpenFailureAndKeepsItsEntry)
{
    RecordingForm form(config_.path());
    const QString a = Doc("a.txt");
    const QString b = Doc("b.txt");
    const QString c = Doc("c.txt");
    for (const QString& path : {a, b, c})
        ASSERT_TRUE(form.OpenSelectedFile(path));
    ASSERT_TRUE(QFile::remove(b));

    Choose(form, 1);
    EXPECT_EQ(form.messages, std::vector<QString>{"ファイルのオープンに失敗しました"});
    EXPECT_FALSE(form.OrvelList.has_value());
    EXPECT_EQ(form.FileHist, (QStringList{c, b, a}));
    EXPECT_EQ(OpenFileMenu(form), (QStringList{"1. " + c, "2. " + b, "3. " + a}));
}

TEST_F(RecentFilesTest, ChoosingADuplicatedEntryRemovesOnlyTheFirstCopy)
{
    // Settings written by hand may list one path twice.
    RecordingForm form(config_.path());
    const QString a = Doc("a.txt");
    const QString b = Doc("b.txt");
    form.FileHist = {b, a, a};

    Choose(form, 2);
    EXPECT_TRUE(form.messages.empty());
    EXPECT_EQ(form.FileHist, (QStringList{a, b, a}));
}

} // namespace
