#pragma once

#include "halvo_base/time/clock.h"
#include "halvo_pluggable_ui/chat/chat_message.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace halvo_pluggable_ui {

// The terminal (machine, session, window) a chat session addresses.
struct AgentTarget
{
    QString machine; // for a strategy tenant: the tenant
    QString session;
    QString window;

    // The coordinator: "talvik", "coordination", "main".
    static AgentTarget defaultTarget();

    // "machine:session:window"
    QString toString() const;
    // "session:window", the form terminal sends use.
    QString tmuxSendTarget() const;
    bool operator==(const AgentTarget &) const = default;
};

// The target of a chat session key ("default", "coordination",
// "tmux:<machine>:<session>:<window>", "strategy:tenant=<tenant>",
// "artifact:<any>:<name>", "concept:...", "plugin:<id>", or a plain session
// name on the coordinator machine). Never fails: keys it cannot read give the
// default target.
AgentTarget agentTargetFor(const QString &sessionKey);

// A chat session's messages split for display.
struct ChatBubblePartition
{
    QList<ChatMessage> pendingRfv; // open questions
    QList<ChatMessage> regular;    // everything else shown in the flow
    std::optional<ChatMessage> working; // the newest progress bubble of the last 100 seconds
};

ChatBubblePartition partitionChatBubbles(const QList<ChatMessage> &messages,
                                         const halvo_base::Clock &clock = halvo_base::SystemClock::instance());
// The same split as positions in `messages`, for passes over long chats that
// only look at the messages: no message is copied.
struct ChatBubblePositions
{
    QList<qsizetype> pendingRfv;
    QList<qsizetype> regular;
    std::optional<qsizetype> working;
};
ChatBubblePositions chatBubblePositions(const QList<ChatMessage> &messages,
                                        const halvo_base::Clock &clock = halvo_base::SystemClock::instance());
// The same, taking the messages over instead of copying them.
ChatBubblePartition partitionChatBubbles(QList<ChatMessage> &&messages,
                                         const halvo_base::Clock &clock = halvo_base::SystemClock::instance());

// A question bubble without an answer ("submitted" list, "answer_text" or
// "answered": true).
bool isUnansweredRfv(const ChatMessage &message);

// The artifact a message concerns: its artifactRef, else metadata
// "artifact_ref" (non-empty texts only).
std::optional<QString> artifactRefOf(const ChatMessage &message);

// With no reference, the list itself; else the working bubbles and the
// messages about that artifact, in order.
QList<ChatMessage> filterByArtifact(const QList<ChatMessage> &messages, const std::optional<QString> &artifactRef);

// Each artifact reference once, the most recently mentioned first.
QStringList distinctArtifactRefs(const QList<ChatMessage> &messages);

// Both of the above in one pass over the messages.
struct ArtifactSplit
{
    QStringList references;   // as distinctArtifactRefs
    QList<ChatMessage> shown; // as filterByArtifact
};
ArtifactSplit splitByArtifact(const QList<ChatMessage> &messages, const std::optional<QString> &artifactRef);

} // namespace halvo_pluggable_ui
