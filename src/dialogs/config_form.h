// The general settings dialog: document folder, justification, default
// writing direction and the per-file reading position.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TConfigForm : public QDialog {
    Q_OBJECT
public:
    explicit TConfigForm(QWidget* parent = nullptr);

    // "変更": picks a folder for Edit1.
    void Button3Click();

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button3 = nullptr;
    QCheckBox* DefaultVertWrite = nullptr;
    QCheckBox* ChkJustficate = nullptr;
    QCheckBox* SaveFilePos = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};
