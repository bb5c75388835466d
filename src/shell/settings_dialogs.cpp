/*
 * Runs each settings dialog modally: fills it from the session, waits in exec(), and writes the
 * choices back only when it was accepted, so a cancelled dialog has nothing to undo. Layout
 * options and preferences are edited in copies of the session's structs, so the fields a dialog
 * doesn't show go back as they were. The about box takes nothing back.
 */
#include "shell/settings_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <algorithm>

#include "dialogs/about_dialog.h"
#include "dialogs/colour_settings_dialog.h"
#include "dialogs/font_settings_dialog.h"
#include "dialogs/general_settings_dialog.h"
#include "dialogs/line_breaking_dialog.h"

void ShowGeneralSettings(QWidget* parent, TReadingSession& session, QString& documentFolder,
                         const std::function<void(const QString&)>& failed)
{
    GeneralSettingsDialog dlg(parent);
    // prohibit, prohibitLatin and hangPunctuation are set in ShowLineBreakingSettings() and pass
    // through this copy unchanged.
    TReadingSession::TLayoutOptions options = session.Options();
    TReadingSession::TPreferences prefs = session.Preferences();
    dlg.defaultVerticalBox->setChecked(prefs.defaultVertical);
    dlg.justifyBox->setChecked(options.justify);
    dlg.savePositionBox->setChecked(prefs.saveFilePos);
    dlg.notationBox->setChecked(session.NotationMode() == TNotationMode::Full);
    dlg.rotateLatinBox->setChecked(options.rotateLatin);
    dlg.autoTateChuYokoBox->setChecked(options.autoTateChuYoko);
    // The enum value serves as the index here and is cast back below, so the box must list its
    // items in the order of TLatinOrientation.
    dlg.latinOrientationBox->setCurrentIndex(static_cast<int>(options.latinOrientation));
    dlg.reopenLastBox->setChecked(prefs.reopenLast);
    dlg.marginBox->setValue(session.View().margin);
    dlg.folderEdit->setText(documentFolder);
    if (dlg.exec() != QDialog::Accepted)
        return;
    prefs.defaultVertical = dlg.defaultVerticalBox->isChecked();
    prefs.saveFilePos = dlg.savePositionBox->isChecked();
    prefs.reopenLast = dlg.reopenLastBox->isChecked();
    session.SetPreferences(prefs);
    // The view is set only for a changed margin, with its other fields taken from the session.
    // Anything below -1 is raised to it: -5 would be stored as -1.
    if (dlg.marginBox->value() != session.View().margin) {
        TViewSettings view = session.View();
        view.margin = std::max(dlg.marginBox->value(), -1);
        session.SetView(view);
    }
    // Taken as typed; a missing folder is only replaced at the next start.
    documentFolder = dlg.folderEdit->text();
    options.justify = dlg.justifyBox->isChecked();
    options.rotateLatin = dlg.rotateLatinBox->isChecked();
    options.autoTateChuYoko = dlg.autoTateChuYokoBox->isChecked();
    // A combo box with nothing selected gives -1, which the clamp turns into 0; the cast only sees
    // 0 to 2.
    options.latinOrientation =
        static_cast<TLatinOrientation>(std::clamp(dlg.latinOrientationBox->currentIndex(), 0, 2));
    session.SetOptions(options);
    const TNotationMode mode =
        dlg.notationBox->isChecked() ? TNotationMode::Full : TNotationMode::AsWritten;
    // Comes last: when the document can't be read again, the settings above are already stored and
    // stay in force, and only this step is reported.
    if (std::string error; !session.SetNotationMode(mode, &error))
        failed(
            QStringLiteral("文書を読み直せませんでした。\n%1").arg(QString::fromStdString(error)));
}

// dlg.view() replaces the session's whole view, margin included, so the dialog must hand back the
// fields it doesn't edit as it got them.
void ShowFontSettings(QWidget* parent, TReadingSession& session)
{
    FontSettingsDialog dlg(parent);
    dlg.setView(session.View());
    if (dlg.exec() == QDialog::Accepted)
        session.SetView(dlg.view());
}

void ShowLineBreakingSettings(QWidget* parent, TReadingSession& session)
{
    LineBreakingSettingsDialog dlg(parent);
    // A local copy. It goes back to the session only if one of the two lists differs from the text
    // first shown, so accepting untouched lists leaves the session's table alone.
    TKinsokuTable table = session.KinsokuTable();
    const QString top = QString::fromStdU16String(GetProhibitString(true, table));
    const QString end = QString::fromStdU16String(GetProhibitString(false, table));
    TReadingSession::TLayoutOptions options = session.Options();
    dlg.lineStartEdit->setText(top);
    dlg.lineEndEdit->setText(end);
    // Shown from the start of the list, not scrolled to its end.
    dlg.lineStartEdit->setCursorPosition(0);
    dlg.lineEndEdit->setCursorPosition(0);
    dlg.prohibitBox->setChecked(options.prohibit);
    dlg.prohibitLatinBox->setChecked(options.prohibitLatin);
    dlg.hangBox->setChecked(options.hangPunctuation);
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
    options.prohibitLatin = dlg.prohibitLatinBox->isChecked();
    options.hangPunctuation = dlg.hangBox->isChecked();
    if (newTop != top || newEnd != end)
        session.SetKinsokuTable(table);
    session.SetOptions(options);
}

// Goes the same way as ShowFontSettings(): the whole view in, the whole view back when accepted.
void ShowColourSettings(QWidget* parent, TReadingSession& session)
{
    ColourSettingsDialog dlg(parent);
    dlg.setView(session.View());
    if (dlg.exec() == QDialog::Accepted)
        session.SetView(dlg.view());
}

void ShowAbout(QWidget* parent)
{
    AboutDialog dlg(parent);
    dlg.exec();
}
