/*
 * Builds a fixed-size settings dialog and lets the user pick a folder for its text field. The
 * controls are created first, then placed, then the window is fitted around them, because each
 * stage measures the one before. No setting is loaded or stored here: the public controls hold the
 * values, and OK or Cancel just ends the dialog with its result.
 */
#include "dialogs/config_form.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/dialog_layout.h"

TConfigForm::TConfigForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfigForm"));
    setWindowTitle(QStringLiteral("設定"));
    setFont(DialogFont(11));

    Label1 = new QLabel(QStringLiteral("文書フォルダ"), this);
    Edit1 = new QLineEdit(this);
    Button3 = new QPushButton(QStringLiteral("変更"), this);
    DefaultVertWrite = new QCheckBox(QStringLiteral("初回オープン時の表示を縦書きにする"), this);
    ChkJustficate = new QCheckBox(QStringLiteral("行端揃えを行う"), this);
    SaveFilePos = new QCheckBox(QStringLiteral("終了時にファイル単位で読了位置を記憶する"), this);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("キャンセル"), this);
    Label1->setBuddy(Edit1);

    PlaceControl(Label1, 24, 11);
    // The label has to be placed before this reads its geometry. right() is x + width - 1, so a
    // label 90 wide ends at 113 and moves the field to 121, with 224 left as its width up to 345.
    const int editX = std::max(109, Label1->geometry().right() + 8);
    PlaceControl(Edit1, editX, 8, 345 - editX, 21);
    PlaceControl(Button3, 360, 8, 75, 25);
    PlaceControl(DefaultVertWrite, 24, 44, 281, 17);
    PlaceControl(ChkJustficate, 24, 67, 281, 17);
    PlaceControl(SaveFilePos, 24, 90, 257, 17);
    PlaceControl(Button1, 284, 145, 75, 25);
    PlaceControl(Button2, std::max(365, Button1->geometry().right() + 7), 145, 75, 25);
    // Comes last because it measures the placed children: Button2 at 365 with width 75 has right()
    // 439, and 439 + 9 gives the 448 asked for here.
    FixDialogSize(this, 448, 178);

    connect(Button3, &QPushButton::clicked, this, &TConfigForm::Button3Click);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TConfigForm::Button3Click()
{
    QFileDialog browser(this, QStringLiteral("Orvel文書のあるフォルダの選択"));
    browser.setObjectName(QStringLiteral("FolderBrowser"));
    browser.setFileMode(QFileDialog::Directory);
    browser.setOption(QFileDialog::ShowDirsOnly, true);
    // Only folders on the file system: no virtual places from the platform.
    browser.setSupportedSchemes({QStringLiteral("file")});
    const QString start = Edit1->text();
    if (!start.isEmpty()) {
        browser.setDirectory(start);
        browser.selectFile(start);
    }
    // Cancelling leaves Edit1 as it was; the empty check guards the first() below.
    if (browser.exec() != QDialog::Accepted || browser.selectedFiles().isEmpty())
        return;
    Edit1->setText(QDir::toNativeSeparators(QDir(browser.selectedFiles().first()).absolutePath()));
}
