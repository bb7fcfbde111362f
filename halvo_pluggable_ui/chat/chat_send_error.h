#pragma once

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>

namespace halvo_pluggable_ui {

// A failed send as the log keeps it and as its user reads it: what() is the
// detail for the log (the names of the code's inner parts and all),
// userText() the plain words the chat shows.
class ChatSendError : public std::runtime_error
{
public:
    ChatSendError(const std::string &detail, QString userText)
        : std::runtime_error(detail)
        , m_userText(std::move(userText))
    {
    }
    const QString &userText() const { return m_userText; }

private:
    QString m_userText;
};

// What the chat tells its user about a failed send: the words of a
// ChatSendError, the general words for any other failure; never the text of
// the exception itself.
inline QString sendFailureText(const std::exception_ptr &failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ChatSendError &error) {
        if (!error.userText().isEmpty())
            return error.userText();
    } catch (...) {
    }
    return QStringLiteral("Die Nachricht ist nicht angekommen.");
}

} // namespace halvo_pluggable_ui
