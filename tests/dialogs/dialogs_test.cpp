// The settings dialogs and the about box, driven as a user would while they
// are up: what OK, Cancel and each change do to the window and its layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <memory>

#include "platform/cp932.h"
#include "dialogs/about_form.h"
#include "dialogs/color_config.h"
#include "dialogs/config_form.h"
#include "dialogs/font_config.h"
#include "dialogs/prohibit_config.h"
#include "shell/mainwindow.h"

#include "../support/qt_application.h"

namespace {

class QuietForm : public TForm1 {
public:
    using TForm1::TForm1;

protected:
    void ShowMessageBox(QMessageBox::Icon, const QString&) override {}
};

// Runs fn on the modal dialog of type T as soon as it is the active one; the
// event loop of its exec() delivers the call. Gives up (and fails) if the
// dialog never comes up within a bounded number of event-loop turns.
template <class T> void WhenModal(std::function<void(T&)> fn, int turnsLeft = 1000)
{
    QTimer::singleShot(0, [fn, turnsLeft] {
        if (auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget()))
            fn(*dlg);
        else if (turnsLeft > 0)
            WhenModal<T>(fn, turnsLeft - 1);
        else
            ADD_FAILURE() << "dialog " << T::staticMetaObject.className() << " never came up";
    });
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        // As the program starts: the stored face exists only as a substitute.
        static const bool substituted = (InstallFontSubstitutions(), true);
        (void)substituted;
        std::u16string text;
        for (int i = 0; i < 200; ++i)
            text += u"　吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\r\n";
        const std::string bytes = EncodeCp932(text);
        path_ = docs_.filePath("neko.txt");
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        f.close();

        form_ = std::make_unique<QuietForm>(config_.path());
        form_->resize(640, 480);
        form_->show();
        ASSERT_TRUE(form_->OpenSelectedFile(path_));
        form_->ScrollDown(30);
        start_ = form_->Position.dispstartchar;
        ASSERT_GT(start_, 0);
        ASSERT_NE(Line0Width(), -1);
    }

    // The first logical line is off the page: a relayout marks it stale and
    // lays out only what is visible, so its width tells whether one happened.
    int Line0Width() const { return (*form_->OrvelList)[0].DrawWidth; }
    bool RelaidOut() const { return Line0Width() == -1; }

    void ExpectUntouched()
    {
        EXPECT_FALSE(RelaidOut());
        EXPECT_EQ(form_->Position.dispstartchar, start_);
    }
    void ExpectRelaidAtSamePlace()
    {
        EXPECT_TRUE(RelaidOut());
        EXPECT_EQ(form_->Position.dispstartchar, start_);
    }

    QTemporaryDir config_;
    QTemporaryDir docs_;
    QString path_;
    std::unique_ptr<QuietForm> form_;
    std::int32_t start_ = 0;
};

// --- line breaking ---

TEST_F(Dialogs, KinsokuOkWithoutChangesSetsNothing)
{
    const TWdrp_tbl before = form_->CharClasses.WDRPTBL2;
    WhenModal<TProhibitConfig>([](TProhibitConfig& d) {
        EXPECT_EQ(d.Edit1->text().toStdU16String(), GetProhibitString(true, WDRPTBL_DEFAULT));
        EXPECT_EQ(d.Edit2->text().toStdU16String(), GetProhibitString(false, WDRPTBL_DEFAULT));
        EXPECT_TRUE(d.CheckBox1->isChecked());
        EXPECT_TRUE(d.CheckBox2->isChecked());
        d.Button1->click();
    });
    form_->ProhConfClick();
    EXPECT_EQ(form_->CharClasses.WDRPTBL2, before);
    ExpectUntouched();
}

TEST_F(Dialogs, KinsokuCancelAfterEditsChangesNothing)
{
    WhenModal<TProhibitConfig>([](TProhibitConfig& d) {
        d.CheckBox1->setChecked(false);
        d.CheckBox2->setChecked(false);
        d.Edit1->setText(QStringLiteral("、"));
        d.Edit2->clear();
        d.Button2->click();
    });
    form_->ProhConfClick();
    EXPECT_TRUE(form_->Engine.is_prohibit);
    EXPECT_TRUE(form_->Engine.is_prohibit_alp);
    EXPECT_EQ(form_->CharClasses.WDRPTBL2, WDRPTBL_DEFAULT);
    ExpectUntouched();
}

