/*
 * Shows a document's headings as a tree and lets the user narrow it by typing and pick one.
 * setHeadings fills the tree and stores each heading's offset in its item; find hides what does
 * not match and moves the choice; chosenOffset reads the offset back from the current item. The
 * tree is the shared state, so hidden flags and the current item decide both the result and
 * whether the go button is enabled. The event filter ties the find field and the tree together, so
 * the keyboard works the same from either.
 */
#include "dialogs/contents_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

// The offset travels inside the item under this role, so no separate table has to be kept in step
// with the tree.
constexpr int kOffsetRole = Qt::UserRole;

// Shows item when it or a heading under it holds text; true if shown.
bool ShowMatching(QTreeWidgetItem* item, const QString& text)
{
    bool any = text.isEmpty() || item->text(0).contains(text, Qt::CaseInsensitive);
    // The recursive call stands left of || on purpose: with the operands swapped, a match would
    // short-circuit and leave the remaining children with stale hidden flags.
    for (int i = 0; i < item->childCount(); ++i)
        any = ShowMatching(item->child(i), text) || any;
    item->setHidden(!any);
    return any;
}

} // namespace

ContentsDialog::ContentsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ContentsDialog"));
    setWindowTitle(QStringLiteral("目次"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    findEdit = new QLineEdit(this);
    findEdit->setPlaceholderText(QStringLiteral("見出しを探す"));
    findEdit->setClearButtonEnabled(true);
    tree = new QTreeWidget(this);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setUniformRowHeights(true);
    tree->header()->setStretchLastSection(true);
    goButton = new QPushButton(QStringLiteral("移動"), this);
    // Enter in the find field clicks the default button, and does nothing while that button is
    // disabled for want of a chosen heading.
    goButton->setDefault(true);
    closeButton = new QPushButton(QStringLiteral("閉じる"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(goButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(findEdit);
    layout->addWidget(tree, 1);
    layout->addLayout(buttons);

    connect(findEdit, &QLineEdit::textChanged, this, &ContentsDialog::find);
    connect(tree, &QTreeWidget::itemActivated, this, [this] { accept(); });
    connect(goButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // Typing anywhere finds; the arrows move through the headings from the
    // find field too.
    findEdit->installEventFilter(this);
    tree->installEventFilter(this);
}

void ContentsDialog::setHeadings(const std::vector<Heading>& headings, int current)
{
    tree->clear();
    // Each heading under the nearest heading of a higher level before it.
    std::vector<std::pair<int, QTreeWidgetItem*>> open;
    QTreeWidgetItem* chosen = nullptr;
    for (std::size_t k = 0; k < headings.size(); ++k) {
        const Heading& h = headings[k];
        // The stack holds the open ancestors with strictly rising levels. For levels 1, 2, 3, 2
        // the last heading pops 3 and the earlier 2, then goes under the 1. A skipped level is
        // fine: in 1, 3 the 3 hangs directly under the 1.
        while (!open.empty() && open.back().first >= h.level)
            open.pop_back();
        auto* item =
            open.empty() ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(open.back().second);
        item->setText(0, h.text);
        item->setData(0, kOffsetRole, h.offset);
        open.emplace_back(h.level, item);
        // An index of -1, or one past the end, matches no heading, and the first top-level item is
        // chosen instead.
        if (static_cast<int>(k) == current)
            chosen = item;
    }
    tree->expandAll();
    if (!chosen && tree->topLevelItemCount() > 0)
        chosen = tree->topLevelItem(0);
    if (chosen) {
        tree->setCurrentItem(chosen);
        tree->scrollToItem(chosen, QAbstractItemView::PositionAtCenter);
    }
    // With no headings nothing is chosen and there is nowhere to go.
    goButton->setEnabled(chosen != nullptr);
}

std::int32_t ContentsDialog::chosenOffset() const
{
    const QTreeWidgetItem* item = tree->currentItem();
    // Checking the item's own flag is enough: ShowMatching keeps a parent visible whenever a child
    // is, so a visible item has visible ancestors.
    if (!item || item->isHidden())
        return -1;
    return item->data(0, kOffsetRole).toInt();
}

void ContentsDialog::find(const QString& text)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        ShowMatching(tree->topLevelItem(i), text);
    QTreeWidgetItem* current = tree->currentItem();
    // A heading that is visible merely because a child matches does not count. With "One" chosen
    // above "Two", typing "tw" keeps both shown but moves the choice to "Two".
    const bool matches = current && !current->isHidden() &&
                         (text.isEmpty() || current->text(0).contains(text, Qt::CaseInsensitive));
    if (!matches) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if (!(*it)->isHidden() && (*it)->text(0).contains(text, Qt::CaseInsensitive)) {
                tree->setCurrentItem(*it);
                break;
            }
        }
    }
    // When nothing matches, every item is hidden, chosenOffset gives -1 and the button goes off.
    // This test relies on real offsets not being negative.
    goButton->setEnabled(chosenOffset() >= 0);
}

bool ContentsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == findEdit && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                                key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)) {
        // The tree has this filter too, but these keys carry no text, so the branch below ignores
        // them and the tree moves its current item.
        QCoreApplication::sendEvent(tree, event);
        return true;
    }
    // Enter and other control characters are not printable, and Ctrl or Alt combinations are
    // shortcuts, so those still reach the tree.
    if (watched == tree && !key->text().isEmpty() && key->text().at(0).isPrint() &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        findEdit->setFocus();
        // The insertion changes the text, which runs find through textChanged. Returning true
        // keeps the tree's own keyboard search from using the key as well.
        findEdit->insert(key->text());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
