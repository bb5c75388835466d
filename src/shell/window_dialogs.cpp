// The window's settings dialogs and the about box: each shows the values in
// force and hands the changed ones to the session, which lays the document
// out again at the same reading place.
#include <QCheckBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QSpinBox>
#include <QToolBar>

#include "dialogs/about_dialog.h"
#include "dialogs/colour_settings_dialog.h"
#include "dialogs/font_settings_dialog.h"
#include "dialogs/general_settings_dialog.h"
#include "dialogs/line_breaking_dialog.h"
#include "shell/reader_window.h"

void ReaderWindow::toggleToolBar()
{
    // The action has already flipped its check mark when this runs. In full
    // screen the bar comes back with the others.
    const bool show = showToolBarAction->isChecked();
    toolBar->setVisible(show && !menuBar()->isHidden());
}

void ReaderWindow::showGeneralSettings()
{
    GeneralSettingsDialog dlg(this);
    TReadingSession::LayoutOptions options = session_.Options();
    dlg.defaultVerticalBox->setChecked(session_.defaultVertical);
    dlg.justifyBox->setChecked(options.justify);
    dlg.savePositionBox->setChecked(session_.saveFilePos);
    dlg.notationBox->setChecked(session_.NotationMode() == TNotationMode::Full);
    dlg.rotateLatinBox->setChecked(options.rotateLatin);
    dlg.autoTateChuYokoBox->setChecked(options.autoTateChuYoko);
    dlg.reopenLastBox->setChecked(session_.reopenLast);
    dlg.marginBox->setValue(marginSetting());
    dlg.folderEdit->setText(documentFolder_);
    if (dlg.exec() != QDialog::Accepted)
        return;
    session_.defaultVertical = dlg.defaultVerticalBox->isChecked();
    session_.saveFilePos = dlg.savePositionBox->isChecked();
    session_.reopenLast = dlg.reopenLastBox->isChecked();
    if (dlg.marginBox->value() != marginSetting())
        setMarginSetting(dlg.marginBox->value());
    // Taken as typed; a missing folder is only replaced at the next start.
    documentFolder_ = dlg.folderEdit->text();
    options.justify = dlg.justifyBox->isChecked();
    options.rotateLatin = dlg.rotateLatinBox->isChecked();
    options.autoTateChuYoko = dlg.autoTateChuYokoBox->isChecked();
    session_.SetOptions(options);
    const TNotationMode mode =
        dlg.notationBox->isChecked() ? TNotationMode::Full : TNotationMode::AsWritten;
    if (std::string error; !session_.SetNotationMode(mode, &error))
        showMessageBox(
            QMessageBox::Critical,
            QStringLiteral("文書を読み直せませんでした。\n%1").arg(QString::fromStdString(error)));
}

void ReaderWindow::showFontSettings()
{
    FontSettingsDialog dlg(this);
    dlg.setView(session_.View());
    if (dlg.exec() == QDialog::Accepted)
        session_.SetView(dlg.view());
}

void ReaderWindow::showLineBreakingSettings()
{
    LineBreakingSettingsDialog dlg(this);
    TWdrp_tbl table = session_.KinsokuTable();
    const QString top = QString::fromStdU16String(GetProhibitString(true, table));
    const QString end = QString::fromStdU16String(GetProhibitString(false, table));
    TReadingSession::LayoutOptions options = session_.Options();
    dlg.lineStartEdit->setText(top);
    dlg.lineEndEdit->setText(end);
    dlg.prohibitBox->setChecked(options.prohibit);
    dlg.prohibitLatinBox->setChecked(options.prohibitAlp);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString newTop = dlg.lineStartEdit->text();
    const QString newEnd = dlg.lineEndEdit->text();
    // The table applies to the documents opened from now on.
    if (newTop != top)
        SetProhibitTable(newTop.toStdU16String(), true, table);
    if (newEnd != end)
        SetProhibitTable(newEnd.toStdU16String(), false, table);
    options.prohibit = dlg.prohibitBox->isChecked();
    options.prohibitAlp = dlg.prohibitLatinBox->isChecked();
    if (newTop != top || newEnd != end)
        session_.SetKinsokuTable(table);
    session_.SetOptions(options);
}

void ReaderWindow::showColourSettings()
{
    ColourSettingsDialog dlg(this);
    dlg.setView(session_.View());
    if (dlg.exec() == QDialog::Accepted)
        session_.SetView(dlg.view());
}

void ReaderWindow::showAbout()
{
    AboutDialog dlg(this);
    dlg.exec();
}
