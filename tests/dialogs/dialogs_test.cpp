// The settings dialogs and the about box, driven as a user would while they
// are up: what OK, Cancel and each change do to the window and its layout.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <memory>

#include "dialogs/about_dialog.h"
#include "dialogs/colour_settings_dialog.h"
#include "dialogs/dialog_layout.h"
#include "dialogs/font_settings_dialog.h"
#include "dialogs/general_settings_dialog.h"
#include "dialogs/go_to_dialog.h"
#include "dialogs/line_breaking_dialog.h"
#include "shell/reader_window.h"
#include "storage/settings_file.h"

#include "../support/document_writer.h"
#include "../support/modal_dialog.h"
#include "../support/qt_application.h"
#include "../support/qt_printers.h"
#include "../support/recording_window.h"
#include "../support/temp_folder.h"
#include "../support/window_driver.h"

namespace {

// Gives each test its own window with a document open some way in, and two checks to run after a
// dialog has closed: nothing moved or was laid out again, or the text was laid out again with the
// page starting at the same character. Both rest on start_ and on the width mark of the first
// logical line.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        // As the program starts: the stored face exists only as a substitute.
        static const bool substituted = (InstallFontSubstitutions(), true);
        (void)substituted;
        path_ = WriteDocument(docs_.qFile("neko.txt"), NovelText(200));
        // The last run left the document folder in the settings.
        TSettings settings;
        // The folder has to exist: LoadSettings replaces a missing one with the fallback folder,
        // and the general settings tests compare the window's folder with this one.
        settings.CurrentFolder = docs_.qPath().toStdU16String();
        ASSERT_TRUE(SaveSettings(config_.file("orvelview.ini"), settings));

        // Built only after the settings are saved, because they are read once, at start-up.
        window_ = std::make_unique<RecordingWindow>(config_.qPath());
        WindowDriver driver(*window_);
        driver.show();
        ASSERT_TRUE(driver.open(path_));
        // Moves the page start away from offset 0, so that a jump back to the beginning shows up,
        // and takes the first logical line off the page, which the layout mark depends on.
        ASSERT_TRUE(Session().StepLines(30));
        start_ = Offset();
        ASSERT_GT(start_, 0);
        // The line must have been laid out once. If its width were already -1, RelaidOut would
        // report a relayout before any dialog was opened.
        ASSERT_NE(Line0Width(), -1);
    }

    TReadingSession& Session() { return window_->session(); }
    std::int32_t Offset() { return Session().PageStart().offset; }

    // The first logical line is off the page: a relayout marks it stale and
    // lays out only what is visible, so its width tells whether one happened.
    int& Line0Width() { return Session().Position().Layouts()[0].drawWidth; }
    // -1 is the width of a stale line. The mark tells that a relayout took place, not how many.
    bool RelaidOut() { return Line0Width() == -1; }
    // Laid out afresh, with the first line marked as laid out again.
    void ResetLayoutMark()
    {
        // The relayout itself leaves the first line stale, so the mark has to be set after it.
        // Tests that loop over cases call this before each one, as the case before has left the
        // line at -1.
        Session().LayOutAgain();
        Line0Width() = 1; // any width but "stale"
    }

    // For changes that must not cost a relayout: the layout mark still stands and the page starts
    // where SetUp left it.
    void ExpectUntouched()
    {
        EXPECT_FALSE(RelaidOut());
        EXPECT_EQ(Offset(), start_);
    }
    // Both halves matter: a relayout that lost the reader's place would pass the first check and
    // fail the second.
    void ExpectRelaidAtSamePlace()
    {
        EXPECT_TRUE(RelaidOut());
        EXPECT_EQ(Offset(), start_);
    }

    // Members are destroyed in reverse order, so the window goes before the two folders it works
    // with.
    TempFolder config_;
    TempFolder docs_;
    QString path_;
    std::unique_ptr<RecordingWindow> window_;
    // Offset of the page start at the end of SetUp, which later positions are compared with.
    std::int32_t start_ = 0;
};

// --- every command reaches its dialog ---

