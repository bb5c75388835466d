// The line-breaking dialog: the two kinsoku switches and character sets.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class LineBreakingSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit LineBreakingSettingsDialog(QWidget* parent = nullptr);

    QCheckBox* prohibitBox = nullptr;
    QLabel* lineStartLabel = nullptr;
    QLineEdit* lineStartEdit = nullptr;
    QLabel* lineEndLabel = nullptr;
    QLineEdit* lineEndEdit = nullptr;
    QCheckBox* prohibitLatinBox = nullptr;
    // The settings file's HangPunctuation (the full notation only).
    QCheckBox* hangBox = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
