#pragma once

#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace halvo_ai_kavra_app {

struct CurrentDocumentView;

// The coordination session the workspace falls back to.
inline constexpr char16_t kDefaultCoordinationSession[] = u"coordination-tarvek-olund";
// The per-user preference that remembers the operator's last coordination
// session, as {"session": <key>}.
inline constexpr char kLastSessionPref[] = "screen-agent-last-session";
// The device preference of the chat tab's artifact filter, followed by the
// chat session key.
inline constexpr char16_t kArtifactFilterPrefPrefix[] = u"screenAgent.chatTab.artifactFilter.";

// A chat session without an agent: empty, "default" or a plug-in's own
// session ("plugin:<id>"). Every other key, "concept:" ones included, names
// an agent session.
bool isSessionWithoutAgent(const QString &sessionKey);
// A coordination session of the coordinator ("coordination-...").
bool isCoordinationSession(const QString &sessionKey);

// The session the workspace restores from the stored preference: its
// "session" when that is a text naming a coordination session, else the
// default coordination session (also when nothing is stored).
QString lastSessionCandidate(const std::optional<halvo_base::Json> &stored);
// Whether a session is remembered as the last one: only coordination
// sessions, and only for a signed-in user.
bool shouldRememberSession(const QString &userId, const QString &sessionKey);

// The title of the workspace: "Agt. coordination" for the default session,
// else "Agt. <key>".
QString screenAgentTitle(const QString &sessionKey);

// The pane target in a route's `tmux_pane` query parameter, read from the
// location as it stands (not yet decoded): percent escapes and, as in form
// encoding, "+" for a space are decoded. Nothing when absent or empty.
std::optional<QString> tmuxPaneFromLocation(const QString &location);

// Whether the terminal tab shows a pane for the chat session: not empty, not
// "default", and neither a plug-in's nor a concept's session.
bool tmuxTabShowsPane(const QString &sessionKey);
// Whether a terminal session row of the agents tab is the chat's session.
bool isActiveSessionRow(const QString &rowName, const QString &sessionKey);

// The label of an artifact filter chip: the last piece of the reference
// split at ":" and "/", or the whole reference when that piece is empty.
QString artifactChipLabel(const QString &reference);

// What a pinned document is shown as.
enum class PinnedDocumentKind { markdown, pdf, image };
PinnedDocumentKind pinnedDocumentKind(const QString &path, const QString &mimeType);
// The MIME type of an image file by its name's extension;
// "application/octet-stream" for any other name.
QString imageMimeTypeFor(const QString &fileName);
// The last "/" segment of a path.
QString lastPathSegment(const QString &path);
// The name of the private copy of a previewed PDF: "pdfpreview_" and the
// last path segment with every character outside A-Z, a-z, 0-9, ".", "_"
// and "-" replaced by "_", with ".pdf" added unless it ends so (in any case).
QString pdfPreviewFileName(const QString &path);

// A pinned document of a chat session, read leniently.
struct PinnedDocument
{
    QString path;
    QString title; // "(untitled)" when missing
    QString mimeType;

    static PinnedDocument fromJson(const halvo_base::Json &json);
    PinnedDocumentKind kind() const { return pinnedDocumentKind(path, mimeType); }
};

// A terminal session of the coordinator, read leniently.
struct TerminalSessionRow
{
    QString name;
    bool attached = false; // only the boolean true

    static TerminalSessionRow fromJson(const halvo_base::Json &json);
};

// The extra metadata of a message sent from the workspace: "attachments"
// (the uploaded ones, when any), "document_path" and "selected_sections"
// ({anchor, text_excerpt} in their stored order) of the open document.
// Nothing at all when none applies.
std::optional<halvo_base::Json> outgoingMessageMetadata(const QList<halvo_base::Json> &uploadedAttachments,
                                                        const std::optional<CurrentDocumentView> &openDocument);

} // namespace halvo_ai_kavra_app
