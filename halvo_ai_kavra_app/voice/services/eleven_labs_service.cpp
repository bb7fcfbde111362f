/*
 * Wraps a conversation client and turns its signals into status, speaking flag, transcript and
 * tentative words, each with its own change signal. The client is made on first need, by init() or
 * through isAvailable() and startSession(), and dropped by dispose(). Calls go down to the client;
 * what comes of them returns through the connections made in init(). Exceptions from starting,
 * ending, muting and sending are caught and reported here, so callers do not see them.
 */
#include "halvo_ai_kavra_app/voice/services/eleven_labs_service.h"
#include "platform/net/failure_words.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"

#include <QDebug>
#include <QPointer>

namespace halvo_ai_kavra_app {

using platform::ConversationClient;
using platform::ConversationStatus;

namespace {

// Called from catch blocks, where there is a current exception to describe. Without a reporter the
// failure goes unrecorded.
void reportError(const QString &message)
{
    if (auto *reporter = halvo_log::ErrorReporter::instance())
        reporter->report(halvo_log::CaughtError::current(), std::nullopt, u"kavra_app.eleven_labs"_qs, message);
}

} // namespace

ElevenLabsService::ElevenLabsService(platform::ConversationClientFactory makeClient, QObject *parent)
    : QObject(parent)
    , m_makeClient(std::move(makeClient))
{
}

ElevenLabsService::~ElevenLabsService()
{
    dispose();
}

// Without a factory, or when the factory gives nothing, m_client stays null; the methods that make
// the client on demand then try again at their next call.
void ElevenLabsService::init()
{
    if (!m_makeClient)
        return;
    m_client = m_makeClient();
    if (!m_client)
        return;
    ConversationClient *client = m_client.get();
    connect(client, &ConversationClient::connected, this,
            [](const QString &id) { qDebug().noquote() << u"[ElevenLabs] Connected: "_qs + id; });
    connect(client, &ConversationClient::disconnected, this, [this](const QString &reason) {
        qDebug().noquote() << u"[ElevenLabs] Disconnected: "_qs + reason;
        // The client may announce the same change through statusChanged too; setStatus drops the
        // repeat.
        setStatus(ConversationStatus::disconnected);
    });
    connect(client, &ConversationClient::statusChanged, this, &ElevenLabsService::setStatus);
    connect(client, &ConversationClient::errorReported, this,
            [](const QString &message) { qDebug().noquote() << u"[ElevenLabs] Error: "_qs + message; });
    connect(client, &ConversationClient::messageReceived, this,
            [this](const QString &text, ConversationClient::Source source) {
                m_messages.append(ConversationMessage{
                    source == ConversationClient::Source::user ? MessageRole::user : MessageRole::assistant, text});
                emit messagesChanged();
                // A finished message takes the place of the words still being formed, so both
                // sides are cleared. setTentative takes pointers, hence the named empty string.
                const QString none;
                setTentative(&none, &none);
            });
    connect(client, &ConversationClient::modeChanged, this, &ElevenLabsService::setSpeaking);
    connect(client, &ConversationClient::tentativeUserTranscript, this,
            [this](const QString &text) { setTentative(&text, nullptr); });
    // Only the user's side is cleared here; a reply already forming stays visible.
    connect(client, &ConversationClient::finalUserTranscript, this, [this] {
        const QString none;
        setTentative(&none, nullptr);
    });
    connect(client, &ConversationClient::tentativeAgentResponse, this,
            [this](const QString &text) { setTentative(nullptr, &text); });
}

QCoro::Task<bool> ElevenLabsService::startSession(QString agentId)
{
    if (!m_client)
        init();
    // Comes before the clearing below, so a refused start leaves the transcript and the last start
    // error untouched.
    if (!m_client || m_client->status() != ConversationStatus::disconnected)
        co_return false;
    m_messages.clear();
    m_startError = {};
    emit messagesChanged();
    // The service can be destroyed while the start is awaited. The failure is therefore held in a
    // local and stored only if the service still exists; the success path touches no member.
    QPointer self(this);
    platform::Words failure;
    try {
        co_await m_client->startSession(std::move(agentId));
        co_return true;
    } catch (...) {
        failure = platform::wordsOf(std::current_exception());
        reportError(u"The voice conversation could not be started"_qs);
    }
    if (self) {
        m_startError = std::move(failure);
        setStatus(ConversationStatus::disconnected);
    }
    co_return false;
}

bool ElevenLabsService::isAvailable()
{
    if (!m_client)
        init();
    return m_client && m_client->isAvailable();
}

QCoro::Task<void> ElevenLabsService::endSession()
{
    if (!m_client)
        co_return;
    try {
        // The status is not set here; it follows from the client's signals.
        co_await m_client->endSession();
    } catch (...) {
        reportError(u"The voice conversation could not be ended"_qs);
    }
}

QCoro::Task<void> ElevenLabsService::toggleMute()
{
    if (!m_client)
        co_return;
    try {
        co_await m_client->toggleMute();
    } catch (...) {
        reportError(u"The microphone could not be switched"_qs);
    }
}

bool ElevenLabsService::isMuted() const
{
    return m_client && m_client->isMuted();
}

void ElevenLabsService::sendTextMessage(const QString &text)
{
    if (!m_client)
        return;
    try {
        m_client->sendUserMessage(text);
    } catch (...) {
        reportError(u"The message could not be sent into the conversation"_qs);
    }
}

void ElevenLabsService::dispose()
{
    if (!m_client)
        return;
    // Disconnected first, so nothing the client emits while being disposed reaches this object,
    // which may be in its destructor.
    disconnect(m_client.get(), nullptr, this, nullptr);
    m_client->dispose();
    m_client.reset();
}

void ElevenLabsService::setStatus(ConversationStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void ElevenLabsService::setSpeaking(bool on)
{
    if (m_speaking == on)
        return;
    m_speaking = on;
    emit speakingChanged();
}

// A null pointer leaves that side as it is, while a pointer to an empty text clears it. With user
// "hel" and agent "Sure", setTentative(&text, nullptr) with text "hello" changes only the user's
// side. One signal covers both sides, and none is sent when nothing changed.
void ElevenLabsService::setTentative(const QString *user, const QString *agent)
{
    bool changed = false;
    if (user && *user != m_tentativeUser) {
        m_tentativeUser = *user;
        changed = true;
    }
    if (agent && *agent != m_tentativeAgent) {
        m_tentativeAgent = *agent;
        changed = true;
    }
    if (changed)
        emit tentativeChanged();
}

} // namespace halvo_ai_kavra_app
