#pragma once

#include "halvo_base/json/json_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace halvo_pluggable_ui {

// The kind of file mark an attachment is drawn with.
enum class AttachmentType { Pdf, Video, Word, Sheet, Generic };

// One file that travels with a chat message.
struct ChatAttachment
{
    QString id;       // identity in the staged list; the URL for files read from messages
    QString name;     // may be empty
    QString mimeType; // may be empty
    qint64 size = 0;  // 0 when not known
    std::optional<QString> url;
    std::optional<QString> localPath;
    std::optional<QByteArray> bytes; // the content while staged
    std::optional<QString> error;    // why its upload failed

    bool isImage() const { return mimeType.startsWith(u"image/"); }
    bool isVideo() const { return mimeType.startsWith(u"video/"); }
    bool isPdf() const;
    AttachmentType type() const;
    // The URL, or empty when there is none.
    QString urlText() const { return url.value_or(QString()); }

    bool operator==(const ChatAttachment &) const = default;
};

// The files listed in a message's metadata "attachments": texts (a URL) or
// maps ("url", "path" or "thumbnailUrl"; "name"; "mime_type", "mime" or
// "mimeType"). Entries without a URL are skipped. A missing type is taken
// from the image extension of the name, the file path or the URL; a missing
// name from the file path ("Anhang" when it has none). The file path is the
// URL's "subpath" query parameter when it has one, else its path.
QList<ChatAttachment> attachmentsFromMetadata(const halvo_base::Json &metadata);

} // namespace halvo_pluggable_ui
