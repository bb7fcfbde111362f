#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_pluggable_ui/chat/chat_attachment.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

namespace halvo_ai_kavra_app {

class KavraApiService;

// The files attached to the next chat message and not sent yet, in the
// order they were added. In memory only. UI thread only.
class PendingAttachmentsNotifier final : public QObject
{
    Q_OBJECT
public:
    // Where a chat's files go in the coordinator's exchange area.
    static QString uploadSubpath(const QString &sessionKey, const QString &attachmentId);

    explicit PendingAttachmentsNotifier(QObject *parent = nullptr);
    ~PendingAttachmentsNotifier() override;

    const QList<halvo_pluggable_ui::ChatAttachment> &state() const { return m_state; }

    void add(const halvo_pluggable_ui::ChatAttachment &attachment);
    // Drops every staged attachment with this id.
    void remove(const QString &id);

    // Uploads the staged files one after the other and gives the descriptions
    // ("url", "path" when uploaded now, "name", "mime_type", "size") of those
    // now on the server, for the message's metadata "attachments". Files whose
    // upload failed stay staged with their error; the others leave the list.
    // Files added while the flush runs stay staged for the next message;
    // files removed meanwhile are neither described nor staged again. Never
    // fails; `api` must outlive the call.
    QCoro::Task<QList<halvo_base::Json>> flushUploads(const KavraApiService &api, QString sessionKey);

signals:
    void changed();

private:
    void replace(QList<halvo_pluggable_ui::ChatAttachment> next);
    bool isStaged(const QString &id) const;

    QList<halvo_pluggable_ui::ChatAttachment> m_state;
};

} // namespace halvo_ai_kavra_app
