// The settings dialogs and the about box, run over a parent window: each
// shows the values in force and hands the changed ones to the session, which
// lays the document out again at the same reading place.
#pragma once

#include <QString>
#include <functional>

#include "session/reading_session.h"

class QWidget;

// 一般: directions, options, notation mode, margin, the document folder. A
// document that cannot be read again in the new notation mode is reported
// through failed.
void ShowGeneralSettings(QWidget* parent, TReadingSession& session, QString& documentFolder,
                         const std::function<void(const QString&)>& failed);
void ShowFontSettings(QWidget* parent, TReadingSession& session);
void ShowLineBreakingSettings(QWidget* parent, TReadingSession& session);
void ShowColourSettings(QWidget* parent, TReadingSession& session);
void ShowAbout(QWidget* parent);
