#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace platform {

// Where a spoken conversation with the voice agent stands.
enum class ConversationStatus { disconnected, connecting, connected, disconnecting };
// "disconnected", "connecting", ...
QString conversationStatusName(ConversationStatus status);

// A conversation that could not be started.
class ConversationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The client of a live spoken conversation with a voice agent: it carries
// the audio both ways and reports what happens through its signals, all on
// the UI thread. A new client has no connection and is disconnected.
class ConversationClient : public QObject
{
    Q_OBJECT
public:
    enum class Source { user, agent };
    Q_ENUM(Source)

    using QObject::QObject;
    ~ConversationClient() override = default;

    virtual ConversationStatus status() const = 0;
    // Whether this system can hold a conversation at all.
    virtual bool isAvailable() const { return true; }
    // Joins a conversation with the agent; reports connecting, then
    // connected. On failure it reports disconnected and the error "Failed to
    // start session", then throws ConversationError. Refused (throws) while
    // a conversation is active.
    virtual QCoro::Task<void> startSession(QString agentId) = 0;
    // Reports disconnecting, leaves, reports the disconnection ("user") and
    // disconnected; nothing unless connecting or connected.
    virtual QCoro::Task<void> endSession() = 0;
    virtual QCoro::Task<void> toggleMute() = 0;
    virtual bool isMuted() const = 0;
    // Delivers a typed user message; throws unless connected.
    virtual void sendUserMessage(QString text) = 0;
    // Lets go of the connection and its resources.
    virtual void dispose() = 0;

signals:
    void connected(QString conversationId);
    void disconnected(QString reason);
    void statusChanged(platform::ConversationStatus status);
    void errorReported(QString message);
    void messageReceived(QString text, platform::ConversationClient::Source source);
    // True while the agent speaks, false while it listens.
    void modeChanged(bool speaking);
    void tentativeUserTranscript(QString text);
    void finalUserTranscript();
    void tentativeAgentResponse(QString text);
};

using ConversationClientFactory = std::function<std::unique_ptr<ConversationClient>()>;

} // namespace platform
