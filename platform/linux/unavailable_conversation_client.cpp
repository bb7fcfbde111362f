#include "platform/linux/unavailable_conversation_client.h"

namespace platform {

QCoro::Task<void> UnavailableConversationClient::startSession(QString)
{
    emit statusChanged(ConversationStatus::disconnected);
    emit errorReported(u"Failed to start session"_qs);
    throw ConversationError("Failed to start session");
    co_return;
}

QCoro::Task<void> UnavailableConversationClient::endSession()
{
    co_return;
}

QCoro::Task<void> UnavailableConversationClient::toggleMute()
{
    co_return;
}

void UnavailableConversationClient::sendUserMessage(QString)
{
    throw ConversationError("not connected");
}

} // namespace platform
