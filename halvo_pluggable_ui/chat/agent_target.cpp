/*
 * Resolves a chat session key to the terminal it addresses, and sorts a session's messages for
 * display. Two independent passes do the sorting: one divides the list into open questions, normal
 * flow and a current progress bubble, the other collects artifact references and filters by one of
 * them. The partition, filter and reference-list functions are thin wrappers around these passes,
 * so a rule changed in a pass changes for its wrappers too.
 */
#include "halvo_pluggable_ui/chat/agent_target.h"
#include "halvo_pluggable_ui/chat/rfv_question.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <deque>
#include <type_traits>

namespace halvo_pluggable_ui {

namespace {

// The machine for default, artifact and plain-name targets; tmux and tenant keys bring their own.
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

// Tests run from the exact keys through the prefixes to the plain name, which accepts whatever is
// left. A new prefix therefore has to be tested before the last return, or its keys become session
// names.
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
        // All three parts must be present and non-empty: "tmux:hostA:build:2" gives hostA, build,
        // 2, while "tmux:hostA:build" gives the default target.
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
        // Only the second part is used, so "artifact:x:parser" addresses session "worker-parser";
        // the first may be anything, but a third part leads to the default target.
        if (parts.size() == 2 && !parts[1].isEmpty())
            return AgentTarget{kCoordinatorMachine, u"worker-"_qs + parts[1], QStringLiteral("main")};
        return AgentTarget::defaultTarget();
    }
    if (key.startsWith(u"concept:") || key.startsWith(u"plugin:"))
        return AgentTarget::defaultTarget();
    return AgentTarget{kCoordinatorMachine, key, QStringLiteral("main")};
}

namespace {

// One body serves both overloads: an lvalue argument makes Messages a reference type and the
// elements are copied, an rvalue makes them movable.
template <typename Messages>
ChatBubblePartition partitionInto(Messages &&messages, const halvo_base::Clock &clock)
{
    // Copied from a shared list, moved out of a list of one's own.
    constexpr bool move = std::is_rvalue_reference_v<Messages &&>;
    using Element = std::conditional_t<move, ChatMessage &&, const ChatMessage &>;
    // Gives the list storage of its own before elements are moved out, so other lists sharing the
    // data keep their messages intact.
    if constexpr (move)
        messages.detach();
    // Classification finishes before the first message is moved, since it reads kinds, time stamps
    // and metadata that a moved-from message may no longer hold.
    const ChatBubblePositions at = chatBubblePositions(messages, clock);
    ChatBubblePartition out;
    const auto take = [&messages](const QList<qsizetype> &positions, QList<ChatMessage> &into) {
        into.reserve(positions.size());
        // A position occurs in at most one of the three results, so no message is moved from
        // twice.
        for (const qsizetype i : positions)
            into.append(static_cast<Element>(messages[i]));
    };
    take(at.pendingRfv, out.pendingRfv);
    take(at.regular, out.regular);
    if (at.working)
        out.working = static_cast<Element>(messages[*at.working]);
    return out;
}

} // namespace

ChatBubblePositions chatBubblePositions(const QList<ChatMessage> &messages, const halvo_base::Clock &clock)
{
    ChatBubblePositions out;
    out.regular.reserve(messages.size());
    // The limit is inclusive: with the clock at 12:01:40, a progress bubble stamped 12:00:00 still
    // counts and one stamped a millisecond earlier does not.
    const QDateTime cutOff = clock.now().addSecs(-100);
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage &message = messages[i];
        if (message.kind == ChatBubbleKind::working) {
            // The second comparison uses >=, so of two bubbles with equal stamps the later in the
            // list wins. Progress bubbles that are too old or superseded appear in none of the
            // results.
            if (message.timestamp >= cutOff
                && (!out.working || message.timestamp >= messages[*out.working].timestamp))
                out.working = i;
        } else if (isUnansweredRfv(message)) {
            out.pendingRfv.append(i);
        } else {
            out.regular.append(i);
        }
    }
    return out;
}

ChatBubblePartition partitionChatBubbles(const QList<ChatMessage> &messages, const halvo_base::Clock &clock)
{
    return partitionInto(messages, clock);
}

ChatBubblePartition partitionChatBubbles(QList<ChatMessage> &&messages, const halvo_base::Clock &clock)
{
    // The named parameter is an lvalue here; without std::move the copying form would be chosen.
    return partitionInto(std::move(messages), clock);
}

bool isUnansweredRfv(const ChatMessage &message)
{
    if (message.kind != ChatBubbleKind::rfv)
        return false;
    // A question without metadata has nowhere to record an answer, so it counts as open.
    return !message.metadata || !isRfvAnswered(*message.metadata);
}

