/*
 * Adapts a Qt application to its surroundings in two independent steps: Japanese locale and
 * translations, and a dark palette. For the palette, the current window colour is checked first,
 * then the GTK_THEME variable, then the GTK 3 settings file. Only when these point to dark are the
 * application's style and palette replaced.
 */
#include "shell/desktop_integration.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTranslator>

bool InstallQtTranslations(QApplication& app)
{
    // Dates, sizes and names in the choosers are written the Japanese way too.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // The application object is the parent and frees the translator at exit, since
    // installTranslator does not take ownership.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Without this the unused object would live until the application ends. The Japanese
        // default locale set above stays in force even then.
        delete translator;
        return false;
    }
    QApplication::installTranslator(translator);
    return true;
}

bool DesktopPrefersDark(const QByteArray& gtkTheme, const QString& gtkSettingsPath)
{
    const QByteArray theme = gtkTheme.toLower();
    if (theme.endsWith(":dark") || theme.endsWith("-dark"))
        return true;
    // A name in the variable settles the matter and the file is not read: "Adwaita" gives false
    // even if the file prefers dark.
    if (!theme.isEmpty())
        return false; // named, and light
    QFile file(gtkSettingsPath);
    // A missing or unreadable file counts as no preference, and the size limit keeps a huge one
    // from being read into memory.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > 64 * 1024)
        return false;
    // Either key is enough, in any order, and a prefer-dark value of 0 does not stop the search: a
    // later theme name ending in "-dark" still gives true. Section headers are not tracked;
    // "[Settings]" has no '=' and is skipped.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed().toLower();
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (key == "gtk-application-prefer-dark-theme" && (value == "1" || value == "true"))
            return true;
        if (key == "gtk-theme-name" && (value.endsWith("-dark") || value.endsWith(":dark")))
            return true;
    }
    return false;
}

void FollowDesktopColourScheme(QApplication& app)
{
    // Lightness runs from 0 to 255, so 128 splits dark from light at the middle.
    if (QApplication::palette().color(QPalette::Window).lightness() < 128)
        return; // dark already
    const QString settings =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("gtk-3.0/settings.ini"));
    if (!DesktopPrefersDark(qgetenv("GTK_THEME"), settings))
        return;
    // Fusion draws every control from the palette, so the whole chrome follows.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette dark;
    const QColor window(45, 45, 48), base(30, 30, 32), text(225, 225, 225);
    const QColor disabled(130, 130, 130), highlight(53, 132, 228);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::ToolTipBase, base);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, disabled);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::white);
    dark.setColor(QPalette::Link, QColor(120, 170, 255));
    dark.setColor(QPalette::Highlight, highlight);
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Light, window.lighter(150));
    dark.setColor(QPalette::Midlight, window.lighter(125));
    dark.setColor(QPalette::Mid, window.darker(120));
    dark.setColor(QPalette::Dark, window.darker(150));
    dark.setColor(QPalette::Shadow, Qt::black);
    // The calls above set a role for all colour groups at once, so the disabled colours must come
    // after them or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, disabled);
    QApplication::setPalette(dark);
}
