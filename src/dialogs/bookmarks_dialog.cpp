/*
 * Shows bookmarks as rows of a list and turns button clicks into signals; it changes no bookmark
 * itself. setEntries fills the rows and stores each id in its row, currentId reads it back, and
 * the jump, note and delete signals carry it to whoever is connected. After a change the owner has
 * to call setEntries again for the list to show it. Id 0 means no choice, so a real bookmark must
 * not use it.
 */
#include "dialogs/bookmarks_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kIdRole = Qt::UserRole;
} // namespace

BookmarksDialog::BookmarksDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BookmarksDialog"));
    setWindowTitle(QStringLiteral("しおり"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("bookmarkList"));
    list->setColumnCount(3);
    list->setHeaderLabels({QStringLiteral("位置"), QStringLiteral("本文"), QStringLiteral("メモ")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->header()->setStretchLastSection(true);
    list->setColumnWidth(0, 90);
    list->setColumnWidth(1, 280);
    list->setMinimumSize(560, 240);

    addButton = new QPushButton(QStringLiteral("ここに挟む(&A)"), this);
    jumpButton = new QPushButton(QStringLiteral("移動(&G)"), this);
    noteButton = new QPushButton(QStringLiteral("メモを編集(&E)"), this);
    deleteButton = new QPushButton(QStringLiteral("削除(&D)"), this);
    closeButton = new QPushButton(QStringLiteral("閉じる"), this);
    jumpButton->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton);
    buttons->addStretch(1);
    buttons->addWidget(jumpButton);
    buttons->addWidget(noteButton);
    buttons->addWidget(deleteButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addLayout(buttons);

    connect(addButton, &QPushButton::clicked, this, &BookmarksDialog::addRequested);
    // Makes a slot that emits the given signal with the id current at the time of the click, or
    // nothing when there is none. The inner lambda copies the member pointer, so it outlives this
    // constructor.
    const auto withCurrent = [this](void (BookmarksDialog::*signal)(std::uint64_t)) {
        return [this, signal] {
            if (const std::uint64_t id = currentId())
                emit(this->*signal)(id);
        };
    };
    connect(jumpButton, &QPushButton::clicked, this, withCurrent(&BookmarksDialog::jumpRequested));
    // The slot takes no arguments, so Qt drops the item and column that itemActivated passes.
    connect(list, &QTreeWidget::itemActivated, this, withCurrent(&BookmarksDialog::jumpRequested));
    connect(noteButton, &QPushButton::clicked, this, withCurrent(&BookmarksDialog::noteRequested));
    connect(deleteButton, &QPushButton::clicked, this,
            withCurrent(&BookmarksDialog::deleteRequested));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(list, &QTreeWidget::currentItemChanged, this, &BookmarksDialog::syncButtons);
    syncButtons();
}

void BookmarksDialog::setEntries(const std::vector<Entry>& entries, std::uint64_t select)
{
    list->clear();
    QTreeWidgetItem* chosen = nullptr;
    for (const Entry& e : entries) {
        auto* item = new QTreeWidgetItem(list, {e.place, e.excerpt, e.note});
        item->setData(0, kIdRole, QVariant::fromValue<qulonglong>(e.id));
        item->setToolTip(1, e.excerpt);
        item->setToolTip(2, e.note);
        // The first row is taken provisionally and a matching id replaces it: with ids 5, 7, 9 a
        // select of 7 picks the second row, and a select of 0 or 8 stays on the first.
        if (!chosen || e.id == select)
            chosen = item;
    }
    if (chosen)
        list->setCurrentItem(chosen);
    // Called directly as well, so that the buttons are right even when the list is empty and no
    // row becomes current.
    syncButtons();
}

std::uint64_t BookmarksDialog::currentId() const
{
    const QTreeWidgetItem* item = list->currentItem();
    return item ? item->data(0, kIdRole).toULongLong() : 0;
}

void BookmarksDialog::syncButtons()
{
    const bool chosen = currentId() != 0;
    jumpButton->setEnabled(chosen);
    noteButton->setEnabled(chosen);
    deleteButton->setEnabled(chosen);
}
