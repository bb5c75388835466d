// The window's settings dialogs and the about box.
#include <QCheckBox>
#include <QLineEdit>
#include <QToolBar>

#include "dialogs/about_form.h"
#include "dialogs/color_config.h"
#include "dialogs/config_form.h"
#include "dialogs/font_config.h"
#include "dialogs/prohibit_config.h"
#include "shell/mainwindow.h"

void TForm1::ShowToolbarClick()
{
    // The action has already flipped its check mark when this runs; the tool
    // bar's visibility still holds the state before the click.
    const bool show = !CoolBar1->isVisibleTo(this);
    CoolBar1->setVisible(show);
    ShowToolbar->setChecked(show);
}

void TForm1::N11Click()
{
    TConfigForm dlg(this);
    dlg.DefaultVertWrite->setChecked(is_defaultvert);
    dlg.ChkJustficate->setChecked(Engine.is_justify);
    dlg.SaveFilePos->setChecked(is_savefilepos);
    dlg.Edit1->setText(CurrentFolder);
    const bool justify = Engine.is_justify;
    if (dlg.exec() == QDialog::Accepted) {
        is_defaultvert = dlg.DefaultVertWrite->isChecked();
        Engine.is_justify = dlg.ChkJustficate->isChecked();
        is_savefilepos = dlg.SaveFilePos->isChecked();
        // Taken as typed; a missing folder is only replaced at the next start.
        CurrentFolder = dlg.Edit1->text();
    }
    if (Engine.is_justify != justify) {
        Engine.RebuildVramReq(OrvelList ? &*OrvelList : nullptr);
        Panel1Resize();
        PaintBox1->repaint();
    }
}

void TForm1::FontConfigClick()
{
    TFontConfigFrm dlg(this);
    const TFontDesc kept = Fonts.MainFont;
    const std::int32_t keptRatio = ruby_mainfntratio;
    dlg.SetFontparam(Fonts.MainFont, ruby_mainfntratio);
    if (dlg.exec() != QDialog::Accepted)
        return;
    ruby_mainfntratio = dlg.UpDown1->Position();
    const TFontDesc& sel = dlg.SelectFont;
    // Character set and colour do not count: the fonts take ChrColor anyway.
    const bool changed = sel.Name != kept.Name || sel.Size != kept.Size || sel.Bold != kept.Bold ||
                         sel.Italic != kept.Italic || sel.Underline != kept.Underline ||
                         sel.StrikeOut != kept.StrikeOut || ruby_mainfntratio != keptRatio;
    if (!changed)
        return;
    Engine.RebuildVramReq(OrvelList ? &*OrvelList : nullptr);
    TFontDesc font = sel;
    Fonts.FontChange(font, ruby_mainfntratio);
    Panel1Resize();
    PaintBox1->repaint();
}

void TForm1::ProhConfClick()
{
    TProhibitConfig dlg(this);
    const QString top = QString::fromStdU16String(GetProhibitString(true, CharClasses.WDRPTBL2));
    const QString end = QString::fromStdU16String(GetProhibitString(false, CharClasses.WDRPTBL2));
    dlg.Edit1->setText(top);
    dlg.Edit2->setText(end);
    const bool prohibit = Engine.is_prohibit;
    const bool prohibitAlp = Engine.is_prohibit_alp;
    dlg.CheckBox1->setChecked(prohibit);
    dlg.CheckBox2->setChecked(prohibitAlp);
    if (dlg.exec() != QDialog::Accepted)
        return;
    Engine.is_prohibit = dlg.CheckBox1->isChecked();
    Engine.is_prohibit_alp = dlg.CheckBox2->isChecked();
    const QString newTop = dlg.Edit1->text();
    const QString newEnd = dlg.Edit2->text();
    if (newTop != top)
        SetProhibitTable(newTop.toStdU16String(), true, CharClasses.WDRPTBL2);
    if (newEnd != end)
        SetProhibitTable(newEnd.toStdU16String(), false, CharClasses.WDRPTBL2);
    if (Engine.is_prohibit != prohibit || Engine.is_prohibit_alp != prohibitAlp || newTop != top ||
        newEnd != end) {
        Engine.RebuildVramReq(OrvelList ? &*OrvelList : nullptr);
        Panel1Resize();
        PaintBox1->repaint();
    }
}

void TForm1::N10Click()
{
    TColorConfig dlg(this);
    dlg.SetColor(Fonts.ChrColor, Renderer.BackColor);
    if (dlg.exec() != QDialog::Accepted)
        return;
    Fonts.ChrColor = dlg.ColorBox1->Selected();
    Renderer.BackColor = dlg.ColorBox2->Selected();
    // Unconditional: the fonts and the emphasis pen take the text colour here.
    TFontDesc font = Fonts.MainFont;
    Fonts.FontChange(font, ruby_mainfntratio);
    Panel1Resize();
    PaintBox1->repaint();
}

void TForm1::N3Click()
{
    TAboutForm dlg(this);
    dlg.exec();
}
