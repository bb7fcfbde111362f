#pragma once

#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "platform/net/failure_words.h"

namespace halvo_pluggable_ui {

// The language a failure's words take on the page `widget` is on: the
// page's own (pageLanguage), German where none is set.
inline platform::Language screenLanguage(const QWidget *widget)
{
    return pageLanguage(widget) == PageLanguage::english ? platform::Language::english : platform::Language::german;
}

// One of a view's own texts (a button, a heading) in the language of the
// page `widget` is on.
inline QString inScreenLanguage(const QWidget *widget, const QString &german, const QString &english)
{
    return screenLanguage(widget) == platform::Language::english ? english : german;
}

// The button that runs a failed load again, beside the failure's words: in
// the language of the page `widget` is on.
inline QString retryText(const QWidget *widget)
{
    return inScreenLanguage(widget, u"Erneut versuchen"_qs, u"Try again"_qs);
}

} // namespace halvo_pluggable_ui
