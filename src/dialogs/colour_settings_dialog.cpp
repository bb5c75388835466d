/*
 * Lets the user pick a text and a page colour, from a preset or from two drop-down lists. Each
 * ColourBox keeps its values as item data, with entry 0 holding whatever colour is not listed. The
 * dialog passes a preset's pair to both boxes through setColours, and syncPreset works the other
 * way, finding the preset that the boxes now make. view returns the stored settings with the two
 * chosen colours put in.
 */
#include "dialogs/colour_settings_dialog.h"

#include <QColorDialog>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "dialogs/dialog_layout.h"
#include "render/font_set.h"

namespace {

struct TNamedColor {
    std::uint32_t value;
    const char* name;
};

// The high byte 0xFF keeps an index apart from a plain colour: SysColor(8) is 0xFF000008, while
// 0x000008 would be a very dark red.
constexpr std::uint32_t SysColor(std::uint32_t index)
{
    return 0xFF000000u | index;
}

// Entry i becomes item i + 1 of a ColourBox, after the custom entry. Red is the low byte, so
// 0x0000FF is 赤 and 0xFF0000 is 青.
constexpr TNamedColor NAMED_COLORS[] = {
    // standard
    {0x000000, "黒"},
    {0x000080, "えび茶"},
    {0x008000, "緑"},
    {0x008080, "オリーブ"},
    {0x800000, "紺"},
    {0x800080, "紫"},
    {0x808000, "青緑"},
    {0x808080, "灰色"},
    {0xC0C0C0, "銀"},
    {0x0000FF, "赤"},
    {0x00FF00, "ライム"},
    {0x00FFFF, "黄"},
    {0xFF0000, "青"},
    {0xFF00FF, "赤紫"},
    {0xFFFF00, "水色"},
    {0xFFFFFF, "白"},
    // extended
    {0xC0DCC0, "薄緑"},
    {0xF0CAA6, "空色"},
    {0xF0FBFF, "クリーム"},
    {0xA4A0A0, "中間の灰色"},
    // the desktop's own colours, one for each role of its palette (the
    // other indices a settings file may hold show as the custom colour)
    {SysColor(8), "デスクトップ: ウィンドウの文字"},
    {SysColor(4), "デスクトップ: ウィンドウの背景"},
    {SysColor(5), "デスクトップ: 入力欄の背景"},
    {SysColor(13), "デスクトップ: 選択部分"},
    {SysColor(14), "デスクトップ: 選択部分の文字"},
    {SysColor(15), "デスクトップ: ボタン"},
    {SysColor(18), "デスクトップ: ボタンの文字"},
    {SysColor(17), "デスクトップ: 無効な文字"},
    {SysColor(23), "デスクトップ: ヒントの文字"},
    {SysColor(24), "デスクトップ: ヒントの背景"},
    {SysColor(26), "デスクトップ: リンク"},
    {SysColor(20), "デスクトップ: 明るい縁"},
    {SysColor(16), "デスクトップ: 中間の影"},
    {SysColor(1), "デスクトップ: 暗い影"},
};

QIcon Swatch(std::uint32_t color)
{
    QPixmap pix(16, 12);
    pix.fill(ColorFromTColor(color));
    QPainter p(&pix);
    p.setPen(Qt::black);
    // A one-pixel outline covers one pixel more than the given width and height, hence the - 1 to
    // keep it inside the pixmap.
    p.drawRect(0, 0, pix.width() - 1, pix.height() - 1);
    return QIcon(pix);
}

// The inverse order of the usual RGB notation: red 0x49, green 0x36, blue 0x24 gives 0x243649.
// Alpha is dropped and the high byte stays 0, so the result cannot be taken for a system colour.
std::uint32_t ToTColor(const QColor& c)
{
    return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}

} // namespace

ColourBox::ColourBox(QWidget* parent) : QComboBox(parent)
{
    setMaxVisibleItems(16);
    addItem(QStringLiteral("その他の色..."), QVariant::fromValue<uint>(0));
    for (const TNamedColor& c : NAMED_COLORS)
        addItem(Swatch(c.value), QString::fromUtf8(c.name), QVariant::fromValue<uint>(c.value));
    setCustom(0);
    setCurrentIndex(1);
    previous_ = 1;
    // activated comes only from the user's own choice, so setCurrentIndex in setSelected never
    // opens the chooser. It also comes when the current entry is picked again, which lets the user
    // change a custom colour.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index == kCustomIndex)
            chooseCustom();
        else
            previous_ = index;
    });
}

// A system colour is returned as its marked index, not as the colour it stands for.
std::uint32_t ColourBox::selected() const
{
    return currentData().toUInt();
}

void ColourBox::setCustom(std::uint32_t color)
{
    setItemData(kCustomIndex, QVariant::fromValue<uint>(color));
    setItemIcon(kCustomIndex, Swatch(color));
}

