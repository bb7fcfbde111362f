/*
 * Holds the files staged for the next chat message and turns them into descriptions for its
 * metadata. Changes go through replace(), which swaps the whole list and emits changed(). A flush
 * works on a snapshot while the user can still add and remove files between uploads, then
 * reconciles its results with the list as it stands at the end. Failures become an error on the
 * staged copy, so the message can go out with the files that did upload.
 */
#include "halvo_ai_kavra_app/coordinator/state/pending_attachments_notifier.h"

#include "platform/net/failure_words.h"
#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log/services/global_error_handlers.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <utility>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::toStdString;
using halvo_pluggable_ui::ChatAttachment;

namespace {

// The "path" key is left out, not written empty, for a file that was not uploaded in this flush.
Json description(const QString &url, const QString &path, const ChatAttachment &attachment)
{
    Json json = Json::object();
    json["url"] = toStdString(url);
    if (!path.isEmpty())
        json["path"] = toStdString(path);
    json["name"] = toStdString(attachment.name);
    json["mime_type"] = toStdString(attachment.mimeType);
    json["size"] = attachment.size;
    return json;
}

} // namespace

QString PendingAttachmentsNotifier::uploadSubpath(const QString &sessionKey, const QString &attachmentId)
{
    // The attachment id is the last folder, so two files of the same name in one chat get
    // different places as long as their ids differ.
    return u"chat-attachments/"_qs + ChatHistoryService::topicFor(sessionKey) + u'/' + attachmentId;
}

PendingAttachmentsNotifier::PendingAttachmentsNotifier(QObject *parent)
    : QObject(parent)
{
}

PendingAttachmentsNotifier::~PendingAttachmentsNotifier() = default;

void PendingAttachmentsNotifier::replace(QList<ChatAttachment> next)
{
    m_state = std::move(next);
    emit changed();
}

void PendingAttachmentsNotifier::add(const ChatAttachment &attachment)
{
    QList<ChatAttachment> next = m_state;
    next.append(attachment);
    replace(std::move(next));
}

void PendingAttachmentsNotifier::remove(const QString &id)
{
    QList<ChatAttachment> next = m_state;
    // A call for an id that is not staged emits nothing, as removeIf then reports 0.
    if (next.removeIf([&](const ChatAttachment &attachment) { return attachment.id == id; }) > 0)
        replace(std::move(next));
}

bool PendingAttachmentsNotifier::isStaged(const QString &id) const
{
    return std::any_of(m_state.cbegin(), m_state.cend(),
                       [&](const ChatAttachment &attachment) { return attachment.id == id; });
}

QCoro::Task<QList<Json>> PendingAttachmentsNotifier::flushUploads(const KavraApiService &api, QString sessionKey)
{
    QPointer self(this);
    // A copy, because add() and remove() may replace m_state during an upload, which would break a
    // loop running over it.
    const QList<ChatAttachment> staged = m_state;
    QList<std::pair<QString, Json>> described; // by attachment id, in staged order
    QHash<QString, ChatAttachment> failed;     // by id: the copies that stay staged

    for (const ChatAttachment &attachment : staged) {
        // Removed by the user while earlier files were uploading.
        if (!isStaged(attachment.id))
            continue;
        // A file that already has an address is described as it stands; uploading it again would
        // only make a second copy.
        if (!attachment.urlText().isEmpty()) {
            described.append({attachment.id, description(*attachment.url, {}, attachment)});
            continue;
        }
        // Missing and empty contents are both treated as a failure, so the file stays visible with
        // a reason instead of vanishing from the list.
        if (!attachment.bytes || attachment.bytes->isEmpty()) {
            ChatAttachment kept = attachment;
            kept.error = u"no bytes to upload"_qs;
            failed.insert(kept.id, kept);
            continue;
        }
        try {
            const Json answer = co_await api.uploadExchangeFile(QString::fromLatin1(KavraApiService::kCoordinator),
                                                                *attachment.bytes, attachment.name,
                                                                uploadSubpath(sessionKey, attachment.id), true);
            const QString path = halvo_base::readString(answer, "path");
            const QString url = halvo_base::readString(answer, "url");
            // The served address is preferred; an answer without "url" puts the path in its place,
            // so "url" and "path" are then the same.
            described.append(
                {attachment.id, description(url.isEmpty() ? path : api.exchangeServeUrl(url), path, attachment)});
        } catch (const std::exception &error) {
            Json extra = Json::object();
            extra["attachment_id"] = toStdString(attachment.id);
            extra["error"] = error.what();
            // Cut to 600 characters to keep the log entry small.
            extra["stack"] = toStdString(halvo_log::captureStackTrace(1).left(600));
            halvo_log::ErrorReporter::warn(u"kavra_app.chat_attach"_qs, u"flush_upload_failed"_qs,
                                           u"attachment upload threw during flush"_qs, extra);
            ChatAttachment kept = attachment;
            kept.error = platform::wordsOf(error, platform::Language::german);
            failed.insert(kept.id, kept);
        }
        // The notifier was destroyed during the upload, so m_state must not be touched. What was
        // uploaded so far goes undescribed.
        if (!self)
            co_return QList<Json>{};
    }

    // Only the flushed files leave the list (or come back with their error);
    // what was added during the uploads stays for the next message, and what
    // was removed goes neither into the list nor into the message.
    QList<Json> descriptions;
    // Asked again here, since a file uploaded early can be removed while a later one is still
    // uploading.
    for (auto &[id, json] : described) {
        if (isStaged(id))
            descriptions.append(std::move(json));
    }
    QSet<QString> flushed;
    for (const ChatAttachment &attachment : staged)
        flushed.insert(attachment.id);
    // Built from the current list, which keeps its order. With A, B and C staged, B failing, C
    // removed and D added meanwhile, A alone is described and the new list is B with its error,
    // then D.
    QList<ChatAttachment> next;
    for (const ChatAttachment &attachment : std::as_const(m_state)) {
        if (!flushed.contains(attachment.id))
            next.append(attachment);
        else if (const auto kept = failed.constFind(attachment.id); kept != failed.constEnd())
            next.append(*kept);
    }
    // A flush that began with nothing staged leaves the list as it is and emits no change.
    if (!staged.isEmpty())
        replace(std::move(next));
    co_return descriptions;
}

} // namespace halvo_ai_kavra_app
