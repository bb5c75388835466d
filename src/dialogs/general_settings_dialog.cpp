/*
 * Lays out the general settings at fixed positions and runs the folder browser for the folder
 * field. The constructor creates the controls, places them from top to bottom and then fits the
 * window around them. Values are neither loaded nor saved here: they live in the public controls,
 * and OK and Cancel differ just in the result the dialog returns.
 */
#include "dialogs/general_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "dialogs/dialog_layout.h"

GeneralSettingsDialog::GeneralSettingsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GeneralSettingsDialog"));
    setWindowTitle(QStringLiteral("設定"));
    // Set before the placement below, because size hints depend on the font.
    setFont(DialogFont(11));

    folderLabel = new QLabel(QStringLiteral("文書フォルダ"), this);
    folderEdit = new QLineEdit(this);
    changeFolderButton = new QPushButton(QStringLiteral("変更"), this);
    defaultVerticalBox = new QCheckBox(QStringLiteral("初回オープン時の表示を縦書きにする"), this);
    justifyBox = new QCheckBox(QStringLiteral("行端揃えを行う"), this);
    savePositionBox =
        new QCheckBox(QStringLiteral("終了時にファイル単位で読了位置を記憶する"), this);
    notationBox = new QCheckBox(QStringLiteral("注記を解釈して表示する"), this);
    rotateLatinBox = new QCheckBox(QStringLiteral("欧文を90度回転する"), this);
    autoTateChuYokoBox = new QCheckBox(QStringLiteral("半角数字２桁を縦中横にする"), this);
    latinOrientationLabel = new QLabel(QStringLiteral("欧文の向き（注記を解釈するとき）"), this);
    latinOrientationBox = new QComboBox(this);
    // The order fixes the indexes: 0 is automatic, 1 all rotated, 2 all upright. Inserting an
    // entry in between would shift the ones after it.
    latinOrientationBox->addItems(
        {QStringLiteral("自動"), QStringLiteral("すべて回転"), QStringLiteral("すべて正立")});
    latinOrientationLabel->setBuddy(latinOrientationBox);
    reopenLastBox = new QCheckBox(QStringLiteral("起動時に前回の文書を開く"), this);
    marginLabel = new QLabel(QStringLiteral("ページの余白"), this);
    marginBox = new QSpinBox(this);
    // The special text replaces the number at the minimum, so -1 must stay the lowest value: it
    // shows as automatic, while 0 shows as a real margin of 0 pixels. Raising the minimum to 0
    // would turn a zero margin into the automatic one on screen.
    marginBox->setRange(-1, 200);
    marginBox->setSpecialValueText(QStringLiteral("自動（文字の半分）"));
    marginBox->setSuffix(QStringLiteral(" ピクセル"));
    marginLabel->setBuddy(marginBox);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    folderLabel->setBuddy(folderEdit);

    PlaceControl(folderLabel, 24, 11);
    // Wide captions push the field right and shrink it by the same amount: a label ending at 113
    // gives x 121 and width 224, again reaching 345.
    const int editX = std::max(109, folderLabel->geometry().right() + 8);
    PlaceControl(folderEdit, editX, 8, 345 - editX, 21);
    PlaceControl(changeFolderButton, 360, 8, 75, 25);
    // The check boxes down to 159 sit 23 pixels apart. Positions are absolute, so a new row means
    // moving everything below it and raising the dialog height.
    PlaceControl(defaultVerticalBox, 24, 44, 281, 17);
    PlaceControl(justifyBox, 24, 67, 281, 17);
    PlaceControl(savePositionBox, 24, 90, 257, 17);
    PlaceControl(notationBox, 24, 113, 281, 17);
    PlaceControl(rotateLatinBox, 24, 136, 281, 17);
    PlaceControl(autoTateChuYokoBox, 24, 159, 281, 17);
    PlaceControl(latinOrientationLabel, 24, 185);
    // A label ending at 243 moves the box to 251; a shorter one leaves it at 230. The label has to
    // be placed first for its geometry to count.
    PlaceControl(latinOrientationBox, std::max(230, latinOrientationLabel->geometry().right() + 8),
                 182, 150, 21);
    PlaceControl(reopenLastBox, 24, 210, 281, 17);
    PlaceControl(marginLabel, 24, 238);
    PlaceControl(marginBox, std::max(120, marginLabel->geometry().right() + 8), 235, 150, 21);
    PlaceControl(okButton, 284, 275, 75, 25);
    // An okButton 75 wide has right() 358, which gives exactly 365; a wider one pushes this button
    // along and keeps the gap.
    PlaceControl(cancelButton, std::max(365, okButton->geometry().right() + 7), 275, 75, 25);
    // Reads the final geometry, so it follows the last placement: a button bottom() of 299 plus 9
    // is the 308 passed here.
    FixDialogSize(this, 448, 308);

    connect(changeFolderButton, &QPushButton::clicked, this, &GeneralSettingsDialog::chooseFolder);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void GeneralSettingsDialog::chooseFolder()
{
    QFileDialog browser(this, QStringLiteral("Orvel文書のあるフォルダの選択"));
    browser.setObjectName(QStringLiteral("FolderBrowser"));
    browser.setFileMode(QFileDialog::Directory);
    browser.setOption(QFileDialog::ShowDirsOnly, true);
    // Only folders on the file system: no virtual places from the platform.
    browser.setSupportedSchemes({QStringLiteral("file")});
    const QString start = folderEdit->text();
    // With an empty field no start is set and the browser opens at its own default place.
    if (!start.isEmpty()) {
        browser.setDirectory(start);
        browser.selectFile(start);
    }
    // Leaving early keeps the old folder text, and the second test makes sure first() has an
    // element to return.
    if (browser.exec() != QDialog::Accepted || browser.selectedFiles().isEmpty())
        return;
    // The browser gives paths with forward slashes; on Windows C:/a/b is shown as C:\a\b.
    folderEdit->setText(
        QDir::toNativeSeparators(QDir(browser.selectedFiles().first()).absolutePath()));
}
