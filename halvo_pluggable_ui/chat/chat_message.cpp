/*
 * Turns history lines into messages and back, and folds a page of lines into a message list. A
 * page runs from foldChatJsonlPatches or its skipping form into foldLines, which hands full lines
 * to readMessage and patch lines to patchMessage; fromJson and applyPatch use the same two helpers
 * for single messages. A malformed line surfaces as ChatLineError, which the fold either passes on
 * or notes. Copies of a message can share their metadata because a patch builds a new object and
 * swaps it in.
 */
#include "halvo_pluggable_ui/chat/chat_message.h"
#include "halvo_pluggable_ui/chat/lenient_chat_fold.h"

#include "halvo_base/time/local_zone.h"
#include "halvo_base/time/timestamps.h"

#include <array>
#include <type_traits>
#include <utility>
#include <unordered_map>

namespace halvo_pluggable_ui {

using halvo_base::toQString;
using halvo_base::toStdString;

namespace {

// Indexed by the enum value, so the order must equal that of MessageStatus: failed has the value 2
// and finds its name at index 2. A new enumerator needs its name at the same place, or nameAt
// reads a wrong entry or past the end.
constexpr std::array<std::string_view, 4> kStatusNames = {"pending", "sent", "failed", "streaming"};
// The same rule holds here for ChatBubbleKind: rfv has the value 2 and stands at index 2.
constexpr std::array<std::string_view, 5> kKindNames = {"message", "working", "rfv", "action", "awareness"};

// Patch members that land in the metadata, in the order they are applied.
constexpr std::array<std::string_view, 8> kPatchMetadataKeys = {
    "state", "submitted", "deleted", "pending_label", "success_label", "retry_label", "answer_text", "answered"};

// A null member counts as absent, which is why the null context and metadata that toJson writes
// are read back as none. The pointer leads into the object and lives no longer than it does.
const Json *member(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

[[noreturn]] void fail(std::string_view key, std::string_view what)
{
    throw ChatLineError("chat history line: \"" + std::string(key) + "\" " + std::string(what));
}

std::optional<QString> optionalString(const Json &line, std::string_view key)
{
    const Json *value = member(line, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(key, "is not a string");
    return toQString(value->get_ref<const std::string &>());
}

// Copied out of a line the caller keeps, moved out of one it gives up.
template <typename Line>
std::optional<Json> optionalObject(Line &&line, std::string_view key)
{
    const Json *value = member(line, key);
    if (!value)
        return std::nullopt;
    if (!value->is_object())
        fail(key, "is not an object");
    // This branch is compiled only for a line passed as an rvalue. It takes the one object and
    // leaves the other members, among them the id, which foldLines still reads afterwards.
    if constexpr (std::is_rvalue_reference_v<Line &&>)
        return std::move(const_cast<Json &>(*value));
    else
        return *value;
}

// `zone`: the local zone, taken once by the caller.
std::optional<QDateTime> parseLocal(const std::string &text, const QTimeZone &zone)
{
    // Text that names no zone is taken as local time; the result is then brought into the given
    // zone.
    auto parsed = halvo_base::parseTimestamp(toQString(text), halvo_base::ZonelessAs::Local, zone);
    if (!parsed)
        return std::nullopt;
    return halvo_base::toLocalZone(*parsed, zone);
}

void putOptional(Json &out, const char *key, const std::optional<QString> &value)
{
    if (value)
        out[key] = toStdString(*value);
}

QDateTime localNow(const halvo_base::Clock &clock)
{
    return halvo_base::toLocalZone(clock.now());
}

// A message of the agents' side, status sent, without metadata.
ChatMessage made(const QString &id, const QString &content, ChatBubbleKind kind, const QDateTime &timestamp)
{
    ChatMessage m;
    m.id = id;
    m.content = content;
    m.kind = kind;
    m.timestamp = timestamp;
    return m;
}

} // namespace

template <size_t N>
QString nameAt(const std::array<std::string_view, N> &names, size_t index)
{
    const auto name = names[index];
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// Exact, case-sensitive search whose index is cast back to the enum. The fallback for an unknown
// name is the caller's choice: readMessage takes sent or message, while a patch keeps the status
// the message had.
template <typename Enum, size_t N>
std::optional<Enum> valueNamed(const std::array<std::string_view, N> &names, std::string_view name)
{
    for (size_t i = 0; i < N; ++i) {
        if (names[i] == name)
            return Enum(i);
    }
    return std::nullopt;
}

QString messageStatusName(MessageStatus status)
{
    return nameAt(kStatusNames, size_t(status));
}

std::optional<MessageStatus> messageStatusFromName(std::string_view name)
{
    return valueNamed<MessageStatus>(kStatusNames, name);
}

QString chatBubbleKindName(ChatBubbleKind kind)
{
    return nameAt(kKindNames, size_t(kind));
}

std::optional<ChatBubbleKind> chatBubbleKindFromName(std::string_view name)
{
    return valueNamed<ChatBubbleKind>(kKindNames, name);
}

QString isoInOwnZone(const QDateTime &time)
{
    if (halvo_base::isLocalZone(time))
        return halvo_base::formatLocalIso(time);
    switch (time.timeSpec()) {
    case Qt::UTC:
        return halvo_base::formatUtcIso(time);
    default:
        return time.toString(Qt::ISODateWithMs);
    }
}

Json ChatMessage::toJson() const
{
    Json out = Json::object();
    out["id"] = toStdString(id);
    out["content"] = toStdString(content);
    out["isUser"] = isUser;
    out["timestamp"] = toStdString(isoInOwnZone(timestamp));
    // Context and metadata are written as null when unset, while the references and the delivery
    // time below are left out. Reading takes both forms as absent.
    out["context"] = context ? *context : Json(nullptr);
    out["metadata"] = metadata ? *metadata : Json(nullptr);
    out["status"] = toStdString(messageStatusName(status));
    out["kind"] = toStdString(chatBubbleKindName(kind));
    putOptional(out, "thread_ref", threadRef);
    putOptional(out, "artifact_ref", artifactRef);
    putOptional(out, "by_user_id", byUserId);
    putOptional(out, "from_session", fromSession);
    if (deliveredAt)
        out["delivered_at"] = toStdString(halvo_base::formatUtcIso(*deliveredAt));
    return out;
}

namespace {

// A full line read in `zone`, the local zone taken once by the caller.
template <typename Line>
ChatMessage readMessage(Line &&line, const QTimeZone &zone)
{
    if (!line.is_object())
        throw ChatLineError("chat history line is not an object");
    ChatMessage m;

    const Json *id = member(line, "id");
    if (!id)
        fail("id", "is missing");
    if (!id->is_string())
        fail("id", "is not a string");
    m.id = toQString(id->get_ref<const std::string &>());

    // Missing or null content reads as empty text, but content of another type throws.
    m.content = optionalString(line, "content").value_or(QString());

    if (const Json *isUser = member(line, "isUser")) {
        if (!isUser->is_boolean())
            fail("isUser", "is not a boolean");
        m.isUser = isUser->get<bool>();
    }

    const Json *timestamp = member(line, "timestamp");
    if (!timestamp)
        fail("timestamp", "is missing");
    if (!timestamp->is_string())
        fail("timestamp", "is not a string");
    auto time = parseLocal(timestamp->get_ref<const std::string &>(), zone);
    if (!time)
        fail("timestamp", "is not a time");
    m.timestamp = *time;

    // Checked here, taken last: a line that fails is left as it came (on a
    // line handed over, the objects are moved out).
    for (const char *key : {"context", "metadata"}) {
        if (const Json *value = member(line, key); value && !value->is_object())
            fail(key, "is not an object");
    }

    // A status that is not a string is passed over and leaves the default, sent. A kind is
    // stricter: another type throws, and only an unknown name falls back.
    if (const Json *status = member(line, "status"); status && status->is_string())
        m.status = messageStatusFromName(status->get_ref<const std::string &>()).value_or(MessageStatus::sent);

    if (const Json *kind = member(line, "kind")) {
        if (!kind->is_string())
            fail("kind", "is not a string");
        m.kind = chatBubbleKindFromName(kind->get_ref<const std::string &>()).value_or(ChatBubbleKind::message);
    }

    m.threadRef = optionalString(line, "thread_ref");
    m.artifactRef = optionalString(line, "artifact_ref");
    m.byUserId = optionalString(line, "by_user_id");
    m.fromSession = optionalString(line, "from_session");

    // A delivery time that is not a string or does not parse leaves the field unset instead of
    // refusing the line.
    if (const Json *delivered = member(line, "delivered_at"); delivered && delivered->is_string())
        m.deliveredAt = parseLocal(delivered->get_ref<const std::string &>(), zone);
    // Forwarding the line twice works because each call takes only its own member. Nothing from
    // here on may refuse the line, or one that was handed over would be left half emptied.
    m.context = optionalObject(std::forward<Line>(line), "context");
    m.metadata = optionalObject(std::forward<Line>(line), "metadata");
    return m;
}

} // namespace

ChatMessage ChatMessage::fromJson(const Json &line)
{
    // The line is const here, so its objects are copied and the caller's line stays whole.
    return readMessage(line, halvo_base::localZone());
}

ChatMessage ChatMessage::copyWith(std::optional<QString> newContent, std::optional<Json> newMetadata,
                                  std::optional<MessageStatus> newStatus,
                                  std::optional<QDateTime> newDeliveredAt) const
{
    ChatMessage next = *this;
    if (newContent)
        next.content = std::move(*newContent);
    // New metadata replaces the old object as a whole; merging single members is the work of
    // applyPatch.
    if (newMetadata)
        next.metadata = std::move(newMetadata);
    if (newStatus)
        next.status = *newStatus;
    if (newDeliveredAt)
        next.deliveredAt = std::move(newDeliveredAt);
    return next;
}

namespace {

// Applies a patch to `m` in place, in `zone`. Everything that can refuse the
// patch comes before the first change: a refused patch leaves `m` as it was.
void patchMessage(ChatMessage &m, const Json &patch, const halvo_base::Clock &clock, const QTimeZone &zone)
{
    const Json *newContent = member(patch, "content");
    if (newContent && !newContent->is_string())
        fail("patch.content", "is not a string");
    const Json *patchMetadata = member(patch, "metadata");
    if (patchMetadata && !patchMetadata->is_object())
        fail("patch.metadata", "is not an object");

    // The merge works on a copy, because the stored object may be shared with other messages. Only
    // top-level members are merged: {"a":1,"b":{"x":1}} patched with {"b":{"y":2}} gives
    // {"a":1,"b":{"y":2}}.
    Json meta = m.metadata && m.metadata->is_object() ? *m.metadata : Json::object();
    if (patchMetadata) {
        for (auto it = patchMetadata->begin(); it != patchMetadata->end(); ++it)
            meta[it.key()] = it.value();
    }
    // These members stand directly in the patch and are applied after its metadata, so they win: a
    // metadata state "open" beside a direct state "done" ends as "done". The lookup uses find and
    // not member(), so an explicit null is stored as null.
    for (const auto key : kPatchMetadataKeys) {
        const auto it = patch.find(key);
        if (it != patch.end())
            meta[std::string(key)] = *it;
    }
    // A message without metadata holds an object after a patch, even after an empty one.
    m.metadata = std::move(meta);

    // The first delivery time stands, and later patches do not move it. "delivered" is looked at
    // only when "delivered_at" is missing or not a string.
    if (!m.deliveredAt) {
        const auto deliveredAtIt = patch.find("delivered_at");
        if (deliveredAtIt != patch.end() && deliveredAtIt->is_string()) {
            m.deliveredAt = parseLocal(deliveredAtIt->get_ref<const std::string &>(), zone);
        } else {
            const auto deliveredIt = patch.find("delivered");
            if (deliveredIt != patch.end() && deliveredIt->is_boolean() && deliveredIt->get<bool>())
                m.deliveredAt = halvo_base::toLocalZone(clock.now(), zone);
        }
    }

    if (newContent)
        m.content = toQString(newContent->get_ref<const std::string &>());

    const auto statusIt = patch.find("status");
    // An unknown name keeps the present status, so it cannot turn a failed message into a sent
    // one.
    if (statusIt != patch.end() && statusIt->is_string())
        m.status = messageStatusFromName(statusIt->get_ref<const std::string &>()).value_or(m.status);
}

} // namespace

ChatMessage ChatMessage::applyPatch(const Json &patch, const halvo_base::Clock &clock) const
{
    // The copy shares its JSON with this message, and patchMessage replaces the pointer rather
    // than the content, so this message stays as it was.
    ChatMessage next = *this;
    patchMessage(next, patch, clock, halvo_base::localZone());
    return next;
}

// A member holding JSON null yields a pointer to that null and not nullptr, so callers must check
// the type, as wasDictated does. The pointer stays valid while a message still holds this metadata
// document.
const Json *ChatMessage::metadataValue(std::string_view key) const
{
    if (!metadata || !metadata->is_object())
        return nullptr;
    const auto it = metadata->find(key);
    return it == metadata->end() ? nullptr : &*it;
}

ChatMessage ChatMessage::user(const QString &content, const QString &id, std::optional<Json> metadata,
                              std::optional<Json> context, const halvo_base::Clock &clock)
{
    ChatMessage m = made(id, content, ChatBubbleKind::message, localNow(clock));
    m.isUser = true;
    m.metadata = std::move(metadata);
    m.context = std::move(context);
    return m;
}

ChatMessage ChatMessage::assistant(const QString &content, const QString &id, const halvo_base::Clock &clock)
{
    ChatMessage m = made(id, content, ChatBubbleKind::message, localNow(clock));
    m.status = MessageStatus::failed;
    return m;
}

ChatMessage ChatMessage::action(const QString &actionKind, const QString &id, const QString &label,
                                const QString &state, std::optional<QString> successLabel,
                                std::optional<QString> retryLabel, const halvo_base::Clock &clock)
{
    // The label serves twice, as the bubble's content and as "pending_label". The two optional
    // labels are left out when absent rather than written as null.
    ChatMessage m = made(id, label, ChatBubbleKind::action, localNow(clock));
    Json meta = Json::object();
    meta["action_kind"] = toStdString(actionKind);
    meta["state"] = toStdString(state);
    meta["pending_label"] = toStdString(label);
    putOptional(meta, "success_label", successLabel);
    putOptional(meta, "retry_label", retryLabel);
    m.metadata = std::move(meta);
    return m;
}

ChatMessage ChatMessage::rfv(const QString &id, const Json &options, const QString &question, bool multi,
                             std::optional<Json> submitted, const halvo_base::Clock &clock)
{
    // The question is held both as the content and in the metadata, so a later patch of "content"
    // changes only the first.
    ChatMessage m = made(id, question, ChatBubbleKind::rfv, localNow(clock));
    Json meta = Json::object();
    meta["question"] = toStdString(question);
    meta["options"] = options;
    meta["multi"] = multi;
    if (submitted)
        meta["submitted"] = std::move(*submitted);
    m.metadata = std::move(meta);
    return m;
}

ChatMessage ChatMessage::working(const QDateTime &startedAt)
{
    // The id is fixed, so two working bubbles in one list cannot be told apart by it.
    ChatMessage m = made(QStringLiteral("m-work-1"), QString(), ChatBubbleKind::working, startedAt);
    Json meta = Json::object();
    meta["started_at"] = toStdString(isoInOwnZone(startedAt));
    meta["agent_id"] = "coordinator-talvik";
    m.metadata = std::move(meta);
    return m;
}

// foldLines makes the same test itself with the iterators it already holds, so a change to what
// counts as a patch line belongs in both places.
bool isChatPatchLine(const Json &line)
{
    if (!line.is_object())
        return false;
    const auto patch = line.find("patch");
    const auto id = line.find("id");
    return patch != line.end() && patch->is_object() && id != line.end() && id->is_string();
}

namespace {

// One pass over the lines; `onError` decides what an unreadable line does
// (rethrow, or skip it and note it).
template <typename Lines, typename OnError>
QList<ChatMessage> foldLines(Lines &&lines, const halvo_base::Clock &clock, OnError onError)
{
    // Lines given up are read by moving their objects out; their ids stay.
    constexpr bool take = std::is_rvalue_reference_v<Lines &&>;
    // One slot for each distinct id, in the order of first sight. A deleted message leaves an
    // empty slot, so the positions held in the index stay right.
    std::vector<std::optional<ChatMessage>> folded;
    folded.reserve(lines.size());
    // Keys point into the lines, which outlive the pass.
    std::unordered_map<std::string_view, size_t> index;
    index.reserve(lines.size());
    // Taken once, so that all lines of a page are read in the same zone.
    const QTimeZone zone = halvo_base::localZone();

    for (size_t i = 0; i < lines.size(); ++i) {
        const Json &line = lines[i];
        try {
            if (line.is_object()) {
                const auto id = line.find("id");
                // An id of a wrong type fails on patch lines too. A missing or null id goes on to
                // readMessage, which reports it as missing.
                if (id != line.end() && !id->is_null() && !id->is_string())
                    fail("id", "is not a string");
                const auto patch = line.find("patch");
                if (patch != line.end() && patch->is_object() && id != line.end() && id->is_string()) {
                    const auto found = index.find(id->get_ref<const std::string &>());
                    // An unknown id and a deleted message are both passed over without an error.
                    if (found == index.end() || !folded[found->second])
                        continue;
                    const auto deleted = patch->find("deleted");
                    if (deleted != patch->end() && deleted->is_boolean() && deleted->get<bool>()) {
                        // Only the slot is emptied and the id stays in the index: the lines A, B,
                        // delete A, A again give just B.
                        folded[found->second].reset();
                    } else {
                        // A patch that is refused throws before it changes the message.
                        patchMessage(*folded[found->second], *patch, clock, zone);
                    }
                    continue;
                }
            }
            ChatMessage message = [&] {
                if constexpr (take)
                    return readMessage(std::move(lines[i]), zone);
                else
                    return readMessage(line, zone);
            }();
            // The key is a view of the line's own text, which is still there after readMessage has
            // moved the context and metadata out.
            const std::string_view id = line.find("id")->get_ref<const std::string &>();
            if (index.contains(id)) {
                // The same message stored again (an append sent again after
                // its answer was lost): it stays one message, in its first
                // place, with what patches said of it since (a delivery
                // mark, an answer, its deletion), and later patches go to it.
                continue;
            }
            // Entered only once the line has been read in full, so an id whose first line failed
            // stays unknown and a later good line can still add it. The size is taken before
            // push_back, when it equals the new slot's position.
            index[id] = folded.size();
            folded.push_back(std::move(message));
        } catch (const ChatLineError &error) {
            // Called inside the handler, which kRethrow needs, since its bare throw passes on the
            // exception being handled. If onError returns, the pass goes on with the next line.
            onError(i, error);
        }
    }

    QList<ChatMessage> out;
    out.reserve(qsizetype(folded.size()));
    for (auto &slot : folded) {
        if (slot)
            out.append(std::move(*slot));
    }
    return out;
}

template <typename Lines>
LenientChatFold foldSkipping(Lines &&lines, const halvo_base::Clock &clock)
{
    LenientChatFold result;
    // Skipped lines are noted by their zero-based position in the page, and only the first error's
    // text is kept.
    result.messages = foldLines(std::forward<Lines>(lines), clock, [&](size_t line, const ChatLineError &error) {
        if (result.skippedLines.isEmpty())
            result.firstError = QString::fromUtf8(error.what());
        result.skippedLines.append(qsizetype(line));
    });
    return result;
}

const auto kRethrow = [](size_t, const ChatLineError &) { throw; };

} // namespace

QList<ChatMessage> foldChatJsonlPatches(const std::vector<Json> &lines, const halvo_base::Clock &clock)
{
    return foldLines(lines, clock, kRethrow);
}

QList<ChatMessage> foldChatJsonlPatches(std::vector<Json> &&lines, const halvo_base::Clock &clock)
{
    // The move selects the variant of foldLines that empties the lines: their context and metadata
    // objects go into the messages, or are dropped with a repeated line.
    return foldLines(std::move(lines), clock, kRethrow);
}

LenientChatFold foldChatJsonlPatchesSkipping(const std::vector<Json> &lines, const halvo_base::Clock &clock)
{
    return foldSkipping(lines, clock);
}

LenientChatFold foldChatJsonlPatchesSkipping(std::vector<Json> &&lines, const halvo_base::Clock &clock)
{
    return foldSkipping(std::move(lines), clock);
}

bool ChatMessage::wasDictated() const
{
    // The type is tested before the value is read, so a mode that is null or not a string counts
    // as typed.
    const Json *mode = metadataValue(kInputModeKey);
    return mode && mode->is_string() && mode->get<std::string>() == "voice";
}

} // namespace halvo_pluggable_ui
