/*
 * Builds the whole about box in the constructor: the labels and the OK button are children of the
 * dialog, so Qt deletes them with it. The controls are then placed from top to bottom. Positions
 * lower down are read from the geometry of controls already placed, so fonts must be set first and
 * the placing order kept.
 */
#include "dialogs/about_dialog.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QtGlobal>
#include <hb.h>

#include "dialogs/dialog_layout.h"

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setFont(DialogFont(11));

    iconLabel = new QLabel(this);
    iconLabel->setPixmap(QIcon(QStringLiteral(":/icons/orvelview.svg")).pixmap(64, 64));
    titleLabel = new QLabel(QStringLiteral("Orvel File Viewer for Linux"), this);
    titleLabel->setFont(DialogFont(16));
    versionLabel =
        new QLabel(QStringLiteral("バージョン %1").arg(QStringLiteral(ORVEL_VERSION)), this);
    versionLabel->setFont(DialogFont(13));
    // Both calls report the library loaded at run time, which may be newer than the headers
    // compiled against.
    librariesLabel = new QLabel(
        QStringLiteral("Qt %1 / HarfBuzz %2")
            .arg(QString::fromLatin1(qVersion()), QString::fromLatin1(hb_version_string())),
        this);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setDefault(true);

    iconLabel->setGeometry(8, 16, 64, 64);
    PlaceControl(titleLabel, 104, 16);
    // The second line stays right-aligned under the first, as drawn.
    const int versionX = std::max(
        104, std::min(291, titleLabel->geometry().right() + 1 - versionLabel->sizeHint().width()));
    PlaceControl(versionLabel, versionX, std::max(41, titleLabel->geometry().bottom() + 4));
    PlaceControl(librariesLabel, versionX, versionLabel->geometry().bottom() + 4);
    // The button's top is 91 unless the labels reach lower; a bottom of 95 moves it to 105.
    PlaceControl(okButton, 208, std::max(91, librariesLabel->geometry().bottom() + 10), 75, 25);
    FixDialogSize(this, 497, 124);
    // The button stays centred in the box, however wide it became.
    okButton->move((width() - okButton->width()) / 2, okButton->y());

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
}
