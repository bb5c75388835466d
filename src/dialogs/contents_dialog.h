// The table of contents: the headings as a tree by level, the current one
// chosen, found by typing; Enter or a double-click goes to the one chosen.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class ContentsDialog : public QDialog {
    Q_OBJECT
public:
    struct Heading {
        int level = 1; // 1 大, 2 中, 3 小
        QString text;
        std::int32_t offset = 0;
    };

    explicit ContentsDialog(QWidget* parent = nullptr);

    // The headings in document order; current (an index, -1 for none) is
    // chosen and shown.
    void setHeadings(const std::vector<Heading>& headings, int current);
    // The offset of the heading chosen; -1 when none is.
    std::int32_t chosenOffset() const;

    QLineEdit* findEdit = nullptr;
    QTreeWidget* tree = nullptr;
    QPushButton* goButton = nullptr;
    QPushButton* closeButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the headings holding text (and the ones they stand under),
    // choosing the first shown when the chosen one is hidden.
    void find(const QString& text);
};
