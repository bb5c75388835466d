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

enum TUDBtnType { btNext, btPrev }; // up arrow, down arrow

// A bare up/down arrow pair holding a position in a range.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);

    int Position() const { return position_; }
    void SetPosition(int position);
    int Min = 0;
    int Max = 100;
    int Increment = 1;

    QToolButton* UpButton = nullptr;
    QToolButton* DownButton = nullptr;

signals:
    // Only when the position actually moved.
    void Click(TUDBtnType Button);

private:
    void Step(TUDBtnType button);
    int position_ = 0;
};

class TFontConfigFrm : public QDialog {
    Q_OBJECT
public:
    explicit TFontConfigFrm(QWidget* parent = nullptr);

    void SetFontparam(const TFontDesc& F, int RubyRatio);
    void Button3Click();
    void UpDown1Click(TUDBtnType Button);

    // Qt font <-> the window's font description (points; the style set).
    static QFont ToQFont(const TFontDesc& desc);
    static TFontDesc FromQFont(const QFont& font, const TFontDesc& base);

    TFontDesc SelectFont;
    std::int32_t RubyPoint = 0;

    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Button3 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label4 = nullptr;
    TUpDown* UpDown1 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QFontDialog* FontDialog1 = nullptr;
};
