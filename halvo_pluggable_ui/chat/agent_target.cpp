#include "halvo_pluggable_ui/chat/agent_target.h"
#include "halvo_pluggable_ui/chat/rfv_question.h"

#include <QSet>

namespace halvo_pluggable_ui {

namespace {

const QString kCoordinatorMachine = QStringLiteral("talvik");

} // namespace

AgentTarget AgentTarget::defaultTarget()
{
    return AgentTarget{kCoordinatorMachine, QStringLiteral("coordination"), QStringLiteral("main")};
}

QString AgentTarget::toString() const
{
    return machine + u':' + session + u':' + window;
}

QString AgentTarget::tmuxSendTarget() const
{
    return session + u':' + window;
}

AgentTarget agentTargetFor(const QString &sessionKey)
{
    const QString key = sessionKey.trimmed();
    if (key.isEmpty() || key == u"default" || key == u"coordination")
        return AgentTarget::defaultTarget();

    static const QString tmuxPrefix = QStringLiteral("tmux:");
    static const QString tenantPrefix = QStringLiteral("strategy:tenant=");
    static const QString artifactPrefix = QStringLiteral("artifact:");

    if (key.startsWith(tmuxPrefix)) {
        const QStringList parts = key.mid(tmuxPrefix.size()).split(u':');
        if (parts.size() == 3 && !parts[0].isEmpty() && !parts[1].isEmpty() && !parts[2].isEmpty())
            return AgentTarget{parts[0], parts[1], parts[2]};
        return AgentTarget::defaultTarget();
    }
    if (key.startsWith(tenantPrefix)) {
        const QString tenant = key.mid(tenantPrefix.size());
        if (tenant.isEmpty())
            return AgentTarget::defaultTarget();
        return AgentTarget{tenant, QStringLiteral("coordinator"), QStringLiteral("main")};
    }
    if (key.startsWith(artifactPrefix)) {
        const QStringList parts = key.mid(artifactPrefix.size()).split(u':');
        if (parts.size() == 2 && !parts[1].isEmpty())
            return AgentTarget{kCoordinatorMachine, u"worker-"_qs + parts[1], QStringLiteral("main")};
        return AgentTarget::defaultTarget();
    }
    if (key.startsWith(u"concept:") || key.startsWith(u"plugin:"))
        return AgentTarget::defaultTarget();
    return AgentTarget{kCoordinatorMachine, key, QStringLiteral("main")};
}

ChatBubblePartition partitionChatBubbles(const QList<ChatMessage> &messages, const halvo_base::Clock &clock)
{
    ChatBubblePartition out;
    const QDateTime cutOff = clock.now().addSecs(-100);
    for (const auto &message : messages) {
        if (message.kind == ChatBubbleKind::working) {
            if (message.timestamp >= cutOff && (!out.working || message.timestamp >= out.working->timestamp))
                out.working = message;
        } else if (isUnansweredRfv(message)) {
            out.pendingRfv.append(message);
        } else {
            out.regular.append(message);
        }
    }
    return out;
}

bool isUnansweredRfv(const ChatMessage &message)
{
    if (message.kind != ChatBubbleKind::rfv)
        return false;
    return !message.metadata || !isRfvAnswered(*message.metadata);
}

std::optional<QString> artifactRefOf(const ChatMessage &message)
{
    if (message.artifactRef && !message.artifactRef->isEmpty())
        return message.artifactRef;
    const Json *ref = message.metadataValue("artifact_ref");
    if (ref && ref->is_string() && !ref->get_ref<const std::string &>().empty())
        return halvo_base::toQString(ref->get_ref<const std::string &>());
    return std::nullopt;
}

QList<ChatMessage> filterByArtifact(const QList<ChatMessage> &messages, const std::optional<QString> &artifactRef)
{
    if (!artifactRef)
        return messages;
    QList<ChatMessage> out;
    for (const auto &message : messages) {
        if (message.kind == ChatBubbleKind::working || artifactRefOf(message) == artifactRef)
            out.append(message);
    }
    return out;
}

QStringList distinctArtifactRefs(const QList<ChatMessage> &messages)
{
    QStringList out;
    QSet<QString> seen;
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        const auto ref = artifactRefOf(*it);
        if (ref && !seen.contains(*ref)) {
            seen.insert(*ref);
            out.append(*ref);
        }
    }
    return out;
}

} // namespace halvo_pluggable_ui
