/*
 * Lays out a fixed-size form with two check boxes and two captioned edit fields, and closes as
 * accepted or rejected. The values are exchanged through the public widgets, as nothing here reads
 * or saves them.
 */
#include "dialogs/prohibit_config.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/dialog_layout.h"

TProhibitConfig::TProhibitConfig(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ProhibitConfig"));
    setWindowTitle(QStringLiteral("禁則・ワードラップ"));
    // Comes before the children so that they inherit it and the size hint used for fieldX is
    // measured in it.
    setFont(DialogFont(11));

    CheckBox1 = new QCheckBox(QStringLiteral("禁則処理を行う"), this);
    Label1 = new QLabel(QStringLiteral("行頭禁則文字"), this);
    Edit1 = new QLineEdit(this);
    Label2 = new QLabel(QStringLiteral("行末禁則文字"), this);
    Edit2 = new QLineEdit(this);
    CheckBox2 = new QCheckBox(QStringLiteral("英字の禁則を行う"), this);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button2 = new QPushButton(QStringLiteral("キャンセル"), this);
    Label1->setBuddy(Edit1);
    Label2->setBuddy(Edit2);
    Button1->setDefault(true);

    PlaceControl(CheckBox1, 8, 8, 97, 17);
    // Must precede fieldX, which uses this label's placed right edge.
    PlaceControl(Label1, 41, 31, 72, 13);
    // The fields start after their captions, whatever width those took.
    const int fieldX =
        std::max(119, std::max(Label1->geometry().right(), Label2->sizeHint().width() + 41) + 6);
    // Both fields end at 393, in line with the right edge of Button2 (318 + 75).
    PlaceControl(Edit1, fieldX, 28, 393 - fieldX, 21);
    PlaceControl(Label2, 41, 59, 72, 13);
    PlaceControl(Edit2, fieldX, 55, 393 - fieldX, 21);
    PlaceControl(CheckBox2, 8, 82, 209, 17);
    PlaceControl(Button1, 237, 120, 75, 25);
    PlaceControl(Button2, 318, 120, 75, 25);
    FixDialogSize(this, 401, 154);

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}
