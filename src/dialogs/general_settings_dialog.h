// The general settings dialog: document folder, justification, default
// writing direction, the per-file reading position, how the notation is
// shown, and how half-width Latin and digits stand in vertical writing.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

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
    QCheckBox* notationBox = nullptr;        // full notation rather than as written
    QCheckBox* rotateLatinBox = nullptr;     // half-width Latin turned in columns
    QCheckBox* autoTateChuYokoBox = nullptr; // two half-width digits as 縦中横
    // Half-width Latin in columns with the notation interpreted: the index
    // is the settings file's LatinOrientation (自動, すべて回転, すべて正立).
    QLabel* latinOrientationLabel = nullptr;
    QComboBox* latinOrientationBox = nullptr;
    QCheckBox* reopenLastBox = nullptr; // the last document opened at start
    QLabel* marginLabel = nullptr;
    QSpinBox* marginBox = nullptr; // page margin in pixels; its minimum (-1) reads 自動
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
