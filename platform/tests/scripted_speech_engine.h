#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace platform::testing_speech {

// A speech engine for Qt's text-to-speech, linked into the test program as
// the engine "halvo-scripted": it has German and US English voices, "speaks"
// an utterance in a few milliseconds and notes what it was told.
inline constexpr auto kEngineName = "halvo-scripted";

struct Heard
{
    QStringList texts;
    QLocale locale;
    double rate = 0.0;
    // The thread the engine ran on.
    bool onMainThread = false;
};

Heard heard();
void forget();

} // namespace platform::testing_speech
