/*
 * Builds a small about box in the constructor: an icon, two lines of text and an OK button that
 * closes it through accept. The second line is placed from the finished geometry of the first, and
 * the button is centred from the dialog's width after FixDialogSize, so these steps must keep
 * their order.
 */
#include "dialogs/about_form.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "dialogs/dialog_layout.h"

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    setFont(DialogFont(11));

    Image1 = new QLabel(this);
    Image1->setPixmap(QIcon(QStringLiteral(":/icons/orvelview.svg")).pixmap(64, 64));
    Label1 = new QLabel(QStringLiteral("Orvel File Viewer for Windows7 version 0.1"), this);
    Label1->setFont(DialogFont(16));
    Label2 = new QLabel(QStringLiteral("Multi-touch system Ready"), this);
    Label2->setFont(DialogFont(13));
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setDefault(true);

    Image1->setGeometry(8, 16, 64, 64);
    PlaceControl(Label1, 104, 16);
    // The second line stays right-aligned under the first, as drawn.
    const int label2X =
        std::max(104, std::min(291, Label1->geometry().right() + 1 - Label2->sizeHint().width()));
    // The top is 41 or more: a first line whose bottom is 45 puts this one at 49.
    PlaceControl(Label2, label2X, std::max(41, Label1->geometry().bottom() + 4));
    PlaceControl(Button1, 208, 91, 75, 25);
    FixDialogSize(this, 497, 124);
    // The button stays centred in the box, however wide it became.
    Button1->move((width() - Button1->width()) / 2, Button1->y());

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}
