// The bookmarks of the open document: each with its place, an excerpt of the
// text there and the reader's note; jump to one, change its note, delete it.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

class QPushButton;
class QTreeWidget;

class BookmarksDialog : public QDialog {
    Q_OBJECT
public:
    // One bookmark as the list shows it.
    struct Entry {
        std::uint64_t id = 0;
        QString place; // its page or percentage
        QString excerpt;
        QString note;
    };

    explicit BookmarksDialog(QWidget* parent = nullptr);

    // Shows entries, choosing the one with id select (the first when none).
    void setEntries(const std::vector<Entry>& entries, std::uint64_t select = 0);
    // The id of the chosen bookmark; 0 when none is.
    std::uint64_t currentId() const;

    QTreeWidget* list = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* jumpButton = nullptr;
    QPushButton* noteButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* closeButton = nullptr;

signals:
    void addRequested();
    void jumpRequested(std::uint64_t id);
    void noteRequested(std::uint64_t id);
    void deleteRequested(std::uint64_t id);

private:
    void syncButtons();
};
