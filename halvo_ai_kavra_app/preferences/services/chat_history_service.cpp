/*
 * Reads and appends chat histories that the fleet keeps as JSON lines, one topic per session key
 * and user. Loading checks the user, derives the topic, fetches the lines, folds patch lines into
 * messages and then repairs old feedback texts and attachment paths in memory; lines that cannot
 * be read are skipped and reported. Appending remembers attempts that were never confirmed, so a
 * retry first looks whether the message is already stored. The chat reaches all this through the
 * hooks, which call back into the service. Several steps are coroutines, so what they need after a
 * wait is held in locals.
 */
#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"

#include "halvo_base/net/url_builder.h"
#include "halvo_log/services/error_reporter.h"
#include "kavra_admin/services/kavra_api_client.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::toQString;
using halvo_base::toStdString;
using halvo_pluggable_ui::ChatHistoryPage;
using halvo_pluggable_ui::ChatMessage;

namespace {

const QString kExchangePrefix = QStringLiteral("/opt/projects/exchange/");
// With the five characters of "chat-" in front, a topic is at most 64 characters long.
constexpr qsizetype kTopicKeyLength = 59;
// Enough to keep polling quiet; forgotten all at once beyond it.
constexpr qsizetype kMaxReportedLines = 10000;

// The heading pattern lets through just ux, bug and feature in any letter case, so the last return
// stands for "feature".
QString feedbackLabel(const QString &kind)
{
    const QString lower = kind.toLower();
    if (lower == u"ux")
        return QStringLiteral("UX");
    if (lower == u"bug")
        return QStringLiteral("Bug");
    return QStringLiteral("Feature");
}

// The download address for an exchange path, or nothing for any other text.
std::optional<QString> exchangeUrlFor(const QString &text, const QString &baseUrl)
{
    if (!text.startsWith(kExchangePrefix))
        return std::nullopt;
    return ChatHistoryService::exchangeDownloadUrl(baseUrl, text.mid(kExchangePrefix.size()));
}

// Treats a JSON null like a missing member. The pointer refers into the object and is valid only
// as long as that object is neither changed nor destroyed.
const Json *presentMember(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// The attachment list with exchange paths turned into download addresses,
// or nothing when no item changes.
std::optional<Json> repairAttachments(const Json &attachments, const QString &baseUrl)
{
    Json repaired = Json::array();
    bool changed = false;
    for (const Json &item : attachments) {
        if (item.is_object()) {
            const Json *url = presentMember(item, "url");
            // A url that is present decides alone; path is looked at when url is missing or null.
            // So an item with an ordinary web address as url stays as it is, even if its path is
            // an exchange path.
            const Json *source = url ? url : presentMember(item, "path");
            if (source && source->is_string()) {
                const QString text = toQString(source->get_ref<const std::string &>());
                if (const auto download = exchangeUrlFor(text, baseUrl)) {
                    Json copy = item;
                    copy["url"] = toStdString(*download);
                    // Keeps the exchange path when the item had it just in url: {"url": P} becomes
                    // {"url": download address of P, "path": P}. An existing path is left alone.
                    if (!presentMember(item, "path"))
                        copy["path"] = toStdString(text);
                    repaired.push_back(std::move(copy));
                    changed = true;
                    continue;
                }
            }
        } else if (item.is_string()) {
            if (const auto download = exchangeUrlFor(toQString(item.get_ref<const std::string &>()), baseUrl)) {
                repaired.push_back(toStdString(*download));
                changed = true;
                continue;
            }
        }
        // Reached by items that need no change, whatever their type, so the list keeps its length
        // and order.
        repaired.push_back(item);
    }
    if (!changed)
        return std::nullopt;
    return repaired;
}

} // namespace

ChatHistoryService &ChatHistoryService::instance()
{
    static ChatHistoryService service;
    return service;
}

// Works on one UTF-16 unit at a time, and runs of dashes are not merged: "User:42/Ä" becomes
// "user-42--", then "user-42", and the topic is "chat-user-42". A key without ASCII letters or
// digits leaves just "chat-". Stored histories are found by this name, so changing the rule would
// cut chats off from their lines.
QString ChatHistoryService::topicFor(const QString &sessionKey)
{
    QString key = sessionKey.toLower();
    for (QChar &c : key) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')))
            c = u'-';
    }
    key.truncate(kTopicKeyLength);
    // Trimmed after the cut, because cutting can leave a dash at the new end.
    while (key.startsWith(u'-'))
        key.remove(0, 1);
    while (key.endsWith(u'-'))
        key.chop(1);
    return QStringLiteral("chat-") + key;
}

