// How the reader fits the desktop it runs on: Qt's own dialogs and buttons
// in the interface's language, and dark window chrome on a dark desktop.
#pragma once

#include <QByteArray>
#include <QString>

class QApplication;

// Loads Qt's own Japanese translations (the file, folder, font and colour
// choosers, the standard buttons), the interface being Japanese; false when
// they are not installed.
bool InstallQtTranslations(QApplication& app);

// Whether the desktop asks for dark colours: GTK_THEME naming a dark variant
// (gtkTheme, e.g. "Adwaita:dark"), or the GTK settings file at
// gtkSettingsPath preferring a dark theme.
bool DesktopPrefersDark(const QByteArray& gtkTheme, const QString& gtkSettingsPath);

// Gives the window chrome a dark palette when the desktop prefers dark
// colours and Qt's palette is not dark already (a platform theme may have
// given one). The page keeps its own colours.
void FollowDesktopColourScheme(QApplication& app);