TEST_F(Dialogs, EachCommandOpensItsDialogAndCancelChangesNothing)
{
    // The font dialog is listed twice because it has two ways in, the menu action and the tool bar
    // button.
    const struct {
        const char* what;
        std::function<void()> command;
        const char* name;
        const char* title;
    } cases[] = {
        {"general settings", [&] { window_->widgets().generalSettingsAction->trigger(); },
         "GeneralSettingsDialog", "設定"},
        {"font settings", [&] { window_->widgets().fontSettingsAction->trigger(); },
         "FontSettingsDialog", "フォント設定"},
        {"font tool button", [&] { window_->widgets().fontButton->click(); }, "FontSettingsDialog",
         "フォント設定"},
        {"line breaking", [&] { window_->widgets().lineBreakingSettingsAction->trigger(); },
         "LineBreakingSettingsDialog", "禁則・ワードラップ"},
        {"colours", [&] { window_->widgets().colourSettingsAction->trigger(); },
         "ColourSettingsDialog", "配色設定"},
        {"about", [&] { window_->widgets().aboutAction->trigger(); }, "AboutDialog",
         "バージョン情報"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString name;
        QString title;
        // The handler has to be set up before the command, which returns only when the dialog has
        // closed. That is why name and title can be checked right after it.
        WhenModal<QDialog>([&](QDialog& d) {
            name = d.objectName();
            title = d.windowTitle();
            d.reject();
        });
        c.command();
        // Both strings start empty, so a command that opened no dialog fails here instead of
        // passing unnoticed.
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        ExpectUntouched();
    }
    EXPECT_TRUE(window_->messages.empty());
}

// --- line breaking ---

TEST_F(Dialogs, KinsokuOkWithoutChangesSetsNothing)
{
    // A copy of the table as it was, to compare with once OK has been clicked.
    const TKinsokuTable before = Session().KinsokuTable();
    WhenModal<LineBreakingSettingsDialog>([](LineBreakingSettingsDialog& d) {
        // The first argument of GetProhibitString picks the set: true for characters barred from
        // the start of a line, false for those barred from its end.
        EXPECT_EQ(d.lineStartEdit->text().toStdU16String(),
                  GetProhibitString(true, kDefaultKinsokuTable));
        EXPECT_EQ(d.lineEndEdit->text().toStdU16String(),
                  GetProhibitString(false, kDefaultKinsokuTable));
        EXPECT_TRUE(d.prohibitBox->isChecked());
        EXPECT_TRUE(d.prohibitLatinBox->isChecked());
        // The lists are shown from their start.
        EXPECT_EQ(d.lineStartEdit->cursorPosition(), 0);
        EXPECT_EQ(d.lineEndEdit->cursorPosition(), 0);
        d.okButton->click();
    });
    window_->widgets().lineBreakingSettingsAction->trigger();
    EXPECT_EQ(Session().KinsokuTable(), before);
    ExpectUntouched();
}

TEST_F(Dialogs, KinsokuCancelAfterEditsChangesNothing)
{
    // Both boxes and both fields are changed, so that any one of them slipping through on Cancel
    // is caught by a check below.
    WhenModal<LineBreakingSettingsDialog>([](LineBreakingSettingsDialog& d) {
        d.prohibitBox->setChecked(false);
        d.prohibitLatinBox->setChecked(false);
        d.lineStartEdit->setText(QStringLiteral("、"));
        d.lineEndEdit->clear();
        d.cancelButton->click();
    });
    window_->widgets().lineBreakingSettingsAction->trigger();
    EXPECT_TRUE(Session().Options().prohibit);
    EXPECT_TRUE(Session().Options().prohibitLatin);
    EXPECT_EQ(Session().KinsokuTable(), kDefaultKinsokuTable);
    ExpectUntouched();
}

TEST_F(Dialogs, KinsokuEachChangeAppliesAndRelaysOut)
{
    // Each case changes one control. The two box cases also check that the other option kept its
    // value, so mixing the boxes up would fail.
    const struct {
        const char* what;
        std::function<void(LineBreakingSettingsDialog&)> edit;
        std::function<bool(TReadingSession&)> applied;
    } cases[] = {
        {"options", [](LineBreakingSettingsDialog& d) { d.prohibitBox->setChecked(false); },
         [](TReadingSession& s) { return !s.Options().prohibit && s.Options().prohibitLatin; }},
        {"latin", [](LineBreakingSettingsDialog& d) { d.prohibitLatinBox->setChecked(false); },
         [](TReadingSession& s) { return s.Options().prohibit && !s.Options().prohibitLatin; }},
        {"head set",
         [](LineBreakingSettingsDialog& d) { d.lineStartEdit->setText(QStringLiteral("。")); },
         [](TReadingSession& s) { return GetProhibitString(true, s.KinsokuTable()) == u"。"; }},
        // Same characters in another order: a change, though the table ends up the same.
        {"reordered end set",
         [](LineBreakingSettingsDialog& d) {
             // Reversing the text gives a different string but the same table, so in this case the
             // relayout is the only sign that OK treated it as a change.
             QString s = d.lineEndEdit->text();
             std::reverse(s.begin(), s.end());
             d.lineEndEdit->setText(s);
         },
         [](TReadingSession& s) { return s.KinsokuTable() == kDefaultKinsokuTable; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The window is shared by all cases, so each starts from both options on and the default
        // table. Without this the options left by one case would upset the next one's check.
        TReadingSession::TLayoutOptions options = Session().Options();
        options.prohibit = options.prohibitLatin = true;
        Session().SetOptions(options);
        Session().SetKinsokuTable(kDefaultKinsokuTable);
        // Comes after the two setters, since these may themselves lay the text out again and leave
        // the mark stale.
        ResetLayoutMark();
        WhenModal<LineBreakingSettingsDialog>([&c](LineBreakingSettingsDialog& d) {
            c.edit(d);
            d.okButton->click();
        });
        window_->widgets().lineBreakingSettingsAction->trigger();
        EXPECT_TRUE(c.applied(Session()));
        ExpectRelaidAtSamePlace();
    }
}

// What is typed need not be what comes back: the fields are turned into classes in the table on
// OK, and the table is turned into text again at the next opening.
TEST_F(Dialogs, KinsokuStringsRoundTripThroughTheTable)
{
    WhenModal<LineBreakingSettingsDialog>([](LineBreakingSettingsDialog& d) {
        d.lineStartEdit->setText(QStringLiteral("、、。ab"));
        d.lineEndEdit->clear();
        d.okButton->click();
    });
    window_->widgets().lineBreakingSettingsAction->trigger();
    // The end field was emptied, so no entry in the table may keep its line-end bit.
    for (std::uint8_t cls : Session().KinsokuTable())
        EXPECT_EQ(cls & CLS_LINEEND, 0);

    // The next opening shows what was kept, in code order.
    WhenModal<LineBreakingSettingsDialog>([](LineBreakingSettingsDialog& d) {
        // Of the five characters typed, the repeated 、 is folded into one and the letters a and b
        // are not kept.
        EXPECT_EQ(d.lineStartEdit->text(), QStringLiteral("、。"));
        EXPECT_TRUE(d.lineEndEdit->text().isEmpty());
        d.cancelButton->click();
    });
    window_->widgets().lineBreakingSettingsAction->trigger();
}

// --- fonts and colours ---

TEST_F(Dialogs, FontOkWithoutChangesDoesNothing)
{
    const TFontDesc before = window_->page().Fonts().Desc(FONT_NORMAL);
    WhenModal<FontSettingsDialog>([](FontSettingsDialog& d) { d.okButton->click(); });
    window_->widgets().fontSettingsAction->trigger();
    EXPECT_EQ(window_->page().Fonts().Desc(FONT_NORMAL), before);
    // 50 percent is the default of TSettings, which SetUp stored unchanged.
    EXPECT_EQ(window_->page().Fonts().RubyRatio(), 50);
    ExpectUntouched();
}

// Changes the ratio with the arrows and the font through setFontParams, so both ways of editing
// are shown to stay inside the dialog until OK.
TEST_F(Dialogs, FontCancelAfterEditsDoesNothing)
{
    const TFontDesc before = window_->page().Fonts().Desc(FONT_NORMAL);
    WhenModal<FontSettingsDialog>([](FontSettingsDialog& d) {
        d.rubyRatioArrows->upButton->click();
        TFontDesc bold = d.selectedFont;
        bold.Bold = true;
        // The dialog's own ratio is handed back, so the arrow click before it is not undone by
        // this call.
        d.setFontParams(bold, d.rubyRatio);
        d.cancelButton->click();
    });
    window_->widgets().fontSettingsAction->trigger();
    EXPECT_EQ(window_->page().Fonts().Desc(FONT_NORMAL), before);
    EXPECT_EQ(window_->page().Fonts().RubyRatio(), 50);
    ExpectUntouched();
}

TEST_F(Dialogs, FontChooserConfirmedUnchangedIsNoChange)
{
    const TFontDesc before = window_->page().Fonts().Desc(FONT_NORMAL);
    WhenModal<FontSettingsDialog>([](FontSettingsDialog& d) {
        // Set up from inside the outer handler, because the chooser opens on top of the font
        // dialog. It has to come before the click that opens it.
        WhenModal<QFontDialog>([](QFontDialog& chooser) { chooser.accept(); });
        d.changeFontButton->click();
        d.okButton->click();
    });
    window_->widgets().fontSettingsAction->trigger();
    EXPECT_EQ(window_->page().Fonts().Desc(FONT_NORMAL), before);
    ExpectUntouched();
}

TEST_F(Dialogs, FontSampleShowsTheFaceAtSixteenPoints)
{
    // Used without being shown or run: setFontParams alone fills the labels.
    FontSettingsDialog d;
    TFontDesc f = window_->page().Fonts().Desc(FONT_NORMAL);
    // A size other than 16, so the caption, which tells the chosen size, can be told apart from
    // the sample's own fixed size.
    f.Size = 30;
    d.setFontParams(f, 55);
    EXPECT_EQ(d.fontSampleLabel->text(), f.Name + QStringLiteral(" 30 ポイント"));
    EXPECT_EQ(d.fontSampleLabel->font().pointSize(), 16);
    EXPECT_EQ(d.fontSampleLabel->font().family(), f.Name);
    // A name standing for another face says which one it is.
    const QString used = QFontInfo(QFont(f.Name)).family();
    // The comparison works both ways: the label names the face really used when that differs from
    // the requested one, and must not name it when the two are the same.
    EXPECT_EQ(d.faceLabel->text().contains(used), used != f.Name)
        << d.faceLabel->text().toStdString();
    EXPECT_EQ(d.rubyRatioLabel->text(), QStringLiteral("55"));
    EXPECT_EQ(d.rubyRatioArrows->position(), 55);
}

TEST_F(Dialogs, RubyArrowsStopAtTheirEnds)
{
    // The range is 0 to 100. A click past an end must not be stored up either: after the extra
    // click at 100, one click down gives 99 at once.
    FontSettingsDialog d;
    d.setFontParams(window_->page().Fonts().Desc(FONT_NORMAL), 100);
    d.rubyRatioArrows->upButton->click();
    EXPECT_EQ(d.rubyRatio, 100);
    d.rubyRatioArrows->downButton->click();
    EXPECT_EQ(d.rubyRatio, 99);
    EXPECT_EQ(d.rubyRatioLabel->text(), QStringLiteral("99"));
    // The same at the lower end, where a click down must not make the ratio negative.
    d.setFontParams(window_->page().Fonts().Desc(FONT_NORMAL), 0);
    d.rubyRatioArrows->downButton->click();
    EXPECT_EQ(d.rubyRatio, 0);
}

TEST_F(Dialogs, FontChangesApplyAndRelayOutAtTheSamePlace)
{
    const TFontDesc base = window_->page().Fonts().Desc(FONT_NORMAL);
    // Holds the view as it was before any case, to go back to between them.
    const TViewSettings baseView = Session().View();
    const struct {
        const char* what;
        std::function<void(FontSettingsDialog&)> edit;
        int ratio;
        bool bold;
        bool underline;
    } cases[] = {
        {"ratio 50 -> 60",
         [](FontSettingsDialog& d) {
             // Each click is worth one percent, so ten take the ratio from 50 to 60.
             for (int i = 0; i < 10; ++i)
                 d.rubyRatioArrows->upButton->click();
         },
         60, false, false},
        // The same face and size with another style, picked in the font chooser.
        {"underline",
         [](FontSettingsDialog& d) {
             WhenModal<QFontDialog>([](QFontDialog& chooser) {
                 // Starting from the chooser's current font keeps face and size, so the underline
                 // is the only difference.
                 QFont f = chooser.currentFont();
                 f.setUnderline(true);
                 chooser.setCurrentFont(f);
                 chooser.accept();
             });
             d.changeFontButton->click();
         },
         50, false, true},
        // What the chooser hands back for a bold pick.
        {"bold",
         [](FontSettingsDialog& d) {
             TFontDesc bold = d.selectedFont;
             bold.Bold = true;
             d.setFontParams(bold, d.rubyRatio);
         },
         50, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the font or ratio the case before has set. The mark is reset after it, not
        // before, as a new view may lay the text out again.
        Session().SetView(baseView);
        ResetLayoutMark();
        WhenModal<FontSettingsDialog>([&c](FontSettingsDialog& d) {
            c.edit(d);
            d.okButton->click();
        });
        window_->widgets().fontSettingsAction->trigger();
        EXPECT_EQ(window_->page().Fonts().RubyRatio(), c.ratio);
        EXPECT_EQ(window_->page().Fonts().Desc(FONT_NORMAL).Name, base.Name);
        EXPECT_EQ(window_->page().Fonts().Desc(FONT_NORMAL).Size, base.Size);
        EXPECT_EQ(window_->page().Fonts().Desc(FONT_NORMAL).Bold, c.bold);
        EXPECT_EQ(window_->page().Fonts().Desc(FONT_NORMAL).Underline, c.underline);
        // The ruby size is the ratio's share of the base size, rounded down and never below 8. At
        // size 16 a ratio of 60 gives 960 / 100 = 9, and 50 gives 8.
        EXPECT_EQ(window_->page().Fonts().Desc(FONT_RUBY).Size,
                  std::max(8, base.Size * c.ratio / 100));
        ExpectRelaidAtSamePlace();
    }
}

TEST_F(Dialogs, ColourCancelChangesNothing)
{
    // Colours are 0x00BBGGRR, so 0x0000FF is red and not blue.
    WhenModal<ColourSettingsDialog>([](ColourSettingsDialog& d) {
        d.textColourBox->setSelected(0x0000FF);
        d.backgroundColourBox->setSelected(0x000000);
        d.cancelButton->click();
    });
    window_->widgets().colourSettingsAction->trigger();
    // Still the defaults, black on white.
    EXPECT_EQ(Session().View().textColour, 0u);
    EXPECT_EQ(Session().View().pageColour, 0x00FFFFFFu);
    ExpectUntouched();
}

TEST_F(Dialogs, ColourOkRedrawsOnTheNewBackgroundAtTheSamePlace)
{
    // Unchanged colours: the fonts stay as they are.
    const int generation = window_->page().Fonts().Generation();
    WhenModal<ColourSettingsDialog>([](ColourSettingsDialog& d) {
        EXPECT_EQ(d.textColourBox->selected(), 0u);
        EXPECT_EQ(d.backgroundColourBox->selected(), 0x00FFFFFFu);
        d.okButton->click();
    });
    window_->widgets().colourSettingsAction->trigger();
    // The same generation number as before shows that confirming equal colours did not renew the
    // fonts.
    EXPECT_EQ(window_->page().Fonts().Generation(), generation);
    EXPECT_EQ(Offset(), start_);

    // A custom background from the colour chooser, a listed text colour.
    WhenModal<ColourSettingsDialog>([](ColourSettingsDialog& d) {
        d.textColourBox->setCurrentIndex(d.textColourBox->findText(QStringLiteral("紺")));
        // The chooser's handler is in place before chooseCustom opens it.
        WhenModal<QColorDialog>([](QColorDialog& chooser) {
            chooser.setCurrentColor(QColor(0x12, 0x34, 0x56));
            chooser.accept();
        });
        d.backgroundColourBox->chooseCustom();
        d.okButton->click();
    });
    window_->widgets().colourSettingsAction->trigger();
    // 紺 is a dark blue; its 0x80 sits in the high of the three colour bytes.
    EXPECT_EQ(Session().View().textColour, 0x800000u);
    EXPECT_EQ(window_->page().Fonts().Desc(FONT_NORMAL).Color, 0x800000u);
    // The pen for emphasis marks has to follow the text colour, or the marks would stay in the old
    // one.
    EXPECT_EQ(window_->page().Fonts().EmphasisPen()->color(), ColorFromTColor(0x800000u));
    // The chooser's red 0x12, green 0x34 and blue 0x56 are stored with blue first, hence 0x563412.
    EXPECT_EQ(Session().View().pageColour, 0x563412u);
    // The corner pixel carries no text, so it shows that the page image was really painted again
    // on the new background.
    EXPECT_EQ(window_->page().Renderer().Image().pixelColor(0, 0), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(Offset(), start_);
}

// A preset sets both colours; the pair in force shows as its preset, any
// other pair as カスタム.
TEST_F(Dialogs, ColourPresetsSetBothColours)
{
    ColourSettingsDialog d;
    d.setColours(0x000000, 0xFFFFFF);
    EXPECT_EQ(d.presetBox->currentText(), QStringLiteral("標準"));
    for (int k = 0; k < 3; ++k) {
        // Setting the index from code does not send activated, which Qt keeps for a choice made by
        // the user, so the signal is emitted by hand on the next line.
        d.presetBox->setCurrentIndex(k);
        emit d.presetBox->activated(k);
        EXPECT_EQ(d.textColourBox->selected(), COLOUR_PRESETS[k].text);
        EXPECT_EQ(d.backgroundColourBox->selected(), COLOUR_PRESETS[k].page);
    }
    // The loop ended with preset 2 in force, which is the night one.
    EXPECT_EQ(d.presetBox->currentText(), QStringLiteral("夜間"));
    // Night: light text on a dark page.
    EXPECT_GT(ColorFromTColor(COLOUR_PRESETS[2].text).lightness(), 150);
    // QColor's lightness runs from 0 to 255, so the two limits leave a clear gap between text and
    // page.
    EXPECT_LT(ColorFromTColor(COLOUR_PRESETS[2].page).lightness(), 50);
    // Only the text colour changes. The pair no longer matches a preset, and the box has to notice
    // this without being touched itself.
    d.textColourBox->setSelected(0x0000FF);
    EXPECT_EQ(d.presetBox->currentText(), QStringLiteral("カスタム"));
}

TEST_F(Dialogs, ColourNotInTheListIsShownAsTheCustomEntry)
{
    ColourSettingsDialog d;
    // The first value is an ordinary colour missing from the list. The second has 0xFF in its high
    // byte and so is a system colour index, here 15, which has a listed name.
    d.setColours(0x00123456, 0xFF00000F);
    EXPECT_EQ(d.textColourBox->currentIndex(), ColourBox::kCustomIndex);
    EXPECT_EQ(d.textColourBox->selected(), 0x00123456u);
    EXPECT_EQ(d.backgroundColourBox->currentText(), QStringLiteral("デスクトップ: ボタン"));
    // The box gives back the index form it was given, not the colour it is shown as, so the choice
    // is stored unchanged.
    EXPECT_EQ(d.backgroundColourBox->selected(), 0xFF00000Fu);

    // Black, the default text colour, is a listed colour, not the custom one.
    d.setColours(0x00000000, 0x00FFFFFF);
    // The same boxes held other entries a moment ago; neither may stick once a listed colour is
    // set.
    EXPECT_EQ(d.textColourBox->currentText(), QStringLiteral("黒"));
    EXPECT_EQ(d.backgroundColourBox->currentText(), QStringLiteral("白"));
}

// --- general settings, tool bar, about ---

TEST_F(Dialogs, GeneralSettingsCancelChangesNothing)
{
    const QString folder = docs_.qPath();
    // Makes sure that the folder saved in SetUp reached the window; without it the comparison
    // after Cancel would prove little.
    ASSERT_EQ(window_->documentFolder(), folder);
    WhenModal<GeneralSettingsDialog>([&folder](GeneralSettingsDialog& d) {
        // The fields must show the settings in force, which are the defaults apart from the
        // folder.
        EXPECT_EQ(d.folderEdit->text(), folder);
        EXPECT_TRUE(d.justifyBox->isChecked());
        EXPECT_TRUE(d.defaultVerticalBox->isChecked());
        EXPECT_TRUE(d.savePositionBox->isChecked());
        EXPECT_FALSE(d.rotateLatinBox->isChecked());
        EXPECT_TRUE(d.autoTateChuYokoBox->isChecked());
        // Every field checked above is now given another value, so none can be applied without
        // being noticed.
        d.justifyBox->setChecked(false);
        d.defaultVerticalBox->setChecked(false);
        d.savePositionBox->setChecked(false);
        d.rotateLatinBox->setChecked(true);
        d.autoTateChuYokoBox->setChecked(false);
        d.folderEdit->setText(QStringLiteral("/elsewhere"));
        d.reject(); // as the close box does
    });
    window_->widgets().generalSettingsAction->trigger();
    // SetUp saved default options, so a freshly made TLayoutOptions is what must still be in
    // force.
    EXPECT_EQ(Session().Options(), TReadingSession::TLayoutOptions());
    EXPECT_TRUE(Session().Preferences().defaultVertical);
    EXPECT_TRUE(Session().Preferences().saveFilePos);
    EXPECT_EQ(window_->documentFolder(), folder);
    ExpectUntouched();
}

// The default direction, position saving and the folder do not bear on the layout of the open
// document, so OK must apply them without the cost of a relayout.
TEST_F(Dialogs, GeneralSettingsOtherFieldsApplyWithoutRelayout)
{
    WhenModal<GeneralSettingsDialog>([](GeneralSettingsDialog& d) {
        d.defaultVerticalBox->setChecked(false);
        d.savePositionBox->setChecked(false);
        // The dialog takes the folder as typed, even if it does not exist. The check for that is
        // made in LoadSettings, when the settings are next read.
        d.folderEdit->setText(QStringLiteral("/no/such/folder"));
        d.okButton->click();
    });
    window_->widgets().generalSettingsAction->trigger();
    EXPECT_FALSE(Session().Preferences().defaultVertical);
    EXPECT_FALSE(Session().Preferences().saveFilePos);
    EXPECT_EQ(window_->documentFolder(), QStringLiteral("/no/such/folder"));
    ExpectUntouched();
}

// The counterpart of the test above: justification changes the line layout, so here the relayout
// is required.
TEST_F(Dialogs, SwitchingJustificationRelaysOutAtTheSamePlace)
{
    WhenModal<GeneralSettingsDialog>([](GeneralSettingsDialog& d) {
        d.justifyBox->setChecked(false);
        d.okButton->click();
    });
    window_->widgets().generalSettingsAction->trigger();
    EXPECT_FALSE(Session().Options().justify);
    ExpectRelaidAtSamePlace();
}

TEST_F(Dialogs, SwitchingTurnedLatinOrAutomaticTateChuYokoRelaysOutAtTheSamePlace)
{
    using Options = TReadingSession::TLayoutOptions;
    // Pointers to members pair each check box with the option it drives, so one loop body serves
    // both cases.
    const struct {
        const char* what;
        QCheckBox* GeneralSettingsDialog::*box;
        bool Options::*option;
        bool checked;
    } cases[] = {
        {"turned Latin on", &GeneralSettingsDialog::rotateLatinBox, &Options::rotateLatin, true},
        {"automatic 縦中横 off", &GeneralSettingsDialog::autoTateChuYokoBox,
         &Options::autoTateChuYoko, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetLayoutMark();
        WhenModal<GeneralSettingsDialog>([&](GeneralSettingsDialog& d) {
            // The box must start in the opposite state; otherwise setChecked would change nothing
            // and the relayout below would have no cause.
            EXPECT_NE((d.*c.box)->isChecked(), c.checked);
            (d.*c.box)->setChecked(c.checked);
            d.okButton->click();
        });
        window_->widgets().generalSettingsAction->trigger();
        EXPECT_EQ(Session().Options().*c.option, c.checked);
        ExpectRelaidAtSamePlace();
        // Back as it was.
        Options options = Session().Options();
        // Puts the option back so that the second case differs from the defaults in its own option
        // alone. The mark this may disturb is reset at the top of the loop.
        options.*c.option = !c.checked;
        Session().SetOptions(options);
    }
}

TEST_F(Dialogs, FolderBrowserFillsTheFolderField)
{
    TempFolder folder;
    // The dialog is used on its own, so the test sees only the field and not what the window does
    // with it.
    GeneralSettingsDialog d;
    d.folderEdit->setText(docs_.qPath());
    WhenModal<QFileDialog>([&](QFileDialog& browser) {
        EXPECT_EQ(browser.windowTitle(), QStringLiteral("Orvel文書のあるフォルダの選択"));
        EXPECT_EQ(browser.fileMode(), QFileDialog::Directory);
        // It opens with the field's folder selected.
        ASSERT_FALSE(browser.selectedFiles().isEmpty());
        // Canonical paths are compared because the same folder may be spelled differently, for
        // instance through a symbolic link.
        EXPECT_EQ(QDir(browser.selectedFiles().first()).canonicalPath(),
                  QDir(docs_.qPath()).canonicalPath());
        browser.selectFile(folder.qPath());
        // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog&>(browser).accept();
    });
    d.changeFolderButton->click();
    EXPECT_EQ(QDir(d.folderEdit->text()).canonicalPath(), QDir(folder.qPath()).canonicalPath());

    // A second visit, cancelled this time, must leave the folder picked in the first one.
    WhenModal<QFileDialog>([](QFileDialog& browser) { browser.reject(); });
    d.changeFolderButton->click();
    EXPECT_EQ(QDir(d.folderEdit->text()).canonicalPath(), QDir(folder.qPath()).canonicalPath());
}

TEST_F(Dialogs, ToolBarToggleTwiceRestoresBarAndCheckMark)
{
    ASSERT_TRUE(window_->widgets().toolBar->isVisible());
    ASSERT_TRUE(window_->widgets().showToolBarAction->isChecked());
    // Taken while the bar is shown, to compare with once it is hidden.
    const int pageHeight = window_->widgets().pageView->height();
    window_->widgets().showToolBarAction->trigger();
    EXPECT_FALSE(window_->widgets().toolBar->isVisible());
    EXPECT_FALSE(window_->widgets().showToolBarAction->isChecked());
    // The new height reaches the page view through pending layout events, so these have to run
    // before it is measured.
    QApplication::processEvents();
    EXPECT_GT(window_->widgets().pageView->height(), pageHeight);
    // The page follows the room it gained, from the same place.
    EXPECT_EQ(window_->page().Renderer().Image().size(), window_->pageArea().pageRect().size());
    // The page is refitted to its larger area, but it still begins at the same character.
    EXPECT_EQ(Offset(), start_);
    window_->widgets().showToolBarAction->trigger();
    EXPECT_TRUE(window_->widgets().toolBar->isVisible());
    EXPECT_TRUE(window_->widgets().showToolBarAction->isChecked());
}

TEST_F(Dialogs, AboutBoxClosesWithItsButton)
{
    // Without this flag the test would pass if the box never opened, as the checks inside the
    // handler would simply not run.
    bool shown = false;
    WhenModal<AboutDialog>([&shown](AboutDialog& d) {
        shown = true;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("バージョン情報"));
        EXPECT_EQ(d.titleLabel->text(), QStringLiteral("Orvel File Viewer for Linux"));
        EXPECT_EQ(d.versionLabel->text(), QStringLiteral("バージョン 0.1.0"));
        // Only the major version is fixed here, so another Qt 6 release does not break the test.
        EXPECT_TRUE(d.librariesLabel->text().startsWith(QStringLiteral("Qt 6.")));
        EXPECT_TRUE(d.librariesLabel->text().contains(QStringLiteral("HarfBuzz")));
        EXPECT_FALSE(d.iconLabel->pixmap().isNull());
        d.okButton->click();
    });
    window_->widgets().aboutAction->trigger();
    EXPECT_TRUE(shown);
}

// Every caption fits its control and every control its dialog; no two overlap.
TEST_F(Dialogs, NoCaptionIsClipped)
{
    {
        GoToDialog goTo(window_.get());
        // The dialog is not shown, so it has to be told to take the size its contents ask for
        // before its width means anything.
        goTo.adjustSize();
        EXPECT_GE(goTo.width(), TitleBarWidth(&goTo));
    }
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<LineBreakingSettingsDialog>(window_.get()));
    auto font = std::make_unique<FontSettingsDialog>(window_.get());
    // Fills in the labels that depend on the font, so that real captions are measured and not
    // empty ones.
    font->setFontParams(window_->page().Fonts().Desc(FONT_NORMAL), 50);
    dialogs.push_back(std::move(font));
    dialogs.push_back(std::make_unique<ColourSettingsDialog>(window_.get()));
    dialogs.push_back(std::make_unique<GeneralSettingsDialog>(window_.get()));
    dialogs.push_back(std::make_unique<AboutDialog>(window_.get()));
    for (const auto& dlg : dialogs) {
        SCOPED_TRACE(dlg->metaObject()->className());
        // The whole title, with the name the desktop adds, fits its bar.
        EXPECT_GE(dlg->width(), TitleBarWidth(dlg.get()));
        // Collects the direct children that carry a caption; children also lists objects that are
        // not widgets, such as layouts, and the cast gives null for those.
        std::vector<QWidget*> controls;
        for (QObject* child : dlg->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            // The arrows and the rule have no caption to fit.
            const bool rule = qobject_cast<QFrame*>(w) && !qobject_cast<QLabel*>(w);
            // QLabel is itself a QFrame, so only a frame that is not a label was taken for a rule
            // above. Child windows are left out as they have no place in the dialog's area.
            if (!w || w->isWindow() || qobject_cast<UpDownArrows*>(w) || rule)
                continue;
            controls.push_back(w);
        }
        for (QWidget* w : controls) {
            SCOPED_TRACE(w->metaObject()->className() + (' ' + w->objectName().toStdString()));
            // A control smaller than its size hint would cut off its text.
            EXPECT_GE(w->width(), w->sizeHint().width());
            EXPECT_GE(w->height(), w->sizeHint().height());
            // A child's geometry is given in the dialog's own coordinates, so it can be held
            // against the dialog's rect directly.
            EXPECT_TRUE(dlg->rect().contains(w->geometry()));
            // A control always intersects itself, so it is skipped; each other pair is met twice,
            // once from either side.
            for (QWidget* other : controls) {
                if (other == w)
                    continue;
                EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                    << other->metaObject()->className();
            }
        }
    }
}

} // namespace
