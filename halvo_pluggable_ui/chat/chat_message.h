#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_base/time/clock.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace halvo_pluggable_ui {

// The metadata key of a user message that was dictated ("voice"); a typed
// message has none.
inline constexpr const char *kInputModeKey = "input_mode";


using halvo_base::Json;

// Carried in JSON by their names.
enum class MessageStatus { pending, sent, failed, streaming };
enum class ChatBubbleKind { message, working, rfv, action, awareness };

QString messageStatusName(MessageStatus status);
std::optional<MessageStatus> messageStatusFromName(std::string_view name);
QString chatBubbleKindName(ChatBubbleKind kind);
std::optional<ChatBubbleKind> chatBubbleKindFromName(std::string_view name);

// An optional JSON value that copies of a record share: copying a message
// copies a pointer, not the document. Reads like std::optional<Json>; it is
// never changed in place, only replaced.
class SharedJson
{
public:
    SharedJson() = default;
    SharedJson(std::nullopt_t) {}
    SharedJson(Json value)
        : m_value(std::make_shared<const Json>(std::move(value)))
    {
    }
    SharedJson(std::optional<Json> value)
    {
        if (value)
            m_value = std::make_shared<const Json>(std::move(*value));
    }

    bool has_value() const { return bool(m_value); }
    explicit operator bool() const { return bool(m_value); }
    const Json &operator*() const { return *m_value; }
    const Json *operator->() const { return m_value.get(); }

    friend bool operator==(const SharedJson &a, const SharedJson &b)
    {
        return a.m_value == b.m_value || (a.m_value && b.m_value && *a.m_value == *b.m_value);
    }
    friend bool operator==(const SharedJson &a, const Json &b) { return a.m_value && *a.m_value == b; }

private:
    std::shared_ptr<const Json> m_value;
};

// A history line that cannot be read: a member of the wrong type, a missing
// id or time stamp, an unparseable time stamp.
class ChatLineError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One bubble of a chat session, and one line of the session's JSON-lines
// history. Immutable by convention: every change makes a new message.
//
// Times are held in local time. Metadata members the chat reads:
// "action_kind", "state", "pending_label", "success_label", "retry_label",
// "payload", "actions" (action bubbles); "question", "options", "multi",
// "submitted", "answer_text", "answered", "input_type", "fields", "selected",
// "text" (question bubbles); "started_at", "agent_id" (working bubbles);
// "attachments", "sender", "model" (text bubbles); "target_worker"
// (awareness); "artifact_ref" and "deleted" (any). Others pass through.
struct ChatMessage
{
    QString id;
    QString content;
    bool isUser = false;
    QDateTime timestamp;
    SharedJson context;  // an object: the UI context of an operator message
    SharedJson metadata; // an object
    MessageStatus status = MessageStatus::sent;
    ChatBubbleKind kind = ChatBubbleKind::message;
    // Next to the kind and the metadata: the passes over long chats read
    // these three of every message.
    std::optional<QString> artifactRef;
    std::optional<QString> threadRef;
    std::optional<QString> byUserId;
    std::optional<QString> fromSession;
    std::optional<QDateTime> deliveredAt; // set once, never cleared

    // Member by member; messages that share their JSON compare quickly.
    bool operator==(const ChatMessage &) const = default;

    // The full history line: "id", "content", "isUser", "timestamp" (in the
    // zone it is held in; local time carries no designator), "context",
    // "metadata", "status", "kind", then "thread_ref", "artifact_ref",
    // "by_user_id", "from_session" and "delivered_at" (UTC, "Z") when present.
    Json toJson() const;
    // Reads a full line; throws ChatLineError on a malformed one. Unknown
    // status or kind names read as sent and message.
    static ChatMessage fromJson(const Json &line);

    // An absent argument keeps the old value.
    ChatMessage copyWith(std::optional<QString> content = std::nullopt,
                         std::optional<Json> metadata = std::nullopt,
                         std::optional<MessageStatus> status = std::nullopt,
                         std::optional<QDateTime> deliveredAt = std::nullopt) const;

    // Applies the "patch" object of a patch line (or a local patch of the
    // same shape). Throws ChatLineError when "content" is neither a string
    // nor null, or "metadata" neither an object nor null. "delivered": true
    // stamps the clock's time.
    ChatMessage applyPatch(const Json &patch,
                           const halvo_base::Clock &clock = halvo_base::SystemClock::instance()) const;

    // The metadata member `key`, or null when absent.
    const Json *metadataValue(std::string_view key) const;
    // Whether the user dictated this message (its metadata says "voice").
    bool wasDictated() const;

    // An operator message: status sent, kind message.
    static ChatMessage user(const QString &content, const QString &id,
                            std::optional<Json> metadata = std::nullopt,
                            std::optional<Json> context = std::nullopt,
                            const halvo_base::Clock &clock = halvo_base::SystemClock::instance());
    // The failure bubble: an agent-side message with status failed.
    static ChatMessage assistant(const QString &content, const QString &id,
                                 const halvo_base::Clock &clock = halvo_base::SystemClock::instance());
    // Sample bubbles of the other kinds.
    static ChatMessage action(const QString &actionKind, const QString &id, const QString &label,
                              const QString &state, std::optional<QString> successLabel = std::nullopt,
                              std::optional<QString> retryLabel = std::nullopt,
                              const halvo_base::Clock &clock = halvo_base::SystemClock::instance());
    static ChatMessage rfv(const QString &id, const Json &options, const QString &question, bool multi = false,
                           std::optional<Json> submitted = std::nullopt,
                           const halvo_base::Clock &clock = halvo_base::SystemClock::instance());
    // The progress bubble "m-work-1", stamped with its start time.
    static ChatMessage working(const QDateTime &startedAt);
};

// One page of a session's history as the page loader answers it.
struct ChatHistoryPage
{
    QList<ChatMessage> messages; // oldest first, already folded
    bool hasMore = false;        // older lines exist before this page
};

// Whether a decoded history line is a patch line: "patch" an object and "id"
// a string.
bool isChatPatchLine(const Json &line);

// Folds the decoded lines of one page (oldest first) into messages: full
// lines add messages, patch lines change or delete the earlier message of
// their id, patches for ids not seen earlier in the page are ignored. A later
// full line of an id already seen is the same message stored again: it is
// read (a malformed one fails as any other) and left out, so the message keeps
// its first place and its patches, a deleted one included. Throws
// ChatLineError when any line is malformed.
QList<ChatMessage> foldChatJsonlPatches(const std::vector<Json> &lines,
                                        const halvo_base::Clock &clock = halvo_base::SystemClock::instance());
// The same over lines the caller gives up: their objects move into the
// messages instead of being copied.
QList<ChatMessage> foldChatJsonlPatches(std::vector<Json> &&lines,
                                        const halvo_base::Clock &clock = halvo_base::SystemClock::instance());

// A time in ISO 8601 with milliseconds, in the zone it is held in: local
// time without designator, UTC with "Z", other offsets as "+hh:mm".
QString isoInOwnZone(const QDateTime &time);

} // namespace halvo_pluggable_ui
