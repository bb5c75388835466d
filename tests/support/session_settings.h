// Tests change one of the session's preferences or load steps at a time.
#pragma once

#include "session/reading_session.h"

// The session's preferences as before but for field, now value.
template <class T, class V>
void SetPreference(TReadingSession& session, T TReadingSession::TPreferences::*field, V value)
{
    TReadingSession::TPreferences prefs = session.Preferences();
    prefs.*field = static_cast<T>(value);
    session.SetPreferences(prefs);
}

// The session's load steps as before but for field, now value.
template <class T, class V>
void SetLoadStep(TReadingSession& session, T TReadingSession::TLoadSteps::*field, V value)
{
    TReadingSession::TLoadSteps steps = session.LoadSteps();
    steps.*field = static_cast<T>(value);
    session.SetLoadSteps(steps);
}
