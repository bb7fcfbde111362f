#pragma once

#include "platform/net/failure_words.h"

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>

namespace halvo_pluggable_ui {

// A failed send as the log keeps it and as its user reads it: what() is the
// detail for the log (the names of the code's inner parts and all),
// userText() the plain words the chat shows, and whether the message may
// have arrived all the same.
class ChatSendError : public platform::WordedError
{
public:
    ChatSendError(const std::string &detail, QString userText, bool outcomeUnknown = false)
        : platform::WordedError(detail, std::move(userText), outcomeUnknown)
    {
    }
    const QString &userText() const { return words(); }
};

// What the chat tells its user about a failed send: the words of a
// ChatSendError; for a failure with words (platform::WordedFailure) that it
// did not arrive and why, or, where the request went out without an answer
// that tells, that it may have arrived; the general words for any other
// failure. Never the text of the exception itself.
inline QString sendFailureText(const std::exception_ptr &failure)
{
    const QString notArrived = QStringLiteral("Die Nachricht ist nicht angekommen.");
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ChatSendError &error) {
        if (!error.userText().isEmpty())
            return error.userText();
    } catch (const platform::WordedFailure &error) {
        if (error.outcomeUnknown()) {
            return error.words()
                   + QStringLiteral(" Die Nachricht ist vielleicht trotzdem angekommen: bitte erst nachsehen, ob "
                                    "eine Antwort kommt, bevor du sie noch einmal sendest.");
        }
        return notArrived + u' ' + error.words();
    } catch (...) {
    }
    return notArrived;
}

} // namespace halvo_pluggable_ui
