// The reader on the desktop: Qt's Japanese translations, and dark chrome when
// the desktop asks for dark colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include "shell/desktop_integration.h"

#include "../support/qt_application.h"

namespace {

// A theme name that is given decides alone: plain Adwaita stays light even though its settings
// file prefers dark. The file counts only for an empty name, and there either the preference key
// or a dark theme name is enough.
TEST(Desktop, DarkPreferenceComesFromTheGtkThemeOrItsSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int files = 0;
    // Each call writes a new file, settings1.ini, settings2.ini and so on, so the cases cannot
    // overwrite one another. The QFile closes as the lambda returns, which puts the text on disk
    // before the path is read.
    const auto settings = [&dir, &files](const char* text) {
        const QString path = dir.filePath(QStringLiteral("settings%1.ini").arg(++files));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    };
    const QString none = dir.filePath(QStringLiteral("missing.ini"));
    const struct {
        const char* gtkTheme;
        QString settingsPath;
        bool dark;
    } cases[] = {
        {"Adwaita:dark", none, true},
        {"Arc-Dark", none, true},
        {"Adwaita", settings("[Settings]\ngtk-application-prefer-dark-theme=1\n"), false},
        {"", settings("[Settings]\ngtk-application-prefer-dark-theme=1\n"), true},
        {"", settings("[Settings]\ngtk-application-prefer-dark-theme = true\n"), true},
        {"", settings("[Settings]\ngtk-theme-name=Yaru-dark\n"), true},
        {"", settings("[Settings]\ngtk-theme-name=Yaru\ngtk-application-prefer-dark-theme=0\n"),
         false},
        {"", none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gtkTheme);
        EXPECT_EQ(DesktopPrefersDark(QByteArray(c.gtkTheme), c.settingsPath), c.dark);
    }
}

TEST(Desktop, StandardButtonsSpeakJapanese)
{
    // Has to come first, because qApp is dereferenced in the next statement.
    EnsureApplication();
    if (!InstallQtTranslations(*qApp))
        GTEST_SKIP() << "Qt's Japanese translations are not installed";
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    // Checks only that the English label is gone, so the test does not depend on how the installed
    // translation words it.
    EXPECT_NE(box.button(QDialogButtonBox::Open)->text(), QStringLiteral("&Open"));
}

} // namespace
