/*
 * Edits the font and ruby ratio of a view's settings and hands back an updated copy. setView keeps
 * the given settings as a baseline and passes the type to setFontParams, which the chooser and the
 * arrows also use, so stored values and controls change together. view() lays the current choices
 * over the baseline; the caller's settings are never written to. Choices take effect in the dialog
 * at once, and Cancel does not restore them, so view() should be used according to the dialog's
 * result.
 */
#include "dialogs/font_settings_dialog.h"

#include <QFontDialog>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "dialogs/dialog_layout.h"

UpDownArrows::UpDownArrows(QWidget* parent) : QWidget(parent)
{
    upButton = new QToolButton(this);
    upButton->setObjectName(QStringLiteral("upButton"));
    upButton->setArrowType(Qt::UpArrow);
    downButton = new QToolButton(this);
    downButton->setObjectName(QStringLiteral("downButton"));
    downButton->setArrowType(Qt::DownArrow);
    // Auto-repeat turns a held arrow into a run of steps; without focus the arrows stay out of the
    // Tab order.
    for (QToolButton* b : {upButton, downButton}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(upButton, &QToolButton::clicked, this, [this] { step(UpDownButton::Up); });
    connect(downButton, &QToolButton::clicked, this, [this] { step(UpDownButton::Down); });
}

// Clamps without emitting clicked, which lets setFontParams set the position from inside a clicked
// handler. minimum must not exceed maximum, and new limits apply from the next call.
void UpDownArrows::setPosition(int position)
{
    position_ = std::clamp(position, minimum, maximum);
}

void UpDownArrows::step(UpDownButton button)
{
    const int before = position_;
    setPosition(position_ + (button == UpDownButton::Up ? increment : -increment));
    // At a limit the clamp undoes the step, so a press on the up arrow at maximum emits nothing
    // and the dialog's ratio stays put too.
    if (position_ != before)
        emit clicked(button);
}

QFont FontSettingsDialog::toQFont(const TFontDesc& desc)
{
    QFont f(desc.Name);
    // A size of zero or less is not valid for setPointSize, so 1 is the floor.
    f.setPointSize(std::max(1, desc.Size));
    f.setBold(desc.Bold);
    f.setItalic(desc.Italic);
    f.setUnderline(desc.Underline);
    f.setStrikeOut(desc.StrikeOut);
    return f;
}

TFontDesc FontSettingsDialog::fromQFont(const QFont& font, const TFontDesc& base)
{
    // Fields not assigned below keep the values of base. For example, if the stored name A is
    // drawn with face B, getting B back keeps A, while getting C back stores C.
    TFontDesc desc = base;
    // A stored face that only exists through a substitution comes back from
    // the chooser as the real face; the same face keeps the stored name.
    if (font.family() != QFontInfo(toQFont(base)).family())
        desc.Name = font.family();
    // A font sized in pixels reports -1 here, and the earlier point size is kept.
    if (font.pointSize() > 0)
        desc.Size = font.pointSize();
    desc.Bold = font.bold();
    desc.Italic = font.italic();
    desc.Underline = font.underline();
    desc.StrikeOut = font.strikeOut();
    return desc;
}

FontSettingsDialog::FontSettingsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FontSettingsDialog"));
    setWindowTitle(QStringLiteral("フォント設定"));
    setFont(DialogFont(11));

    QFont bold = font();
    bold.setBold(true);
    fontTitleLabel = new QLabel(QStringLiteral("描画フォント"), this);
    fontTitleLabel->setFont(bold);
    fontSampleLabel = new QLabel(this);
    // A name that stands for another face (ＭＳ 明朝) says which one.
    faceLabel = new QLabel(this);
    changeFontButton = new QPushButton(QStringLiteral("変更"), this);
    separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    rubyTitleLabel =
        new QLabel(QStringLiteral("ルビに使用するフォントの本文フォントに対するサイズ"), this);
    rubyTitleLabel->setFont(bold);
    rubyRatioLabel = new QLabel(this);
    rubyRatioLabel->setFont(DialogFont(21));
    rubyRatioLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rubyRatioArrows = new UpDownArrows(this);
    // The limits come from the view settings, so the arrows cannot step to a ratio outside the
    // range declared there. They are set before any setPosition call, which is where they take
    // effect.
    rubyRatioArrows->minimum = TViewSettings::kMinRubyRatio;
    rubyRatioArrows->maximum = TViewSettings::kMaxRubyRatio;
    percentLabel = new QLabel(QStringLiteral("パーセント"), this);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    fontDialog = new QFontDialog(this);
    // Qt's own chooser shows the effects (underline, strike-out) as well.
    fontDialog->setOption(QFontDialog::DontUseNativeDialog, true);

    PlaceControl(fontTitleLabel, 16, 8);
    PlaceControl(rubyTitleLabel, 16, 95);
    // Measured with three digits so that the label does not have to grow when the ratio changes.
    rubyRatioLabel->setText(QStringLiteral("100"));
    PlaceControl(rubyRatioLabel, 63, 114, 60, 25);
    PlaceControl(rubyRatioArrows, 129, 114, 17, 25);
    // The arrow pair has no layout of its own; the two heights, 12 and 13, fill the 25 given to it
    // above.
    rubyRatioArrows->upButton->setGeometry(0, 0, 17, 12);
    rubyRatioArrows->downButton->setGeometry(0, 12, 17, 13);
    PlaceControl(percentLabel, 152, 126);
    // The rule and the buttons span what the longest caption needs.
    const int right = std::max(369, rubyTitleLabel->geometry().right() + 8);
    // The later positions hang on right: at its least value, 369, this button starts at 294,
    // cancelButton at 293 and okButton, if 75 wide, at 212.
    PlaceControl(changeFontButton, right - 75, 56, 75, 25);
    PlaceControl(separator, 8, 87, right - 8, 2);
    PlaceControl(cancelButton, right - 76, 144, 75, 25);
    PlaceControl(okButton, cancelButton->x() - 6 - std::max(75, okButton->sizeHint().width()), 144,
                 75, 25);
    // The sample runs up to the change button; its height fits 16 points.
    fontSampleLabel->setGeometry(32, 27, changeFontButton->x() - 40, 28);
    // Set directly because the label is still empty and its size hint says nothing about later
    // text. Starting at 32 with width x - 40, it ends 8 pixels short of the button at x, and its
    // bottom at 80 stays above the rule at 87.
    faceLabel->setGeometry(32, 60, changeFontButton->x() - 40, 20);
    // Has to follow the placement, since the window grows to hold the controls: the rule's right()
    // of 368 plus 9 is the 377 given here, and a longer caption pushes it further.
    FixDialogSize(this, 377, 177);

    connect(changeFontButton, &QPushButton::clicked, this, &FontSettingsDialog::chooseFont);
    connect(rubyRatioArrows, &UpDownArrows::clicked, this, &FontSettingsDialog::rubyRatioStepped);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void FontSettingsDialog::setView(const TViewSettings& view)
{
    // Kept unchanged while the user edits, because view() both starts from it and compares against
    // it.
    shown_ = view;
    setFontParams(FontDescOf(view), view.rubyRatio);
}

TViewSettings FontSettingsDialog::view() const
{
    // Settings this dialog does not edit pass through from the baseline.
    TViewSettings view = shown_;
    const TFontDesc& sel = selectedFont;
    view.face = sel.Name.toStdU16String();
    view.size = sel.Size;
    view.bold = sel.Bold;
    view.italic = sel.Italic;
    view.underline = sel.Underline;
    view.strikeOut = sel.StrikeOut;
    // Read from the arrows, whose position is clamped, so a ratio given outside the limits comes
    // back as the nearest limit.
    view.rubyRatio = rubyRatioArrows->position();
    // Character set and colour do not count: the fonts take the text colour.
    if (!view.SameType(shown_))
        view.resetSize = view.size;
    return view;
}

// The one place where font and ratio are stored and shown. F may refer to selectedFont itself, as
// in rubyRatioStepped, so it has to be copied before selectedFont is changed in any other way.
void FontSettingsDialog::setFontParams(const TFontDesc& F, int RubyRatio)
{
    rubyRatioLabel->setText(QString::asprintf("%d", RubyRatio));
    rubyRatio = RubyRatio;
    rubyRatioArrows->setPosition(RubyRatio);
    selectedFont = F;
    QFont sample = toQFont(F);
    sample.setPointSize(16);
    fontSampleLabel->setFont(sample);
    // A tall face can need more than 28 pixels at 16 points, so the height is taken again for each
    // font.
    fontSampleLabel->resize(fontSampleLabel->width(), std::max(28, QFontMetrics(sample).height()));
    // The chooser lists real faces only: open it on the face actually used,
    // and name it beside a name that stands for it (ＭＳ 明朝 → IPAmj明朝).
    QFont current = toQFont(selectedFont);
    // Resolved before current is given the real family: this is the face Qt matched for the stored
    // name.
    const QFontInfo used(current);
    fontSampleLabel->setText(F.Name + QString::asprintf(" %d ", F.Size) +
                             QStringLiteral("ポイント"));
    // The empty string matters when the names agree, as it clears the note left by a previous
    // font.
    faceLabel->setText(used.family() != F.Name
                           ? QStringLiteral("実際に使われる書体: %1").arg(used.family())
                           : QString());
    current.setFamily(used.family());
    // Named, or the chooser may settle on another style of a large family.
    current.setStyleName(used.styleName());
    fontDialog->setCurrentFont(current);
}

void FontSettingsDialog::chooseFont()
{
    // Cancelling the chooser skips the update, so font, sample and ratio stay as they were. The
    // current selectedFont serves as the base that fromQFont fills in from.
    if (fontDialog->exec() == QDialog::Accepted)
        setFontParams(fromQFont(fontDialog->selectedFont(), selectedFont), rubyRatio);
}

void FontSettingsDialog::rubyRatioStepped(UpDownButton Button)
{
    // Follows the arrows' own step, which is 1 by default: at 50, a down click has already set
    // their position to 49, and this brings rubyRatio to 49 before the display is refreshed.
    // Changing increment means changing this line.
    rubyRatio += Button == UpDownButton::Up ? 1 : -1;
    setFontParams(selectedFont, rubyRatio);
}
