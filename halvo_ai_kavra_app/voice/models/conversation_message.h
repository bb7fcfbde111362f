#pragma once

#include <QList>
#include <QString>

namespace halvo_ai_kavra_app {

// Who spoke a transcript line of the voice assistants.
enum class MessageRole { user, assistant };

// One finished transcript line of the voice assistants.
struct ConversationMessage
{
    MessageRole role = MessageRole::user;
    QString text;

    friend bool operator==(const ConversationMessage &, const ConversationMessage &) = default;
};

using ConversationMessages = QList<ConversationMessage>;

} // namespace halvo_ai_kavra_app
