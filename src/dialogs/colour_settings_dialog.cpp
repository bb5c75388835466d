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

constexpr std::uint32_t SysColor(std::uint32_t index)
{
    return 0xFF000000u | index;
}

constexpr TNamedColor NAMED_COLORS[] = {
    // standard
    {0x000000, "Black"},
    {0x000080, "Maroon"},
    {0x008000, "Green"},
    {0x008080, "Olive"},
    {0x800000, "Navy"},
    {0x800080, "Purple"},
    {0x808000, "Teal"},
    {0x808080, "Gray"},
    {0xC0C0C0, "Silver"},
    {0x0000FF, "Red"},
    {0x00FF00, "Lime"},
    {0x00FFFF, "Yellow"},
    {0xFF0000, "Blue"},
    {0xFF00FF, "Fuchsia"},
    {0xFFFF00, "Aqua"},
    {0xFFFFFF, "White"},
    // extended
    {0xC0DCC0, "Money Green"},
    {0xF0CAA6, "Sky Blue"},
    {0xF0FBFF, "Cream"},
    {0xA4A0A0, "Medium Gray"},
    // system
    {SysColor(0), "Scroll Bar"},
    {SysColor(1), "Desktop"},
    {SysColor(2), "Active Caption"},
    {SysColor(3), "Inactive Caption"},
    {SysColor(4), "Menu"},
    {SysColor(5), "Window"},
    {SysColor(6), "Window Frame"},
    {SysColor(7), "Menu Text"},
    {SysColor(8), "Window Text"},
    {SysColor(9), "Caption Text"},
    {SysColor(10), "Active Border"},
    {SysColor(11), "Inactive Border"},
    {SysColor(12), "Application Workspace"},
    {SysColor(13), "Highlight"},
    {SysColor(14), "Highlight Text"},
    {SysColor(15), "Button Face"},
    {SysColor(16), "Button Shadow"},
    {SysColor(17), "Gray Text"},
    {SysColor(18), "Button Text"},
    {SysColor(19), "Inactive Caption Text"},
    {SysColor(20), "Button Highlight"},
    {SysColor(21), "3D Dark Shadow"},
    {SysColor(22), "3D Light"},
    {SysColor(23), "Info Text"},
    {SysColor(24), "Info Background"},
    {SysColor(26), "Hot Light"},
    {SysColor(27), "Gradient Active Caption"},
    {SysColor(28), "Gradient Inactive Caption"},
    {SysColor(29), "Menu Highlight"},
    {SysColor(30), "Menu Bar"},
};

QIcon Swatch(std::uint32_t color)
{
    QPixmap pix(16, 12);
    pix.fill(ColorFromTColor(color));
    QPainter p(&pix);
    p.setPen(Qt::black);
    p.drawRect(0, 0, pix.width() - 1, pix.height() - 1);
    return QIcon(pix);
}

std::uint32_t ToTColor(const QColor& c)
{
    return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}

} // namespace

ColourBox::ColourBox(QWidget* parent) : QComboBox(parent)
{
    setMaxVisibleItems(16);
    addItem(QStringLiteral("Custom..."), QVariant::fromValue<uint>(0));
    for (const TNamedColor& c : NAMED_COLORS)
        addItem(Swatch(c.value), QString::fromLatin1(c.name), QVariant::fromValue<uint>(c.value));
    setCustom(0);
    setCurrentIndex(1);
    previous_ = 1;
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index == kCustomIndex)
            chooseCustom();
        else
            previous_ = index;
    });
}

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
        setCustom(color);
        index = kCustomIndex;
    }
    setCurrentIndex(index);
    previous_ = index;
}

void ColourBox::chooseCustom()
{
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

ColourSettingsDialog::ColourSettingsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ColourSettingsDialog"));
    setWindowTitle(QStringLiteral("配色設定"));
    setFont(DialogFont(11));

    textColourLabel = new QLabel(QStringLiteral("文字色"), this);
    textColourBox = new ColourBox(this);
    backgroundColourLabel = new QLabel(QStringLiteral("背景色"), this);
    backgroundColourBox = new ColourBox(this);
    backgroundColourBox->setSelected(0x00FFFFFF);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    textColourLabel->setBuddy(textColourBox);
    backgroundColourLabel->setBuddy(backgroundColourBox);

    PlaceControl(textColourLabel, 16, 8);
    PlaceControl(textColourBox, 40, 27, 145, 22);
    PlaceControl(backgroundColourLabel, 16, 55);
    PlaceControl(backgroundColourBox, 40,
                 std::max(74, backgroundColourLabel->geometry().bottom() + 4), 145, 22);
    const int buttonsY = std::max(113, backgroundColourBox->geometry().bottom() + 16);
    PlaceControl(okButton, 177, buttonsY, 75, 25);
    PlaceControl(cancelButton, std::max(266, okButton->geometry().right() + 14), buttonsY, 75, 25);
    FixDialogSize(this, 349, 146);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ColourSettingsDialog::setColours(std::uint32_t chrcolor, std::uint32_t backcolor)
{
    textColourBox->setSelected(chrcolor);
    backgroundColourBox->setSelected(backcolor);
}