// The key is taken by value because the coroutine may still run after the caller's argument is
// gone. A user that allows() refuses gets an empty list, not an error; client() is used unchecked
// after it, so the check has to stay first.
QCoro::Task<QList<ChatMessage>> ChatHistoryService::load(QString sessionKey)
{
    const QString userId = currentUserId();
    if (!allows(userId))
        co_return QList<ChatMessage>{};
    const auto *fleet = client();
    const QString topic = topicFor(sessionKey);
    // A history that cannot be read fails: the chat says so over what it
    // shows, and never takes it for an empty one.
    const QString baseUrl = fleet->baseUrl();
    // The base address was copied before this wait, so the client is not needed again once the
    // lines are here.
    QList<Json> lines = co_await fleet->getUserPrefJsonl(topic, userId);
    co_return foldAndRepair(topic, std::move(lines), baseUrl);
}

// An empty beforeId asks for the newest page; the hook passes one when the chat names no message.
// Paging follows the server's hasMore, not the number of messages, since folding and skipping can
// leave fewer messages than lines.
QCoro::Task<ChatHistoryPage> ChatHistoryService::loadPage(QString sessionKey, int limit, QString beforeId)
{
    const QString userId = currentUserId();
    if (!allows(userId))
        co_return ChatHistoryPage{};
    const auto *fleet = client();
    const QString topic = topicFor(sessionKey);
    kavra_admin::JsonlPageOptions options;
    options.limit = limit;
    options.beforeId = beforeId;
    // The client sends the two flags only on the newest page.
    options.includePendingRfv = true;
    options.includeArtifactTagged = true;
    const QString baseUrl = fleet->baseUrl();
    kavra_admin::JsonlPage page = co_await fleet->getUserPrefJsonlPage(topic, userId, options);
    co_return ChatHistoryPage{foldAndRepair(topic, std::move(page.lines), baseUrl), page.hasMore};
}

QCoro::Task<void> ChatHistoryService::append(QString sessionKey, ChatMessage message)
{
    const QString userId = currentUserId();
    if (!allows(userId))
        co_return;
    const auto *fleet = client();
    const QString topic = topicFor(sessionKey);
    // Appending is idempotent by message id. An append whose answer was
    // lost (or came too late) may have been stored all the same: before the
    // message goes out again, the history is asked whether it holds it.
    const QString attempt = userId + u'\n' + topic + u'\n' + message.id;
    // The service can be destroyed while a request is under way. After each wait the code
    // therefore uses locals and this weak pointer and does not touch the members again.
    const std::weak_ptr<QSet<QString>> unconfirmed = m_unconfirmedAppends;
    if (m_unconfirmedAppends->contains(attempt)) {
        const QList<Json> lines = co_await fleet->getUserPrefJsonl(topic, userId);
        if (unconfirmed.expired())
            co_return; // the service (and its user's session) went meanwhile
        const std::string id = toStdString(message.id);
        // A patch line is passed over even if it carries the same id, because it changes a message
        // and does not prove that the message itself was stored.
        const bool held = std::any_of(lines.begin(), lines.end(), [&](const Json &line) {
            if (!line.is_object() || halvo_pluggable_ui::isChatPatchLine(line))
                return false;
            const auto found = line.find("id");
            return found != line.end() && found->is_string() && found->get_ref<const std::string &>() == id;
        });
        if (held) {
            unconfirmed.lock()->remove(attempt);
            co_return;
        }
    }
    // Noted before sending: if the request throws, the line that removes the entry is not reached,
    // and the next append with this id checks the history first. The pointer needs no test here,
    // as nothing has suspended since the service was last known to exist.
    unconfirmed.lock()->insert(attempt);
    co_await fleet->appendUserPrefJsonl(topic, message.toJson(), userId);
    if (const auto stillThere = unconfirmed.lock())
        stillThere->remove(attempt);
}

// The hooks hold a plain pointer to this service, so it must outlive them.
void ChatHistoryService::installHooks(halvo_pluggable_ui::ChatHooks &hooks, int pageSize)
{
    hooks.historyLoader = [this](QString key) { return load(std::move(key)); };
    hooks.historyAppender = [this](QString key, ChatMessage message) {
        return append(std::move(key), std::move(message));
    };
    hooks.historyPageLoader = [this](QString key, int limit, std::optional<QString> beforeId) {
        return loadPage(std::move(key), limit, beforeId.value_or(QString()));
    };
    hooks.historyPageSize = pageSize;
}

QString ChatHistoryService::exchangeDownloadUrl(const QString &baseUrl, const QString &subpath)
{
    return halvo_base::trimTrailingSlashes(baseUrl) + QStringLiteral("/api/talvik/exchange/file?") +
           halvo_base::encodeQuery({{QStringLiteral("subpath"), subpath}}, halvo_base::QueryEncoding::Form);
}