void ColourBox::setSelected(std::uint32_t color)
{
    // The custom entry holds a colour too; only the listed ones are searched.
    int index = -1;
    for (int i = kCustomIndex + 1; i < count() && index < 0; ++i)
        if (itemData(i).toUInt() == color)
            index = i;
    if (index < 0) {
        // The colour is stored before the index moves, so a slot on currentIndexChanged already
        // reads the new value.
        setCustom(color);
        index = kCustomIndex;
    }
    setCurrentIndex(index);
    previous_ = index;
}

void ColourBox::chooseCustom()
{
    // The custom entry is already current here, so the starting colour comes from previous_, the
    // entry shown before the pick.
    QColorDialog chooser(ColorFromTColor(previous_ == kCustomIndex ? itemData(kCustomIndex).toUInt()
                                                                   : itemData(previous_).toUInt()),
                         this);
    if (chooser.exec() == QDialog::Accepted) {
        setCustom(ToTColor(chooser.selectedColor()));
        setCurrentIndex(kCustomIndex);
        previous_ = kCustomIndex;
    } else {
        setCurrentIndex(previous_);
    }
}

// The order is that of the rows in presetBox, which the dialog uses as indices into this array.
const TColourPreset COLOUR_PRESETS[3] = {
    {"標準", 0x000000, 0xFFFFFF},
    {"セピア", 0x243649, 0xD5E9F4}, // dark brown on old paper
    {"夜間", 0xC8CCCC, 0x201C1C},   // light grey on near-black
};

ColourSettingsDialog::ColourSettingsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ColourSettingsDialog"));
    setWindowTitle(QStringLiteral("配色設定"));
    setFont(DialogFont(11));

    presetLabel = new QLabel(QStringLiteral("配色"), this);
    presetBox = new QComboBox(this);
    for (const TColourPreset& p : COLOUR_PRESETS)
        presetBox->addItem(QString::fromUtf8(p.name));
    presetBox->addItem(QStringLiteral("カスタム"));
    presetLabel->setBuddy(presetBox);
    textColourLabel = new QLabel(QStringLiteral("文字色"), this);
    textColourBox = new ColourBox(this);
    backgroundColourLabel = new QLabel(QStringLiteral("背景色"), this);
    backgroundColourBox = new ColourBox(this);
    // Both boxes start on black; white here makes the opening pair 標準.
    backgroundColourBox->setSelected(0x00FFFFFF);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    textColourLabel->setBuddy(textColourBox);
    backgroundColourLabel->setBuddy(backgroundColourBox);

    PlaceControl(presetLabel, 16, 11);
    PlaceControl(presetBox, std::max(72, presetLabel->geometry().right() + 8), 8, 113, 22);
    const int top = presetBox->geometry().bottom() + 8;
    PlaceControl(textColourLabel, 16, top);
    PlaceControl(textColourBox, 40, top + 19, 220, 22);
    PlaceControl(backgroundColourLabel, 16, textColourBox->geometry().bottom() + 6);
    PlaceControl(backgroundColourBox, 40, backgroundColourLabel->geometry().bottom() + 4, 220, 22);
    const int buttonsY = backgroundColourBox->geometry().bottom() + 16;
    PlaceControl(okButton, 177, buttonsY, 75, 25);
    PlaceControl(cancelButton, std::max(266, okButton->geometry().right() + 14), buttonsY, 75, 25);
    FixDialogSize(this, 349, 146);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Acts on the user's choice only, so syncPreset can move the index without setting the colours
    // again. カスタム has index 3, fails the range test and leaves both colours alone.
    connect(presetBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(std::size(COLOUR_PRESETS)))
            setColours(COLOUR_PRESETS[index].text, COLOUR_PRESETS[index].page);
    });
    for (ColourBox* box : {textColourBox, backgroundColourBox})
        connect(box, &QComboBox::currentIndexChanged, this, &ColourSettingsDialog::syncPreset);
    syncPreset();
}

void ColourSettingsDialog::setColours(std::uint32_t chrcolor, std::uint32_t backcolor)
{
    textColourBox->setSelected(chrcolor);
    backgroundColourBox->setSelected(backcolor);
    // Needed because the boxes may signal nothing: going from セピア to 夜間 both stay on their custom
    // entry, and only the colour stored there changes.
    syncPreset();
}

TViewSettings ColourSettingsDialog::view() const
{
    // Starts from the settings given to setView so that everything but the two colours comes back
    // unchanged; shown_ itself is not updated.
    TViewSettings view = shown_;
    view.textColour = textColourBox->selected();
    view.pageColour = backgroundColourBox->selected();
    return view;
}

void ColourSettingsDialog::syncPreset()
{
    // With no match the index stays one past the last preset, the row of カスタム. While setColours
    // has changed only the first box this may be chosen briefly, until the second box is set.
    int index = static_cast<int>(std::size(COLOUR_PRESETS)); // カスタム
    for (std::size_t i = 0; i < std::size(COLOUR_PRESETS); ++i)
        if (COLOUR_PRESETS[i].text == textColourBox->selected() &&
            COLOUR_PRESETS[i].page == backgroundColourBox->selected())
            index = static_cast<int>(i);
    presetBox->setCurrentIndex(index);
}
