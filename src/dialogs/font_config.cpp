/*
 * Lets the user choose a font and a ruby ratio, showing both as they change. The chooser and the
 * arrow pair both lead to SetFontparam, which stores the values and refreshes the sample, the
 * number, the arrows and the chooser together. SelectFont and RubyPoint change at each choice and
 * not at OK, so the dialog's result is what tells a kept choice from a dropped one. ToQFont and
 * FromQFont convert between the stored description and Qt's font.
 */
#include "dialogs/font_config.h"

#include <QFontDialog>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "dialogs/dialog_layout.h"

TUpDown::TUpDown(QWidget* parent) : QWidget(parent)
{
    UpButton = new QToolButton(this);
    UpButton->setObjectName(QStringLiteral("UpButton"));
    UpButton->setArrowType(Qt::UpArrow);
    DownButton = new QToolButton(this);
    DownButton->setObjectName(QStringLiteral("DownButton"));
    DownButton->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {UpButton, DownButton}) {
        // Holding an arrow down repeats clicked, and each repeat takes one step.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(UpButton, &QToolButton::clicked, this, [this] { Step(btNext); });
    connect(DownButton, &QToolButton::clicked, this, [this] { Step(btPrev); });
}

// Limits position to Min..Max, which must not be reversed for std::clamp. It emits nothing, so
// SetFontparam can call it while handling Click without starting a loop. Assigning Min or Max does
// not move the position; the next call here applies them.
void TUpDown::SetPosition(int position)
{
    position_ = std::clamp(position, Min, Max);
}

// Moves by Increment and reports only a real change: at 100 with Max 100, an up step is clamped
// back to 100 and Click stays silent.
void TUpDown::Step(TUDBtnType button)
{
    const int before = position_;
    SetPosition(position_ + (button == btNext ? Increment : -Increment));
    if (position_ != before)
        emit Click(button);
}

QFont TFontConfigFrm::ToQFont(const TFontDesc& desc)
{
    QFont f(desc.Name);
    // Qt wants a point size above zero, so zero or a negative size becomes 1.
    f.setPointSize(std::max(1, desc.Size));
    f.setBold(desc.Bold);
    f.setItalic(desc.Italic);
    f.setUnderline(desc.Underline);
    f.setStrikeOut(desc.StrikeOut);
    return f;
}

TFontDesc TFontConfigFrm::FromQFont(const QFont& font, const TFontDesc& base)
{
    // Starting from base keeps whatever a QFont does not carry over, along with the name and size
    // when the tests below leave them alone.
    TFontDesc desc = base;
    // A stored face that only exists through a substitution comes back from
    // the chooser as the real face; the same face keeps the stored name.
    if (font.family() != QFontInfo(ToQFont(base)).family())
        desc.Name = font.family();
    // pointSize() is -1 for a font set in pixels; the stored size then stays.
    if (font.pointSize() > 0)
        desc.Size = font.pointSize();
    desc.Bold = font.bold();
    desc.Italic = font.italic();
    desc.Underline = font.underline();
    desc.StrikeOut = font.strikeOut();
    return desc;
}

TFontConfigFrm::TFontConfigFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FontConfigFrm"));
    setWindowTitle(QStringLiteral("フォント設定"));
    setFont(DialogFont(11));

    // Copied after setFont, so the bold captions keep the dialog's face and pixel height.
    QFont bold = font();
    bold.setBold(true);
    Label1 = new QLabel(QStringLiteral("描画フォント"), this);
    Label1->setFont(bold);
    Label3 = new QLabel(this);
    Button3 = new QPushButton(QStringLiteral("変更"), this);
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Label2 = new QLabel(QStringLiteral("ルビに使用するフォントの本文フォントに対するサイズ"), this);
    Label2->setFont(bold);
    Label4 = new QLabel(this);
    Label4->setFont(DialogFont(21));
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    UpDown1 = new TUpDown(this);
    UpDown1->Min = 0;
    UpDown1->Max = 100;
    Label5 = new QLabel(QStringLiteral("パーセント"), this);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("キャンセル"), this);
    FontDialog1 = new QFontDialog(this);
    // Qt's own chooser shows the effects (underline, strike-out) as well.
    FontDialog1->setOption(QFontDialog::DontUseNativeDialog, true);

    PlaceControl(Label1, 16, 8);
    PlaceControl(Label2, 16, 95);
    // The widest value stands in while the label is measured, so every ratio from 0 to 100 fits
    // afterwards.
    Label4->setText(QStringLiteral("100"));
    PlaceControl(Label4, 63, 114, 60, 25);
    PlaceControl(UpDown1, 129, 114, 17, 25);
    UpDown1->UpButton->setGeometry(0, 0, 17, 12);
    UpDown1->DownButton->setGeometry(0, 12, 17, 13);
    PlaceControl(Label5, 152, 126);
    // The rule and the buttons span what the longest caption needs.
    const int right = std::max(369, Label2->geometry().right() + 8);
    // With a caption ending at 415, right is 423: this button starts at 348 and the rule runs from
    // 8 to 422.
    PlaceControl(Button3, right - 75, 56, 75, 25);
    PlaceControl(Bevel1, 8, 87, right - 8, 2);
    PlaceControl(Button2, right - 76, 144, 75, 25);
    // PlaceControl may widen the button to its hint, so x is worked out from the same width. With
    // Button2 at 293 and a hint of 80, x is 207 and the gap of 6 remains.
    PlaceControl(Button1, Button2->x() - 6 - std::max(75, Button1->sizeHint().width()), 144, 75,
                 25);
    // The sample runs up to the change button; its height fits 16 points.
    Label3->setGeometry(32, 27, Button3->x() - 40, 28);
    FixDialogSize(this, 377, 177);

    connect(Button3, &QPushButton::clicked, this, &TFontConfigFrm::Button3Click);
    connect(UpDown1, &TUpDown::Click, this, &TFontConfigFrm::UpDown1Click);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFontConfigFrm::SetFontparam(const TFontDesc& F, int RubyRatio)
{
    Label4->setText(QString::asprintf("%d", RubyRatio));
    RubyPoint = RubyRatio;
    UpDown1->SetPosition(RubyRatio);
    // F may be SelectFont itself, as when UpDown1Click calls, so SelectFont must not be cleared or
    // altered before this copy.
    SelectFont = F;
    QFont sample = ToQFont(F);
    // The sample is always drawn at 16 points; the chosen size appears just as a number in its
    // text.
    sample.setPointSize(16);
    Label3->setFont(sample);
    Label3->resize(Label3->width(), std::max(28, QFontMetrics(sample).height()));
    Label3->setText(F.Name + QString::asprintf(" %d ", F.Size) + QStringLiteral("ポイント"));
    // The chooser lists real faces only: open it on the face actually used.
    QFont current = ToQFont(SelectFont);
    const QFontInfo used(current);
    current.setFamily(used.family());
    // Named, or the chooser may settle on another style of a large family.
    current.setStyleName(used.styleName());
    FontDialog1->setCurrentFont(current);
}

void TFontConfigFrm::Button3Click()
{
    if (FontDialog1->exec() == QDialog::Accepted)
        SetFontparam(FromQFont(FontDialog1->selectedFont(), SelectFont), RubyPoint);
}

void TFontConfigFrm::UpDown1Click(TUDBtnType Button)
{
    // The arrows have already moved by Increment, which is 1 here, so one is added to match: from
    // 50, an up click gives position 51 and RubyPoint 51. A different Increment would need the
    // same step here.
    RubyPoint += Button == btNext ? 1 : -1;
    SetFontparam(SelectFont, RubyPoint);
}
