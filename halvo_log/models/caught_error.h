#pragma once

#include "platform/net/failure_words.h"

#include <QString>

#include <exception>

namespace halvo_log {

// A caught error as reports and error views show it: the name of its type
// ("std::runtime_error", "kavra_admin::KavraApiException"), its text (its
// what(), for the log and the details for support) and its words (what the
// user reads: platform::wordsOf, the general words for an error without any,
// in each language of the screens).
struct CaughtError
{
    QString type;
    QString text;
    platform::Words words;
    // What failed may have happened all the same (platform::WordedFailure).
    bool outcomeUnknown = false;

    // The words in `language`, or the general words where none were caught.
    QString shownWords(platform::Language language = platform::Language::german) const;

    static CaughtError fromException(const std::exception &error);
    // Any exception, also one not derived from std::exception.
    static CaughtError fromExceptionPtr(const std::exception_ptr &error);
    // The exception being handled; call inside a catch block.
    static CaughtError current();
};

// The text of an exception (its what()), as reports show it; never what the
// user reads first (see CaughtError::words).
QString errorText(const std::exception &error);

// What a view shows for a failure: its own words (which the screen's design
// gives, "Notiz konnte nicht gesendet werden."), then the error's words in
// the language of the screen. The one way failures read in error views,
// dialogs and message bars.
QString failureMessage(const QString &what, const CaughtError &error,
                       platform::Language language = platform::Language::german);

} // namespace halvo_log
