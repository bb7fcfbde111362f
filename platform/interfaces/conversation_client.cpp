#include "platform/interfaces/conversation_client.h"

namespace platform {

QString conversationStatusName(ConversationStatus status)
{
    switch (status) {
    case ConversationStatus::disconnected:
        return u"disconnected"_qs;
    case ConversationStatus::connecting:
        return u"connecting"_qs;
    case ConversationStatus::connected:
        return u"connected"_qs;
    case ConversationStatus::disconnecting:
        return u"disconnecting"_qs;
    }
    return u"disconnected"_qs;
}

} // namespace platform
