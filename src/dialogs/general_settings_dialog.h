// The general settings dialog: document folder, justification, default
// writing direction, the per-file reading position and how the notation is
// shown.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class GeneralSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit GeneralSettingsDialog(QWidget* parent = nullptr);

    // "変更": picks a folder for folderEdit.
    void chooseFolder();

    QLabel* folderLabel = nullptr;
    QLineEdit* folderEdit = nullptr;
    QPushButton* changeFolderButton = nullptr;
    QCheckBox* defaultVerticalBox = nullptr;
    QCheckBox* justifyBox = nullptr;
    QCheckBox* savePositionBox = nullptr;
    QCheckBox* notationBox = nullptr; // full notation rather than as written
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