QString ChatHistoryService::repairFeedbackText(const QString &content)
{
    // Matches a screenshot section just at the very end of the text, together with the blank lines
    // before it. "Text\n\n## Screenshot\n`a.png`\n" becomes "Text"; a section with more text after
    // it stays.
    static const QRegularExpression screenshotSection(
        QStringLiteral("\\n*#{1,6}[ \\t]*Screenshot[ \\t]*\\n+`[^`]*`[ \\t]*\\n*\\z"),
        QRegularExpression::CaseInsensitiveOption);
    // The whole line must be the heading. The first group keeps the marks and spaces in front, so
    // "## Longpress-Feedback (bug)" turns into "## Bug Feedback".
    static const QRegularExpression feedbackHeading(
        QStringLiteral("^(#*[ \\t]*)Longpress-Feedback[ \\t]*\\([ \\t]*(ux|bug|feature)[ \\t]*\\)[ \\t]*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);

    QString text = content;
    const auto screenshot = screenshotSection.match(text);
    if (screenshot.hasMatch())
        text.remove(screenshot.capturedStart(), screenshot.capturedLength());
    if (!text.contains(QStringLiteral("Longpress-Feedback"), Qt::CaseInsensitive))
        return text;

    // The result is built beside the text, which stays unchanged, so the match positions remain
    // valid although the new headings differ in length. done is the end of the last match, and the
    // rest after it is added at the end.
    QString out;
    qsizetype done = 0;
    auto it = feedbackHeading.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(done, m.capturedStart() - done);
        out += m.captured(1) + feedbackLabel(m.captured(2)) + QStringLiteral(" Feedback");
        done = m.capturedEnd();
    }
    out += QStringView(text).mid(done);
    return out;
}

QList<ChatMessage> ChatHistoryService::repairMessages(QList<ChatMessage> messages, const QString &baseUrl)
{
    for (ChatMessage &message : messages) {
        if (!message.content.isEmpty()) {
            QString repaired = repairFeedbackText(message.content);
            if (repaired != message.content)
                message = message.copyWith(std::move(repaired));
        }
        // Looked up after the content repair, because replacing the message above would leave an
        // earlier pointer into its metadata dangling.
        const Json *attachments = message.metadataValue("attachments");
        if (!attachments || !attachments->is_array() || attachments->empty())
            continue;
        if (auto repaired = repairAttachments(*attachments, baseUrl)) {
            // Works on a copy of the metadata, so the keys other than attachments are carried over
            // unchanged.
            Json metadata = *message.metadata;
            metadata["attachments"] = std::move(*repaired);
            message = message.copyWith(std::nullopt, std::move(metadata));
        }
    }
    return messages;
}

// The caller owns lines because reportSkipped() later reads the skipped entries by index. It
// relies on the fold leaving those entries in place in the vector.
halvo_pluggable_ui::LenientChatFold ChatHistoryService::foldPage(QList<Json> &&page, std::vector<Json> &lines)
{
    lines.assign(std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    page.clear();
    return halvo_pluggable_ui::foldChatJsonlPatchesSkipping(std::move(lines));
}

QList<ChatMessage> ChatHistoryService::foldAndRepair(const QString &topic, QList<Json> &&page, const QString &baseUrl)
{
    std::vector<Json> lines;
    auto fold = foldPage(std::move(page), lines);
    if (!fold.skippedLines.isEmpty())
        reportSkipped(topic, lines, fold);
    return repairMessages(std::move(fold.messages), baseUrl);
}

void ChatHistoryService::reportSkipped(const QString &topic, const std::vector<Json> &lines,
                                       const halvo_pluggable_ui::LenientChatFold &fold)
{
    QList<QByteArray> fresh;
    // A line is known by the SHA-256 of topic, newline and JSON text, so the same broken line in
    // another topic counts as new, and the set keeps 32 bytes a line instead of chat content.
    for (const qsizetype index : fold.skippedLines) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(topic.toUtf8());
        hash.addData(QByteArrayView("\n"));
        hash.addData(halvo_base::dumpJson(lines[size_t(index)]));
        const QByteArray digest = hash.result();
        if (!m_reportedLines.contains(digest))
            fresh.append(digest);
    }
    if (fresh.isEmpty())
        return;
    // With 9,999 digests known and 2 new ones the sum passes 10,000: the set is emptied and then
    // holds just the 2. Older lines can then be reported once more.
    if (m_reportedLines.size() + fresh.size() > kMaxReportedLines)
        m_reportedLines.clear();
    for (const auto &digest : fresh)
        m_reportedLines.insert(digest);

    Json extra = Json::object();
    extra["topic"] = toStdString(topic);
    // Counts all lines skipped in this load, including ones reported before; one new line is
    // enough to send the warning.
    extra["skipped"] = fold.skippedLines.size();
    extra["first_error"] = toStdString(fold.firstError);
    halvo_log::ErrorReporter::warn(QStringLiteral("kavra_app.chat_history"), QStringLiteral("unreadable_lines"),
                                   QStringLiteral("Skipped %1 unreadable chat history line(s)")
                                       .arg(fold.skippedLines.size()),
                                   extra);
}

} // namespace halvo_ai_kavra_app
