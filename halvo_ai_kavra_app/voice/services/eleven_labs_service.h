#pragma once

#include "halvo_ai_kavra_app/voice/models/conversation_message.h"
#include "platform/interfaces/conversation_client.h"
#include "platform/net/failure_words.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace halvo_ai_kavra_app {

// The live spoken conversation with the voice agent of the voice screen's
// conversation mode: it wraps the conversation client and publishes its
// status, whether the agent speaks, the transcript and the words still being
// formed. The transcript stays until the next conversation starts. UI thread
// only.
class ElevenLabsService final : public QObject
{
    Q_OBJECT
public:
    explicit ElevenLabsService(platform::ConversationClientFactory makeClient, QObject *parent = nullptr);
    ~ElevenLabsService() override;

    // Makes the conversation client.
    void init();
    // Whether a conversation can be held on this system (makes the client).
    bool isAvailable();
    // Why the last start failed, in each language of the screens (empty
    // after a start that worked).
    const platform::Words &startError() const { return m_startError; }
    // Starts a conversation with the agent unless one is active. A start
    // that fails is reported and leaves the status disconnected; false then.
    QCoro::Task<bool> startSession(QString agentId);
    QCoro::Task<void> endSession();
    QCoro::Task<void> toggleMute();
    bool isMuted() const;
    // Sends a typed message into the running conversation.
    void sendTextMessage(const QString &text);
    // Lets go of the client.
    void dispose();

    platform::ConversationStatus status() const { return m_status; }
    bool isSpeaking() const { return m_speaking; }
    const ConversationMessages &messages() const { return m_messages; }
    const QString &tentativeUserTranscript() const { return m_tentativeUser; }
    const QString &tentativeAgentResponse() const { return m_tentativeAgent; }

signals:
    void statusChanged();
    void speakingChanged();
    void messagesChanged();
    void tentativeChanged();

private:
    void setStatus(platform::ConversationStatus status);
    void setSpeaking(bool on);
    void setTentative(const QString *user, const QString *agent);

    platform::ConversationClientFactory m_makeClient;
    std::unique_ptr<platform::ConversationClient> m_client;
    platform::ConversationStatus m_status = platform::ConversationStatus::disconnected;
    bool m_speaking = false;
    ConversationMessages m_messages;
    QString m_tentativeUser;
    QString m_tentativeAgent;
    platform::Words m_startError;
};

} // namespace halvo_ai_kavra_app