namespace {

const QString *metadataArtifactRef(const ChatMessage &message, QString &buffer)
{
    const Json *ref = message.metadataValue("artifact_ref");
    // The type test has to come first, because get_ref to a string is only valid on a string
    // value. Other types count as no reference.
    if (!ref || !ref->is_string() || ref->get_ref<const std::string &>().empty())
        return nullptr;
    buffer = halvo_base::toQString(ref->get_ref<const std::string &>());
    return &buffer;
}

// The message's artifact reference without a copy of it: its own field, or
// the "artifact_ref" of its metadata converted into `buffer`; null without one.
inline const QString *artifactRefIn(const ChatMessage &message, QString &buffer)
{
    // An empty field of its own does not hide a reference in the metadata. The returned pointer
    // lives only as long as the message or, for a metadata reference, until `buffer` is next
    // written.
    if (message.artifactRef && !message.artifactRef->isEmpty())
        return &*message.artifactRef;
    return message.metadata ? metadataArtifactRef(message, buffer) : nullptr;
}

// A reference's text as the key of the pass: equal by its bytes, which Qt
// 6.4's string equality (a three-way compare) takes measurably longer for.
struct RefKey
{
    QStringView text;
    friend bool operator==(RefKey a, RefKey b)
    {
        // Comparing the sizes first keeps memcmp within both texts.
        return a.text.size() == b.text.size()
               && std::memcmp(a.text.data(), b.text.data(), size_t(a.text.size()) * sizeof(QChar)) == 0;
    }
    friend size_t qHash(RefKey key, size_t seed = 0) { return qHash(key.text, seed); }
};

// A reference seen in the pass; its key views `text`, which outlives the pass.
struct RefSeen
{
    qsizetype last = -1;           // index of its latest message; -1: none yet
    const QString *text = nullptr; // the string the key views
    bool filtered = false;         // the reference the messages are filtered by
};

} // namespace

std::optional<QString> artifactRefOf(const ChatMessage &message)
{
    QString buffer;
    const QString *ref = artifactRefIn(message, buffer);
    return ref ? std::optional<QString>(*ref) : std::nullopt;
}

// Chats run to thousands of messages and the workspace rebuilds its view of
// them on every poll: one pass, one lookup per referencing message, and no
// copy of a reference until the list is made.
ArtifactSplit splitByArtifact(const QList<ChatMessage> &messages, const std::optional<QString> &artifactRef)
{
    ArtifactSplit split;
    // Without a filter the whole list is the result, and the loop below only collects references.
    if (!artifactRef)
        split.shown = messages;
    QHash<RefKey, RefSeen> seen;
    // Entering the filter reference up front lets the lookup that records a mention also answer
    // whether the message is shown. Its index of -1 keeps it out of the reference list unless a
    // message mentions it.
    if (artifactRef)
        seen.insert(RefKey{*artifactRef}, RefSeen{-1, &*artifactRef, true});
    std::deque<QString> converted; // references out of the metadata, kept for the pass
    QString buffer;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage &message = messages[i];
        const QString *ref = artifactRefIn(message, buffer);
        // Progress bubbles are shown whichever artifact they concern, even none.
        bool shown = message.kind == ChatBubbleKind::working;
        if (ref) {
            const auto it = seen.find(RefKey{*ref});
            if (it != seen.end()) {
                // Indices only grow, so overwriting leaves the latest mention.
                it->last = i;
                shown = shown || it->filtered;
            } else {
                // The next metadata reference overwrites `buffer`, so a new key needs a text that
                // stays put. A deque keeps its elements in place on push_back; a growing list
                // could move them and leave `text` dangling.
                if (ref == &buffer) {
                    converted.push_back(buffer);
                    ref = &converted.back();
                }
                seen.insert(RefKey{*ref}, RefSeen{i, ref, false});
            }
        }
        if (artifactRef && shown)
            split.shown.append(message);
    }
    QList<RefSeen> order;
    order.reserve(seen.size());
    for (const RefSeen &entry : std::as_const(seen)) {
        if (entry.last >= 0)
            order.append(entry);
    }
    // References A, B, A at positions 0, 1, 2 give A the index 2 and B the index 1, hence the
    // order A, B. A message has at most one reference, so no two indices tie.
    std::sort(order.begin(), order.end(), [](const RefSeen &a, const RefSeen &b) { return a.last > b.last; });
    split.references.reserve(order.size());
    for (const RefSeen &entry : order)
        split.references.append(*entry.text);
    return split;
}

QList<ChatMessage> filterByArtifact(const QList<ChatMessage> &messages, const std::optional<QString> &artifactRef)
{
    return splitByArtifact(messages, artifactRef).shown;
}

QStringList distinctArtifactRefs(const QList<ChatMessage> &messages)
{
    return splitByArtifact(messages, std::nullopt).references;
}

} // namespace halvo_pluggable_ui