TEST_F(Dialogs, KinsokuEachChangeAppliesAndRelaysOut)
{
    const struct {
        const char* what;
        std::function<void(TProhibitConfig&)> edit;
        std::function<bool(const TForm1&)> applied;
    } cases[] = {
        {"options", [](TProhibitConfig& d) { d.CheckBox1->setChecked(false); },
         [](const TForm1& f) { return !f.Engine.is_prohibit && f.Engine.is_prohibit_alp; }},
        {"latin", [](TProhibitConfig& d) { d.CheckBox2->setChecked(false); },
         [](const TForm1& f) { return f.Engine.is_prohibit && !f.Engine.is_prohibit_alp; }},
        {"head set", [](TProhibitConfig& d) { d.Edit1->setText(QStringLiteral("。")); },
         [](const TForm1& f) { return GetProhibitString(true, f.CharClasses.WDRPTBL2) == u"。"; }},
        // Same characters in another order: a change, though the table ends up the same.
        {"reordered end set",
         [](TProhibitConfig& d) {
             QString s = d.Edit2->text();
             std::reverse(s.begin(), s.end());
             d.Edit2->setText(s);
         },
         [](const TForm1& f) { return f.CharClasses.WDRPTBL2 == WDRPTBL_DEFAULT; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form_->Engine.is_prohibit = form_->Engine.is_prohibit_alp = true;
        form_->CharClasses.WDRPTBL2 = WDRPTBL_DEFAULT;
        form_->Panel1Resize();
        (*form_->OrvelList)[0].DrawWidth = 1; // any width but "stale"
        WhenModal<TProhibitConfig>([&c](TProhibitConfig& d) {
            c.edit(d);
            d.Button1->click();
        });
        form_->ProhConfClick();
        EXPECT_TRUE(c.applied(*form_));
        ExpectRelaidAtSamePlace();
    }
}

TEST_F(Dialogs, KinsokuStringsRoundTripThroughTheTable)
{
    WhenModal<TProhibitConfig>([](TProhibitConfig& d) {
        d.Edit1->setText(QStringLiteral("、、。ab"));
        d.Edit2->clear();
        d.Button1->click();
    });
    form_->ProhConfClick();
    for (std::uint8_t cls : form_->CharClasses.WDRPTBL2)
        EXPECT_EQ(cls & CLS_LINEEND, 0);

    // The next opening shows what was kept, in code order.
    WhenModal<TProhibitConfig>([](TProhibitConfig& d) {
        EXPECT_EQ(d.Edit1->text(), QStringLiteral("、。"));
        EXPECT_TRUE(d.Edit2->text().isEmpty());
        d.Button2->click();
    });
    form_->ProhConfClick();
}

// --- fonts and colours ---

TEST_F(Dialogs, FontOkWithoutChangesDoesNothing)
{
    const TFontDesc before = form_->Fonts.MainFont;
    WhenModal<TFontConfigFrm>([](TFontConfigFrm& d) { d.Button1->click(); });
    form_->FontConfigClick();
    EXPECT_EQ(form_->Fonts.MainFont, before);
    EXPECT_EQ(form_->ruby_mainfntratio, 50);
    ExpectUntouched();
}

TEST_F(Dialogs, FontCancelAfterEditsDoesNothing)
{
    const TFontDesc before = form_->Fonts.MainFont;
    WhenModal<TFontConfigFrm>([](TFontConfigFrm& d) {
        d.UpDown1->UpButton->click();
        TFontDesc bold = d.SelectFont;
        bold.Bold = true;
        d.SetFontparam(bold, d.RubyPoint);
        d.Button2->click();
    });
    form_->FontConfigClick();
    EXPECT_EQ(form_->Fonts.MainFont, before);
    EXPECT_EQ(form_->ruby_mainfntratio, 50);
    ExpectUntouched();
}

TEST_F(Dialogs, FontChooserConfirmedUnchangedIsNoChange)
{
    const TFontDesc before = form_->Fonts.MainFont;
    WhenModal<TFontConfigFrm>([](TFontConfigFrm& d) {
        WhenModal<QFontDialog>([](QFontDialog& chooser) { chooser.accept(); });
        d.Button3->click();
        d.Button1->click();
    });
    form_->FontConfigClick();
    EXPECT_EQ(form_->Fonts.MainFont, before);
    ExpectUntouched();
}

TEST_F(Dialogs, FontSampleShowsTheFaceAtSixteenPoints)
{
    TFontConfigFrm d;
    TFontDesc f = form_->Fonts.MainFont;
    f.Size = 30;
    d.SetFontparam(f, 55);
    EXPECT_EQ(d.Label3->text(), f.Name + QStringLiteral(" 30 ポイント"));
    EXPECT_EQ(d.Label3->font().pointSize(), 16);
    EXPECT_EQ(d.Label3->font().family(), f.Name);
    EXPECT_EQ(d.Label4->text(), QStringLiteral("55"));
    EXPECT_EQ(d.UpDown1->Position(), 55);
}

TEST_F(Dialogs, RubySpinnerStopsAtItsEnds)
{
    TFontConfigFrm d;
    d.SetFontparam(form_->Fonts.MainFont, 100);
    d.UpDown1->UpButton->click();
    EXPECT_EQ(d.RubyPoint, 100);
    d.UpDown1->DownButton->click();
    EXPECT_EQ(d.RubyPoint, 99);
    EXPECT_EQ(d.Label4->text(), QStringLiteral("99"));
    d.SetFontparam(form_->Fonts.MainFont, 0);
    d.UpDown1->DownButton->click();
    EXPECT_EQ(d.RubyPoint, 0);
}

TEST_F(Dialogs, FontChangesApplyAndRelayOutAtTheSamePlace)
{
    const TFontDesc base = form_->Fonts.MainFont;
    const struct {
        const char* what;
        std::function<void(TFontConfigFrm&)> edit;
        int ratio;
        bool bold;
        bool underline;
    } cases[] = {
        {"ratio 50 -> 60",
         [](TFontConfigFrm& d) {
             for (int i = 0; i < 10; ++i)
                 d.UpDown1->UpButton->click();
         },
         60, false, false},
        // The same face and size with another style, picked in the font chooser.
        {"underline",
         [](TFontConfigFrm& d) {
             WhenModal<QFontDialog>([](QFontDialog& chooser) {
                 QFont f = chooser.currentFont();
                 f.setUnderline(true);
                 chooser.setCurrentFont(f);
                 chooser.accept();
             });
             d.Button3->click();
         },
         50, false, true},
        // What the chooser hands back for a bold pick.
        {"bold",
         [](TFontConfigFrm& d) {
             TFontDesc bold = d.SelectFont;
             bold.Bold = true;
             d.SetFontparam(bold, d.RubyPoint);
         },
         50, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFontDesc reset = base;
        form_->ruby_mainfntratio = 50;
        form_->Fonts.FontChange(reset, 50);
        form_->Panel1Resize();
        (*form_->OrvelList)[0].DrawWidth = 1;
        WhenModal<TFontConfigFrm>([&c](TFontConfigFrm& d) {
            c.edit(d);
            d.Button1->click();
        });
        form_->FontConfigClick();
        EXPECT_EQ(form_->ruby_mainfntratio, c.ratio);
        EXPECT_EQ(form_->Fonts.MainFont.Name, base.Name);
        EXPECT_EQ(form_->Fonts.MainFont.Size, base.Size);
        EXPECT_EQ(form_->Fonts.MainFont.Bold, c.bold);
        EXPECT_EQ(form_->Fonts.MainFont.Underline, c.underline);
        EXPECT_EQ(form_->Fonts.RubyFont.Size, std::max(8, base.Size * c.ratio / 100));
        ExpectRelaidAtSamePlace();
    }
}

TEST_F(Dialogs, ColorCancelChangesNothing)
{
    WhenModal<TColorConfig>([](TColorConfig& d) {
        d.ColorBox1->SetSelected(0x0000FF);
        d.ColorBox2->SetSelected(0x000000);
        d.Button2->click();
    });
    form_->N10Click();
    EXPECT_EQ(form_->Fonts.ChrColor, 0u);
    EXPECT_EQ(form_->Renderer.BackColor, 0x00FFFFFFu);
    ExpectUntouched();
}

TEST_F(Dialogs, ColorOkAlwaysRebuildsAndRedrawsOnTheNewBackground)
{
    // Unchanged colours: fonts rebuilt and page redrawn all the same.
    bool fontsRebuilt = false;
    const auto previous = form_->Fonts.OnLocalBitmapFontChange;
    form_->Fonts.OnLocalBitmapFontChange = [&] {
        fontsRebuilt = true;
        if (previous)
            previous();
    };
    WhenModal<TColorConfig>([](TColorConfig& d) {
        EXPECT_EQ(d.ColorBox1->Selected(), 0u);
        EXPECT_EQ(d.ColorBox2->Selected(), 0x00FFFFFFu);
        d.Button1->click();
    });
    form_->N10Click();
    EXPECT_TRUE(fontsRebuilt);
    EXPECT_EQ(form_->Position.dispstartchar, start_);

    // A custom background from the colour chooser, a listed text colour.
    WhenModal<TColorConfig>([](TColorConfig& d) {
        d.ColorBox1->setCurrentIndex(d.ColorBox1->findText(QStringLiteral("Navy")));
        WhenModal<QColorDialog>([](QColorDialog& chooser) {
            chooser.setCurrentColor(QColor(0x12, 0x34, 0x56));
            chooser.accept();
        });
        d.ColorBox2->ChooseCustom();
        d.Button1->click();
    });
    form_->N10Click();
    EXPECT_EQ(form_->Fonts.ChrColor, 0x800000u);
    EXPECT_EQ(form_->Fonts.MainFont.Color, 0x800000u);
    EXPECT_EQ(form_->Renderer.BackColor, 0x563412u);
    EXPECT_EQ(form_->Renderer.LocalBitmap.pixelColor(0, 0), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(form_->Position.dispstartchar, start_);
}

TEST_F(Dialogs, ColourNotInTheListIsShownAsTheCustomEntry)
{
    TColorConfig d;
    d.SetColor(0x00123456, 0xFF00000F);
    EXPECT_EQ(d.ColorBox1->currentIndex(), TColorBox::CUSTOM_INDEX);
    EXPECT_EQ(d.ColorBox1->Selected(), 0x00123456u);
    EXPECT_EQ(d.ColorBox2->currentText(), QStringLiteral("Button Face"));
    EXPECT_EQ(d.ColorBox2->Selected(), 0xFF00000Fu);

    // Black, the default text colour, is a listed colour, not the custom one.
    d.SetColor(0x00000000, 0x00FFFFFF);
    EXPECT_EQ(d.ColorBox1->currentText(), QStringLiteral("Black"));
    EXPECT_EQ(d.ColorBox2->currentText(), QStringLiteral("White"));
}

// --- general settings, tool bar, about ---

TEST_F(Dialogs, GeneralSettingsCancelChangesNothing)
{
    form_->CurrentFolder = QStringLiteral("/docs");
    WhenModal<TConfigForm>([](TConfigForm& d) {
        EXPECT_EQ(d.Edit1->text(), QStringLiteral("/docs"));
        d.ChkJustficate->setChecked(false);
        d.DefaultVertWrite->setChecked(false);
        d.SaveFilePos->setChecked(false);
        d.Edit1->setText(QStringLiteral("/elsewhere"));
        d.reject(); // as the close box does
    });
    form_->N11Click();
    EXPECT_TRUE(form_->Engine.is_justify);
    EXPECT_TRUE(form_->is_defaultvert);
    EXPECT_TRUE(form_->is_savefilepos);
    EXPECT_EQ(form_->CurrentFolder, QStringLiteral("/docs"));
    ExpectUntouched();
}

TEST_F(Dialogs, GeneralSettingsOtherFieldsApplyWithoutRelayout)
{
    WhenModal<TConfigForm>([](TConfigForm& d) {
        d.DefaultVertWrite->setChecked(false);
        d.SaveFilePos->setChecked(false);
        d.Edit1->setText(QStringLiteral("/no/such/folder"));
        d.Button1->click();
    });
    form_->N11Click();
    EXPECT_FALSE(form_->is_defaultvert);
    EXPECT_FALSE(form_->is_savefilepos);
    EXPECT_EQ(form_->CurrentFolder, QStringLiteral("/no/such/folder"));
    ExpectUntouched();
}

TEST_F(Dialogs, SwitchingJustificationRelaysOutAtTheSamePlace)
{
    WhenModal<TConfigForm>([](TConfigForm& d) {
        d.ChkJustficate->setChecked(false);
        d.Button1->click();
    });
    form_->N11Click();
    EXPECT_FALSE(form_->Engine.is_justify);
    ExpectRelaidAtSamePlace();
}

TEST_F(Dialogs, FolderBrowserFillsTheFolderField)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TConfigForm d;
    d.Edit1->setText(docs_.path());
    WhenModal<QFileDialog>([&](QFileDialog& browser) {
        EXPECT_EQ(browser.windowTitle(), QStringLiteral("Orvel文書のあるフォルダの選択"));
        EXPECT_EQ(browser.fileMode(), QFileDialog::Directory);
        // It opens with the field's folder selected.
        ASSERT_FALSE(browser.selectedFiles().isEmpty());
        EXPECT_EQ(QDir(browser.selectedFiles().first()).canonicalPath(),
                  QDir(docs_.path()).canonicalPath());
        browser.selectFile(folder.path());
        static_cast<QDialog&>(browser).accept();
    });
    d.Button3Click();
    EXPECT_EQ(QDir(d.Edit1->text()).canonicalPath(), QDir(folder.path()).canonicalPath());

    WhenModal<QFileDialog>([](QFileDialog& browser) { browser.reject(); });
    d.Button3Click();
    EXPECT_EQ(QDir(d.Edit1->text()).canonicalPath(), QDir(folder.path()).canonicalPath());
}

TEST_F(Dialogs, ToolbarToggleTwiceRestoresBarAndCheckMark)
{
    ASSERT_TRUE(form_->CoolBar1->isVisible());
    ASSERT_TRUE(form_->ShowToolbar->isChecked());
    const int pageHeight = form_->PaintBox1->height();
    form_->ShowToolbar->trigger();
    EXPECT_FALSE(form_->CoolBar1->isVisible());
    EXPECT_FALSE(form_->ShowToolbar->isChecked());
    QApplication::processEvents();
    EXPECT_GT(form_->PaintBox1->height(), pageHeight);
    form_->ShowToolbar->trigger();
    EXPECT_TRUE(form_->CoolBar1->isVisible());
    EXPECT_TRUE(form_->ShowToolbar->isChecked());
}

TEST_F(Dialogs, AboutBoxClosesWithItsButton)
{
    bool shown = false;
    WhenModal<TAboutForm>([&shown](TAboutForm& d) {
        shown = true;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("About"));
        EXPECT_EQ(d.Label1->text(), QStringLiteral("Orvel File Viewer for Windows7 version 0.1"));
        EXPECT_EQ(d.Label2->text(), QStringLiteral("Multi-touch system Ready"));
        d.Button1->click();
    });
    form_->N3Click();
    EXPECT_TRUE(shown);
}

// Every caption fits its control and every control its dialog; no two overlap.
TEST_F(Dialogs, NoCaptionIsClipped)
{
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<TProhibitConfig>(form_.get()));
    dialogs.push_back(std::make_unique<TFontConfigFrm>(form_.get()));
    dialogs.push_back(std::make_unique<TColorConfig>(form_.get()));
    dialogs.push_back(std::make_unique<TConfigForm>(form_.get()));
    dialogs.push_back(std::make_unique<TAboutForm>(form_.get()));
    static_cast<TFontConfigFrm&>(*dialogs[1]).SetFontparam(form_->Fonts.MainFont, 50);
    for (const auto& dlg : dialogs) {
        SCOPED_TRACE(dlg->metaObject()->className());
        std::vector<QWidget*> controls;
        for (QObject* child : dlg->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            // The spinner's arrows and the rule have no caption to fit.
            const bool rule = qobject_cast<QFrame*>(w) && !qobject_cast<QLabel*>(w);
            if (!w || w->isWindow() || qobject_cast<TUpDown*>(w) || rule)
                continue;
            controls.push_back(w);
        }
        for (QWidget* w : controls) {
            SCOPED_TRACE(w->metaObject()->className() + (' ' + w->objectName().toStdString()));
            EXPECT_GE(w->width(), w->sizeHint().width());
            EXPECT_GE(w->height(), w->sizeHint().height());
            EXPECT_TRUE(dlg->rect().contains(w->geometry()));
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
