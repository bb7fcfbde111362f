/*
 * Reads the attachments listed in a message's metadata and fills in a missing name or image type
 * from the address. An entry is either a bare address or an object with alternative spellings of
 * its keys. The resulting name and MIME type then decide which kind of attachment is reported.
 */
#include "halvo_pluggable_ui/chat/chat_attachment.h"

#include <QUrl>
#include <QUrlQuery>

namespace halvo_pluggable_ui {

using halvo_base::Json;

bool ChatAttachment::isPdf() const
{
    return mimeType == u"application/pdf" || name.toLower().endsWith(u".pdf");
}

AttachmentType ChatAttachment::type() const
{
    // The PDF test comes first, so a name ending in ".pdf" outweighs any other MIME type.
    if (isPdf())
        return AttachmentType::Pdf;
    if (isVideo())
        return AttachmentType::Video;
    if (mimeType.contains(u"word"))
        return AttachmentType::Word;
    if (mimeType.contains(u"sheet"))
        return AttachmentType::Sheet;
    return AttachmentType::Generic;
}

namespace {

std::optional<QString> firstString(const Json &map, std::initializer_list<std::string_view> keys)
{
    // The order of the keys is their priority.
    for (const auto key : keys) {
        if (auto value = halvo_base::readOptionalString(map, key))
            return value;
    }
    return std::nullopt;
}

QString filePathOf(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return url;
    // A "subpath" query value names the actual file, so "/files?subpath=a/b.png" gives "a/b.png"
    // rather than "/files". An address that does not parse is used unchanged.
    const QString subpath = QUrlQuery(parsed).queryItemValue(u"subpath"_qs, QUrl::FullyDecoded);
    if (!subpath.isEmpty())
        return subpath;
    return parsed.path(QUrl::FullyDecoded);
}

QString imageTypeFor(const QString &name, const QString &path, const QString &url)
{
    // The path is tried besides the address because a query hides the ending: "/x.png?w=20" does
    // not end in ".png", but its path does.
    const QString candidates[] = {name.toLower(), path.toLower(), url.toLower()};
    for (const QString &ext : {u"jpg"_qs, u"jpeg"_qs, u"png"_qs, u"gif"_qs, u"webp"_qs, u"heic"_qs, u"heif"_qs}) {
        const QString suffix = u'.' + ext;
        for (const QString &candidate : candidates) {
            if (candidate.endsWith(suffix))
                return u"image/"_qs + ext;
        }
    }
    // An empty type leaves the attachment's kind to its name.
    return {};
}

} // namespace

QList<ChatAttachment> attachmentsFromMetadata(const Json &metadata)
{
    QList<ChatAttachment> out;
    const Json *list = halvo_base::readField(metadata, "attachments");
    if (!list || !list->is_array())
        return out;
    for (const Json &entry : *list) {
        QString url;
        QString name;
        QString mimeType;
        if (entry.is_string()) {
            url = halvo_base::toQString(entry.get<std::string>());
        } else if (entry.is_object()) {
            url = firstString(entry, {"url", "path", "thumbnailUrl"}).value_or(QString());
            name = halvo_base::readString(entry, "name");
            mimeType = firstString(entry, {"mime_type", "mime", "mimeType"}).value_or(QString());
        } else {
            continue;
        }
        // Without an address there is nothing to open or to use as the id, so the entry is dropped
        // and the rest are still read.
        if (url.isEmpty())
            continue;
        const QString path = filePathOf(url);
        if (mimeType.isEmpty())
            mimeType = imageTypeFor(name, path, url);
        if (name.isEmpty()) {
            // "docs/report.pdf" gives "report.pdf", which also lets isPdf recognise it without a
            // MIME type. A path ending in a slash has an empty last section and gets the fixed
            // name.
            name = path.section(u'/', -1);
            if (name.isEmpty())
                name = u"Anhang"_qs;
        }
        ChatAttachment attachment;
        // The address doubles as the id, so two entries with the same address share one.
        attachment.id = url;
        attachment.url = url;
        attachment.name = name;
        attachment.mimeType = mimeType;
        out.append(attachment);
    }
    return out;
}

} // namespace halvo_pluggable_ui
