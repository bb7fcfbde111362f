/*
 * Stands in for the microphone and for the remote conversation service, so tests run without
 * either. The fakes record what the code under test asks of them in plain public fields, and the
 * test plays the other side by calling say(), emitting signals or setting a failure flag
 * beforehand. The conversation fake keeps a small state machine: a session starts only from
 * disconnected, and a message is accepted only while connected.
 */
#pragma once

#include "platform/interfaces/conversation_client.h"
#include "platform/interfaces/speech_recognizer.h"

#include <QStringList>

namespace halvo_ai_kavra_app::test {

// A recogniser the test speaks into with say().
class FakeSpeechRecognizer final : public platform::SpeechRecognizer
{
public:
    QCoro::Task<bool> initialize() override { co_return available; }
    QCoro::Task<void> listen(platform::RecognitionOptions options) override
    {
        // Thrown before any field changes, so a failed start leaves listening and listens as they
        // were.
        if (failListen)
            throw std::runtime_error("no microphone");
        lastOptions = options;
        listening = true;
        ++listens;
        co_return;
    }
    QCoro::Task<void> stop() override
    {
        listening = false;
        ++stops;
        co_return;
    }
    void cancel() override { listening = false; }
    // Only emits the signal: it neither checks nor clears listening, so the code under test must
    // end the recognition itself.
    void say(const QString &words, bool final = true) { emit recognized(words, final); }

    bool available = true;
    bool failListen = false;
    bool listening = false;
    int listens = 0;
    int stops = 0;
    platform::RecognitionOptions lastOptions;
};

// A conversation client whose events the test raises.
class FakeConversationClient final : public platform::ConversationClient
{
public:
    using Status = platform::ConversationStatus;

    Status status() const override { return m_status; }
    QCoro::Task<void> startSession(QString agentId) override
    {
        if (m_status != Status::disconnected)
            throw platform::ConversationError("a conversation is active");
        startedWith.append(agentId);
        setStatus(Status::connecting);
        // A failed start still passes through connecting, then reports the error both as a signal
        // and as an exception. With connectAtOnce off, the session stays in connecting until the
        // test moves it on.
        if (failStart) {
            setStatus(Status::disconnected);
            emit errorReported(u"Failed to start session"_qs);
            throw platform::ConversationError("Failed to start session");
        }
        if (connectAtOnce) {
            setStatus(Status::connected);
            emit connected(u"conv-1"_qs);
        }
        co_return;
    }
    QCoro::Task<void> endSession() override
    {
        if (m_status != Status::connecting && m_status != Status::connected)
            co_return;
        setStatus(Status::disconnecting);
        // Listeners of disconnected still see the status disconnecting; the final status follows
        // after the signal.
        emit disconnected(u"user"_qs);
        setStatus(Status::disconnected);
    }
    QCoro::Task<void> toggleMute() override
    {
        muted = !muted;
        co_return;
    }
    bool isMuted() const override { return muted; }
    void sendUserMessage(QString text) override
    {
        if (m_status != Status::connected)
            throw platform::ConversationError("not connected");
        sent.append(text);
    }
    void dispose() override { ++disposals; }

    void setStatus(Status status)
    {
        m_status = status;
        emit statusChanged(status);
    }

    bool failStart = false;
    bool connectAtOnce = true;
    bool muted = false;
    QStringList startedWith;
    QStringList sent;
    int disposals = 0;

private:
    Status m_status = Status::disconnected;
};

} // namespace halvo_ai_kavra_app::test
