// The font dialog: base font and ruby size in percent of the base size.
#pragma once

#include <QDialog>
#include <QFont>
#include <QWidget>
#include <cstdint>

#include "render/font_set.h"

class QFontDialog;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

enum class UpDownButton { Up, Down }; // up arrow, down arrow

// A bare up/down arrow pair holding a position in a range.
class UpDownArrows : public QWidget {
    Q_OBJECT
public:
    explicit UpDownArrows(QWidget* parent = nullptr);

    int position() const { return position_; }
    void setPosition(int position);
    int minimum = 0;
    int maximum = 100;
    int increment = 1;

    QToolButton* upButton = nullptr;
    QToolButton* downButton = nullptr;

signals:
    // Only when the position actually moved.
    void clicked(UpDownButton Button);

private:
    void step(UpDownButton button);
    int position_ = 0;
};

class FontSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit FontSettingsDialog(QWidget* parent = nullptr);

    // Shows the type of view; view() gives it back as chosen. A new face,
    // size, style or ruby size also becomes the size the zoom returns to.
    void setView(const TViewSettings& view);
    TViewSettings view() const;

    void setFontParams(const TFontDesc& F, int RubyRatio);
    void chooseFont();
    void rubyRatioStepped(UpDownButton Button);

    // Qt font <-> the window's font description (points; the style set).
    static QFont toQFont(const TFontDesc& desc);
    static TFontDesc fromQFont(const QFont& font, const TFontDesc& base);

    TFontDesc selectedFont;
    std::int32_t rubyRatio = 0;

    QLabel* fontTitleLabel = nullptr;
    QLabel* fontSampleLabel = nullptr;
    QLabel* faceLabel = nullptr;
    QPushButton* changeFontButton = nullptr;
    QFrame* separator = nullptr;
    QLabel* rubyTitleLabel = nullptr;
    QLabel* rubyRatioLabel = nullptr;
    UpDownArrows* rubyRatioArrows = nullptr;
    QLabel* percentLabel = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QFontDialog* fontDialog = nullptr;

private:
    TViewSettings shown_; // what setView was given
};
