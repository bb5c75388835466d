// The go-to dialog: a page number, a percentage of the text, or a heading.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

class GoToDialog : public QDialog {
    Q_OBJECT
public:
    enum class Target { Page, Percent, Heading };

    explicit GoToDialog(QWidget* parent = nullptr);

    // The page shown and the pages counted (0 while they are being counted),
    // the percentage the page stands at, the headings (the current one chosen).
    void setChoices(int page, int pages, int percent, const QStringList& headings,
                    int currentHeading);
    Target target() const;

    QRadioButton* pageButton = nullptr;
    QSpinBox* pageBox = nullptr;
    QLabel* pagesLabel = nullptr;
    QRadioButton* percentButton = nullptr;
    QSpinBox* percentBox = nullptr;
    QRadioButton* headingButton = nullptr;
    QComboBox* headingBox = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
