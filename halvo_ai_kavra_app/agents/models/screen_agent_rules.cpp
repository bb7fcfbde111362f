/*
 * Holds stateless rules for session keys, route locations, documents and outgoing messages.
 * Session keys are told apart by case-sensitive prefixes, and one prefix test serves both
 * restoring and remembering a session, so a key that may be stored is also accepted when read
 * back. Document kinds come from the MIME type or the lower-cased file name. The JSON readers fill
 * plain records field by field, while the metadata builder gathers attachments and the open
 * document into one object.
 */
#include "halvo_ai_kavra_app/agents/models/screen_agent_rules.h"

#include "halvo_ai_kavra_app/preferences/state/current_document_view_notifier.h"

#include <QUrl>

namespace halvo_ai_kavra_app {

using halvo_base::Json;

bool isSessionWithoutAgent(const QString &sessionKey)
{
    return sessionKey.isEmpty() || sessionKey == u"default" || sessionKey.startsWith(u"plugin:");
}

bool isCoordinationSession(const QString &sessionKey)
{
    return sessionKey.startsWith(u"coordination-");
}

QString lastSessionCandidate(const std::optional<Json> &stored)
{
    // The stored value is checked again on reading: {"session": "concept:7"} or a bare string
    // falls through to the default session.
    if (stored && stored->is_object()) {
        const auto session = halvo_base::readOptionalString(*stored, "session");
        if (session && isCoordinationSession(*session))
            return *session;
    }
    return QString::fromUtf16(kDefaultCoordinationSession);
}

bool shouldRememberSession(const QString &userId, const QString &sessionKey)
{
    return !userId.isEmpty() && sessionKey != u"default" && isCoordinationSession(sessionKey);
}

QString screenAgentTitle(const QString &sessionKey)
{
    return u"Agt. "_qs + (sessionKey == u"default" ? u"coordination"_qs : sessionKey);
}

std::optional<QString> tmuxPaneFromLocation(const QString &location)
{
    const qsizetype mark = location.indexOf(u'?');
    // For "/a?x=1&tmux_pane=s%3A0.1#top" the query is cut to "x=1&tmux_pane=s%3A0.1" and the
    // result is "s:0.1".
    if (mark < 0)
        return std::nullopt;
    QString query = location.mid(mark + 1);
    // The fragment must go before the split, or it would end up in the last parameter's value.
    if (const qsizetype hash = query.indexOf(u'#'); hash >= 0)
        query.truncate(hash);
    std::optional<QString> value;
    // The loop runs to the end, so the last tmux_pane wins; "tmux_pane=a&tmux_pane=" therefore
    // gives nothing.
    for (const QString &pair : query.split(u'&')) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString name = eq < 0 ? pair : pair.left(eq);
        if (name != u"tmux_pane")
            continue;
        // Only the first "=" separates name and value, so later ones stay in the value; a name
        // without "=" counts as empty.
        QString raw = eq < 0 ? QString() : pair.mid(eq + 1);
        // A literal "+" is a space in form encoding; in component encoding a
        // plus sign arrives as "%2B", so both read alike.
        raw.replace(u'+', u' ');
        // Decoding comes after the split and the plus replacement: "a%2Bb+c" becomes "a+b c", and
        // an escaped "&" stays inside its value.
        value = QUrl::fromPercentEncoding(raw.toUtf8());
    }
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

bool tmuxTabShowsPane(const QString &sessionKey)
{
    // Narrower than having an agent: "concept:7" names an agent session but has no pane here.
    return !sessionKey.isEmpty() && sessionKey != u"default" && !sessionKey.startsWith(u"plugin:")
           && !sessionKey.startsWith(u"concept:");
}

bool isActiveSessionRow(const QString &rowName, const QString &sessionKey)
{
    // The match works one way only: key "default" marks the row "coordination", but key
    // "coordination" does not mark a row "default".
    return rowName == sessionKey || (sessionKey == u"default" && rowName == u"coordination");
}

QString artifactChipLabel(const QString &reference)
{
    // Without a separator both searches give -1, so the piece starts at 0 and is the whole
    // reference; "doc:a/b.md" is cut at 5 and gives "b.md".
    const qsizetype cut = std::max(reference.lastIndexOf(u':'), reference.lastIndexOf(u'/'));
    const QString last = reference.mid(cut + 1);
    return last.isEmpty() ? reference : last;
}

PinnedDocumentKind pinnedDocumentKind(const QString &path, const QString &mimeType)
{
    const QString lower = path.toLower();
    // The PDF test comes first, so a name ending in ".pdf" wins even over an image MIME type.
    if (mimeType == u"application/pdf" || lower.endsWith(u".pdf"))
        return PinnedDocumentKind::pdf;
    if (mimeType.startsWith(u"image/"))
        return PinnedDocumentKind::image;
    for (const char16_t *extension : {u".png", u".jpg", u".jpeg", u".heic", u".webp"}) {
        if (lower.endsWith(QStringView(extension)))
            return PinnedDocumentKind::image;
    }
    return PinnedDocumentKind::markdown;
}

QString imageMimeTypeFor(const QString &fileName)
{
    const QString lower = fileName.toLower();
    if (lower.endsWith(u".png"))
        return u"image/png"_qs;
    if (lower.endsWith(u".jpg") || lower.endsWith(u".jpeg"))
        return u"image/jpeg"_qs;
    if (lower.endsWith(u".heic"))
        return u"image/heic"_qs;
    if (lower.endsWith(u".webp"))
        return u"image/webp"_qs;
    return u"application/octet-stream"_qs;
}

QString lastPathSegment(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString pdfPreviewFileName(const QString &path)
{
    QString name = lastPathSegment(path);
    // Works on UTF-16 units, so a character outside the basic plane becomes two underscores.
    // "a/Plan Ü.PDF" ends as "pdfpreview_Plan__.PDF", and an empty last segment as
    // "pdfpreview_.pdf".
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
                          || u == u'.' || u == u'_' || u == u'-';
        if (!kept)
            c = u'_';
    }
    if (!name.toLower().endsWith(u".pdf"))
        name += u".pdf"_qs;
    return u"pdfpreview_"_qs + name;
}

PinnedDocument PinnedDocument::fromJson(const Json &json)
{
    PinnedDocument document;
    document.path = halvo_base::readString(json, "path");
    document.title = halvo_base::readString(json, "title", u"(untitled)"_qs);
    document.mimeType = halvo_base::readString(json, "mime_type");
    return document;
}

TerminalSessionRow TerminalSessionRow::fromJson(const Json &json)
{
    TerminalSessionRow row;
    row.name = halvo_base::readString(json, "name");
    const Json *attached = halvo_base::readField(json, "attached");
    // The type is tested before the value is taken, so a number or the text "true" counts as not
    // attached.
    row.attached = attached && attached->is_boolean() && attached->get<bool>();
    return row;
}

std::optional<Json> outgoingMessageMetadata(const QList<Json> &uploadedAttachments,
                                            const std::optional<CurrentDocumentView> &openDocument)
{
    Json metadata = Json::object();
    if (!uploadedAttachments.isEmpty()) {
        Json list = Json::array();
        for (const Json &attachment : uploadedAttachments)
            list.push_back(attachment);
        metadata["attachments"] = std::move(list);
    }
    // The path is sent even when no section is selected; the sections key appears only with at
    // least one entry.
    if (openDocument) {
        metadata["document_path"] = openDocument->documentPath.toStdString();
        const auto &sections = openDocument->viewState.selectedSections;
        if (!sections.isEmpty()) {
            Json list = Json::array();
            for (const auto &section : sections)
                list.push_back(section.toJson());
            metadata["selected_sections"] = std::move(list);
        }
    }
    if (metadata.empty())
        return std::nullopt;
    return metadata;
}

} // namespace halvo_ai_kavra_app
