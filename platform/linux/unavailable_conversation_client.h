#pragma once

#include "platform/interfaces/conversation_client.h"

namespace platform {

// This system has no client of the voice agent's vendor: every start fails
// the way a failed connection does, and nothing else ever happens.
class UnavailableConversationClient final : public ConversationClient
{
    Q_OBJECT
public:
    using ConversationClient::ConversationClient;

    ConversationStatus status() const override { return ConversationStatus::disconnected; }
    bool isAvailable() const override { return false; }
    QCoro::Task<void> startSession(QString agentId) override;
    QCoro::Task<void> endSession() override;
    QCoro::Task<void> toggleMute() override;
    bool isMuted() const override { return false; }
    void sendUserMessage(QString text) override;
    void dispose() override {}
};

} // namespace platform
