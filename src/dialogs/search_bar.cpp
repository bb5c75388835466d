/*
 * Gathers a query and its comparison options and turns what the user does into signals; the
 * searching is left to whoever is connected. Edits and option toggles both end in queryChanged,
 * while the buttons, and the keys caught in eventFilter, ask for the next hit, the previous one or
 * closing. The state of the search comes back through showCount, showCounting and showNothing,
 * which overwrite one shared label. Notes have a label of their own and clear themselves.
 */
#include "dialogs/search_bar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

SearchBar::SearchBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("searchBar"));
    setAutoFillBackground(true);

    field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("searchField"));
    field->setPlaceholderText(QStringLiteral("検索する語"));
    field->setClearButtonEnabled(true);
    field->setMinimumWidth(120);
    // Lets the bar see the field's key presses before the field handles them.
    field->installEventFilter(this);
    previousButton = new QToolButton(this);
    previousButton->setArrowType(Qt::UpArrow);
    previousButton->setToolTip(QStringLiteral("前を検索 (Shift+Enter)"));
    nextButton = new QToolButton(this);
    nextButton->setArrowType(Qt::DownArrow);
    nextButton->setToolTip(QStringLiteral("次を検索 (Enter)"));
    countLabel = new QLabel(this);
    countLabel->setObjectName(QStringLiteral("searchCount"));
    countLabel->setMinimumWidth(90);
    optionsButton = new QToolButton(this);
    optionsButton->setObjectName(QStringLiteral("searchOptions"));
    optionsButton->setText(QStringLiteral("オプション"));
    // A press opens the menu at once; the button has no action of its own.
    optionsButton->setPopupMode(QToolButton::InstantPopup);
    auto* options = new QMenu(optionsButton);
    rubyOption = options->addAction(QStringLiteral("ルビの読みも検索する"));
    widthOption = options->addAction(QStringLiteral("全角と半角を区別しない"));
    kanaOption = options->addAction(QStringLiteral("ひらがなとカタカナを区別しない"));
    caseOption = options->addAction(QStringLiteral("大文字と小文字を区別しない"));
    for (QAction* a : {rubyOption, widthOption, kanaOption, caseOption})
        a->setCheckable(true);
    optionsButton->setMenu(options);
    noteLabel = new QLabel(this);
    noteLabel->setObjectName(QStringLiteral("searchNote"));
    closeButton = new QToolButton(this);
    closeButton->setText(QStringLiteral("×"));
    closeButton->setToolTip(QStringLiteral("検索を閉じる (Esc)"));
    closeButton->setAutoRaise(true);
    // Space and the arrows stay with the field and the page.
    for (QWidget* w :
         std::initializer_list<QWidget*>{previousButton, nextButton, optionsButton, closeButton})
        w->setFocusPolicy(Qt::NoFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    row->addWidget(field, 2);
    row->addWidget(previousButton);
    row->addWidget(nextButton);
    row->addWidget(countLabel);
    row->addWidget(optionsButton);
    row->addWidget(noteLabel, 1);
    row->addWidget(closeButton);

    // textChanged also fires when code sets the text, so a query filled in that way restarts the
    // search too.
    connect(field, &QLineEdit::textChanged, this, &SearchBar::queryChanged);
    for (QAction* a : {rubyOption, widthOption, kanaOption, caseOption})
        connect(a, &QAction::toggled, this, &SearchBar::queryChanged);
    connect(previousButton, &QToolButton::clicked, this, &SearchBar::previousRequested);
    connect(nextButton, &QToolButton::clicked, this, &SearchBar::nextRequested);
    connect(closeButton, &QToolButton::clicked, this, &SearchBar::closeRequested);
}

void SearchBar::focusField()
{
    field->setFocus();
    field->selectAll();
}

void SearchBar::showCount(int current, int total)
{
    // Left to showNothing, which tells an empty field from a word without hits.
    if (total == 0) {
        showNothing();
        return;
    }
    // A current of 0 means no hit is selected yet: 3 of 12 reads "3 / 12", 0 of 12 reads "12 件".
    countLabel->setText(current > 0 ? QStringLiteral("%1 / %2").arg(current).arg(total)
                                    : QStringLiteral("%1 件").arg(total));
}

void SearchBar::showCounting()
{
    countLabel->setText(QStringLiteral("検索中…"));
}

void SearchBar::showNothing()
{
    // An empty field has nothing to be missing, so the label goes blank.
    countLabel->setText(field->text().isEmpty() ? QString() : QStringLiteral("見つかりません"));
}

void SearchBar::showNote(const QString& note)
{
    noteLabel->setText(note);
    if (!note.isEmpty())
        QTimer::singleShot(3000, noteLabel, [label = noteLabel, note] {
            // Clears only the note this timer was started for. If another text replaces it after
            // two seconds, the first timer finds a different text and leaves it. The label is the
            // timer's context object, so nothing runs once the label is gone.
            if (label->text() == note)
                label->clear();
        });
}

bool SearchBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Return is the main key and Enter the keypad's; both count.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit(key->modifiers() & Qt::ShiftModifier ? previousRequested() : nextRequested());
            // Returning true ends the event here, so the field doesn't handle the key as well.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            emit closeRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
