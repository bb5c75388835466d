/*
 * Builds the line-breaking settings form at fixed coordinates and lets OK and Cancel end it as
 * accepted or rejected. It neither loads nor stores settings: the values pass through the public
 * widgets.
 */
#include "dialogs/line_breaking_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/dialog_layout.h"

LineBreakingSettingsDialog::LineBreakingSettingsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LineBreakingSettingsDialog"));
    setWindowTitle(QStringLiteral("禁則・ワードラップ"));
    // Set before the children are made, as they inherit the font and the caption widths measured
    // below depend on it.
    setFont(DialogFont(11));

    prohibitBox = new QCheckBox(QStringLiteral("禁則処理を行う"), this);
    lineStartLabel = new QLabel(QStringLiteral("行頭禁則文字"), this);
    lineStartEdit = new QLineEdit(this);
    lineEndLabel = new QLabel(QStringLiteral("行末禁則文字"), this);
    lineEndEdit = new QLineEdit(this);
    prohibitLatinBox = new QCheckBox(QStringLiteral("英字の禁則を行う"), this);
    hangBox = new QCheckBox(QStringLiteral("句読点をぶら下げる（注記を解釈するとき）"), this);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    lineStartLabel->setBuddy(lineStartEdit);
    lineEndLabel->setBuddy(lineEndEdit);
    okButton->setDefault(true);

    PlaceControl(prohibitBox, 8, 8, 97, 17);
    // Placed before fieldX is worked out, because that reads this label's geometry back. The
    // second caption isn't placed yet, so its size hint plus its left edge, 41, stands in.
    PlaceControl(lineStartLabel, 41, 31, 72, 13);
    // The fields start after their captions, whatever width those took.
    const int fieldX = std::max(
        119,
        std::max(lineStartLabel->geometry().right(), lineEndLabel->sizeHint().width() + 41) + 6);
    // The width shrinks as fieldX grows, keeping the right edge at 393: 274 wide from 119, 257
    // from 136.
    PlaceControl(lineStartEdit, fieldX, 28, 393 - fieldX, 21);
    PlaceControl(lineEndLabel, 41, 59, 72, 13);
    PlaceControl(lineEndEdit, fieldX, 55, 393 - fieldX, 21);
    PlaceControl(prohibitLatinBox, 8, 82, 209, 17);
    PlaceControl(hangBox, 8, 105, 385, 17);
    PlaceControl(okButton, 237, 143, 75, 25);
    PlaceControl(cancelButton, 318, 143, 75, 25);
    FixDialogSize(this, 401, 177);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}
