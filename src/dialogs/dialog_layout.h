// Placement of the settings dialogs' controls at fixed positions.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>

// The dialogs are laid out at fixed positions, but the faces here are not the
// ones those sizes were chosen for: a control never gets less than its size
// hint, so no caption is cut.
inline void PlaceControl(QWidget* w, int x, int y, int width = 0, int height = 0)
{
    const QSize hint = w->sizeHint();
    w->setGeometry(x, y, std::max(width, hint.width()), std::max(height, hint.height()));
}

// The width a window needs for its whole title in the title bar: the title,
// the application's name the desktop adds after it, and the bar's buttons.
inline int TitleBarWidth(const QWidget* w)
{
    const QString full =
        w->windowTitle() + QStringLiteral(" — ") + QGuiApplication::applicationDisplayName();
    return QFontMetrics(QApplication::font()).horizontalAdvance(full) + 140;
}

// Fixed border, no help button, and a client area at least w × h that holds
// every control with a small margin and the whole title.
inline void FixDialogSize(QDialog* dlg, int w, int h)
{
    dlg->setWindowFlags((dlg->windowFlags() | Qt::MSWindowsFixedSizeDialogHint) &
                        ~Qt::WindowContextHelpButtonHint);
    const QRect used = dlg->childrenRect();
    dlg->setFixedSize(std::max({w, used.right() + 9, TitleBarWidth(dlg)}),
                      std::max(h, used.bottom() + 9));
}

// The dialogs' type: Tahoma at a pixel height (fontconfig picks the nearest face).
inline QFont DialogFont(int pixels)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixels);
    return f;
}
