/*
 * Asks for one of three kinds of target, each a radio button paired with a field that holds its
 * value. The constructor builds the rows and ties button and field together, so that using either
 * one selects the other. setChoices then fills in ranges, values and headings and decides which
 * row starts out chosen. Once the dialog is done, target gives the kind, while the value itself
 * stays in the matching public field.
 */
#include "dialogs/go_to_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "dialogs/dialog_layout.h"

GoToDialog::GoToDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GoToDialog"));
    setWindowTitle(QStringLiteral("指定位置へ移動"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    pageButton = new QRadioButton(QStringLiteral("ページ(&P)"), this);
    pageBox = new QSpinBox(this);
    pagesLabel = new QLabel(this);
    percentButton = new QRadioButton(QStringLiteral("割合(&R)"), this);
    percentBox = new QSpinBox(this);
    percentBox->setRange(0, 100);
    percentBox->setSuffix(QStringLiteral(" %"));
    headingButton = new QRadioButton(QStringLiteral("見出し(&H)"), this);
    headingBox = new QComboBox(this);
    // The width follows the 24 characters set below, not the longest heading, so a long heading
    // can't stretch the dialog.
    headingBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    headingBox->setMinimumContentsLength(24);
    okButton = new QPushButton(QStringLiteral("移動"), this);
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(pageButton, 0, 0);
    grid->addWidget(pageBox, 0, 1);
    grid->addWidget(pagesLabel, 0, 2);
    grid->addWidget(percentButton, 1, 0);
    grid->addWidget(percentBox, 1, 1);
    grid->addWidget(headingButton, 2, 0);
    grid->addWidget(headingBox, 2, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // Wide enough for its whole title.
    setMinimumWidth(TitleBarWidth(this));

    // Touching a field chooses its kind of target.
    connect(pageBox, &QSpinBox::valueChanged, this, [this] { pageButton->setChecked(true); });
    connect(percentBox, &QSpinBox::valueChanged, this, [this] { percentButton->setChecked(true); });
    // activated fires on a user's choice only, so filling the list in setChoices leaves the
    // heading button unchecked.
    connect(headingBox, &QComboBox::activated, this, [this] { headingButton->setChecked(true); });
    // Choosing a kind of target moves into its field, its value selected, so
    // that what is typed next goes there.
    const auto into = [this](QRadioButton* button, QWidget* field) {
        // clicked is not emitted by setChecked, so a field that checks its own button while being
        // typed in doesn't get its text selected again.
        connect(button, &QRadioButton::clicked, this, [field] {
            field->setFocus(Qt::OtherFocusReason);
            if (auto* box = qobject_cast<QSpinBox*>(field))
                box->selectAll();
        });
    };
    into(pageButton, pageBox);
    into(percentButton, percentBox);
    into(headingButton, headingBox);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Meant for one call per dialog, since the headings are appended to what the box already holds.
void GoToDialog::setChoices(int page, int pages, int percent, const QStringList& headings,
                            int currentHeading)
{
    const bool counted = pages > 0;
    pageButton->setEnabled(counted);
    pageBox->setEnabled(counted);
    // While the pages are uncounted the range is 1 to 1, and the spin box holds whatever page it
    // is given at 1.
    pageBox->setRange(1, std::max(pages, 1));
    pageBox->setValue(std::max(page, 1));
    pagesLabel->setText(counted ? QStringLiteral("/ %1").arg(pages)
                                : QStringLiteral("ページ数を数えています"));
    // A changed value here or in pageBox checks its row's button through valueChanged, so the
    // starting button is set last.
    percentBox->setValue(percent);
    headingBox->addItems(headings);
    // With five headings, -1 becomes 0 and 9 becomes 4. With none the upper bound stays 0, which
    // keeps the clamp's bounds in order.
    headingBox->setCurrentIndex(
        std::clamp(currentHeading, 0, std::max(0, int(headings.size()) - 1)));
    headingButton->setEnabled(!headings.isEmpty());
    headingBox->setEnabled(!headings.isEmpty());
    (counted ? pageButton : percentButton)->setChecked(true);
    (counted ? static_cast<QWidget*>(pageBox) : percentBox)->setFocus();
}

GoToDialog::Target GoToDialog::target() const
{
    if (pageButton->isChecked())
        return Target::Page;
    if (headingButton->isChecked())
        return Target::Heading;
    // Also the answer when no button is checked, as before setChoices has run.
    return Target::Percent;
}
