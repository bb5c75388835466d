// The colour dialog: text colour and page background.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;

// A drop-down list of colours: a custom entry first (it opens the colour
// chooser), then the standard, extended and system colours by name. Values
// are 0x00BBGGRR, or a system colour index with 0xFF in the high byte.
class TColorBox : public QComboBox {
    Q_OBJECT
public:
    explicit TColorBox(QWidget* parent = nullptr);

    std::uint32_t Selected() const;
    // A colour not in the list becomes the custom entry's colour.
    void SetSelected(std::uint32_t color);
    // The custom entry was picked: runs the colour chooser.
    void ChooseCustom();

    static constexpr int CUSTOM_INDEX = 0;

private:
    void SetCustom(std::uint32_t color);
    int previous_ = 0; // the entry to return to when the chooser is cancelled
};

class TColorConfig : public QDialog {
    Q_OBJECT
public:
    explicit TColorConfig(QWidget* parent = nullptr);

    void SetColor(std::uint32_t chrcolor, std::uint32_t backcolor);

    QLabel* Label1 = nullptr;
    TColorBox* ColorBox1 = nullptr;
    QLabel* Label2 = nullptr;
    TColorBox* ColorBox2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};
