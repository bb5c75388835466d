// The window's settings: read once at start-up, written once at close.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QToolBar>
#include <algorithm>

#include "storage/settings_file.h"
#include "shell/mainwindow.h"

namespace {

QString FromU16(const std::u16string& s)
{
    return QString::fromStdU16String(s);
}

// Sizes outside this range make no usable font; a hand-edited file may hold them.
constexpr int kMinFontSize = 1;
constexpr int kMaxFontSize = 500;

} // namespace

void TForm1::LoadIniFile()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    const TSettings s =
        LoadSettings(QFile::encodeName(IniFilePath()).toStdString(), exeDir.toStdU16String());

    Engine.is_justify = s.is_justify;
    is_alph90rot = s.is_alph90rot;
    is_savefilepos = s.is_savefilepos;
    is_defaultvert = s.is_defaultvert;
    Engine.is_prohibit = s.is_prohibit;
    Engine.is_prohibit_alp = s.is_prohibit_alp;
    CurrentFolder = FromU16(s.CurrentFolder);

    // The stored size is the window's outer size; before the window is shown
    // its frame is unknown, so the size is given to the window itself.
    move(s.Left, s.Top);
    resize(std::max(s.Width, 100), std::max(s.Height, 100));
    if (s.State == TWindowState::wsMinimized)
        setWindowState(Qt::WindowMinimized);
    else if (s.State == TWindowState::wsMaximized)
        setWindowState(Qt::WindowMaximized);

    Fonts.ChrColor = static_cast<std::uint32_t>(s.ChrColor);
    Renderer.BackColor = static_cast<std::uint32_t>(s.BackColor);

    CoolBar1->setVisible(s.CoolBarVisible);
    ShowToolbar->setChecked(s.CoolBarVisible);

    TFontDesc font;
    font.Name = FromU16(s.FontName);
    font.Size = std::clamp(s.Size, kMinFontSize, kMaxFontSize);
    ruby_mainfntratio = s.ruby_mainfntratio;
    Fonts.FontChange(font, ruby_mainfntratio);

    for (const std::u16string& file : s.FileHist)
        FileHist.append(FromU16(file));
}

bool TForm1::SaveIniFile()
{
    TSettings now;
    now.is_justify = Engine.is_justify;
    now.is_alph90rot = is_alph90rot;
    now.is_savefilepos = is_savefilepos;
    now.is_defaultvert = is_defaultvert;
    now.is_prohibit = Engine.is_prohibit;
    now.is_prohibit_alp = Engine.is_prohibit_alp;
    now.CurrentFolder = CurrentFolder.toStdU16String();
    now.Proh_LineTop = GetProhibitString(true, CharClasses.WDRPTBL2);
    now.Proh_LineEnd = GetProhibitString(false, CharClasses.WDRPTBL2);
    now.CoolBarVisible = !CoolBar1->isHidden();
    if (isMinimized())
        now.State = TWindowState::wsMinimized;
    else if (isMaximized())
        now.State = TWindowState::wsMaximized;
    const QRect frame = frameGeometry();
    now.Top = frame.top();
    now.Left = frame.left();
    now.Width = frame.width();
    now.Height = frame.height();
    now.ChrColor = static_cast<std::int32_t>(Fonts.ChrColor);
    now.BackColor = static_cast<std::int32_t>(Renderer.BackColor);
    now.FontName = Fonts.MainFont.Name.toStdU16String();
    now.Size = Fonts.MainFont.Size;
    now.ruby_mainfntratio = ruby_mainfntratio;
    for (const QString& file : FileHist)
        now.FileHist.push_back(file.toStdU16String());

    std::string error;
    if (SaveSettings(QFile::encodeName(IniFilePath()).toStdString(), now, &error))
        return true;
    ShowMessageBox(QMessageBox::Warning,
                   QStringLiteral("設定を保存できませんでした。\n%1\n%2")
                       .arg(QDir::toNativeSeparators(IniFilePath()), QString::fromStdString(error)));
    return false;
}
