// The colour dialog: text colour and page background.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <cstdint>

#include "layout/view_settings.h"

class QLabel;
class QPushButton;

// A drop-down list of colours: a custom entry first (it opens the colour
// chooser), then the standard, extended and system colours by name. Values
// are 0x00BBGGRR, or a system colour index with 0xFF in the high byte.
class ColourBox : public QComboBox {
    Q_OBJECT
public:
    explicit ColourBox(QWidget* parent = nullptr);

    std::uint32_t selected() const;
    // A colour not in the list becomes the custom entry's colour.
    void setSelected(std::uint32_t color);
    // The custom entry was picked: runs the colour chooser.
    void chooseCustom();

    static constexpr int kCustomIndex = 0;

private:
    void setCustom(std::uint32_t color);
    int previous_ = 0; // the entry to return to when the chooser is cancelled
};

// A ready pair of text and page colours.
struct TColourPreset {
    const char* name;
    std::uint32_t text; // 0x00BBGGRR
    std::uint32_t page;
};
// 標準 (black on white), セピア, 夜間 (light grey on near-black).
extern const TColourPreset COLOUR_PRESETS[3];

class ColourSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ColourSettingsDialog(QWidget* parent = nullptr);

    // Shows the colours; the preset they make, if any, is chosen above them.
    void setColours(std::uint32_t chrcolor, std::uint32_t backcolor);
    // The colours of view shown, and view with the colours chosen.
    void setView(const TViewSettings& view)
    {
        shown_ = view;
        setColours(view.textColour, view.pageColour);
    }
    TViewSettings view() const;

    // The presets, then カスタム for any other pair; choosing a preset sets
    // both colours, changing a colour by hand turns it to カスタム.
    QLabel* presetLabel = nullptr;
    QComboBox* presetBox = nullptr;
    QLabel* textColourLabel = nullptr;
    ColourBox* textColourBox = nullptr;
    QLabel* backgroundColourLabel = nullptr;
    ColourBox* backgroundColourBox = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    void syncPreset();
    TViewSettings shown_;
};
