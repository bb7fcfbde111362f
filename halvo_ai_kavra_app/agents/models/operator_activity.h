#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_pluggable_ui/core/material_icons.h"

#include <QList>
#include <QtGlobal>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

namespace halvo_ai_kavra_app {

// The operator's recent submissions as the coordinator lists them
// (GET /api/operator-activity): each entry a JSON object read by key.
namespace operator_activity {

// The chat session that hand-offs go to, and the coordinator's pane of it.
inline constexpr const char *kConciergeSession = "coordination-tarvek-olund";
inline constexpr const char *kConciergeTarget = "coordination-tarvek-olund:main";

// The entry's source, "other" when it has none (counting, filtering, badge).
QString sourceOf(const halvo_base::Json &entry);
// The HTTP status the coordinator answered, its integer part; 0 when missing.
qint64 statusOf(const halvo_base::Json &entry);

// Drops an entry whose chat session and trimmed summary came earlier in the
// same answer; entries with an empty summary always stay. Order is kept.
QList<halvo_base::Json> dedup(const QList<halvo_base::Json> &answer);

// The label of a source on a filter chip ("Sonstiges" for "other", the
// source itself when unknown).
QString sourceLabel(const QString &source);

// The badge of a source on a row: label, icon and colour.
struct SourceBadge
{
    QString label;
    halvo_pluggable_ui::MaterialIcon icon;
    quint32 color;
};
SourceBadge sourceBadge(const QString &source);

// The sources that only the machinery writes ("Nur wichtige" hides them).
const QStringList &backgroundSources();

// One chip of the filter bar: a source and how many entries carry it.
struct SourceCount
{
    QString source;
    int count = 0;
    bool operator==(const SourceCount &) const = default;
};

// The sources of all entries, most frequent first; equal counts keep the
// order in which the sources first occur.
QList<SourceCount> countSources(const QList<halvo_base::Json> &entries);
// The background sources among `counts`, in their order.
QStringList occurringBackgroundSources(const QList<SourceCount> &counts);
// "Nur wichtige" is selected when every occurring background source is
// hidden (and at least one occurs).
bool importantOnlySelected(const QList<SourceCount> &counts, const QSet<QString> &hidden);
// Selecting hides every occurring background source; deselecting shows all
// four again, also those that do not occur.
QSet<QString> withImportantOnly(QSet<QString> hidden, const QList<SourceCount> &counts, bool selected);
// The entries whose source is not hidden, in order.
QList<halvo_base::Json> visibleEntries(const QList<halvo_base::Json> &entries, const QSet<QString> &hidden);

// "dd.MM. HH:mm" in `zone`; a time without designator is a time of `zone`.
// Empty text stays empty, text that is no ISO-8601 time stays as it is.
QString shortTime(const QString &text, const QTimeZone &zone);

// The row's title: at most three non-empty lines of the operator's part of
// a feedback text, without code blocks, backticks and heading marks.
QString feedbackPreview(const QString &text);

// The attachment URLs of "attachments_json"; none unless it holds a JSON list.
QStringList parseAttachments(const halvo_base::Json &entry);
// The row's image test: the URL before "?" ends in an image extension, or
// else its "subpath" query value does.
bool isImageUrl(const QString &url);
// The detail sheet's image test: only the URL before "?" counts.
bool isImageAttachment(const QString &url);
// The last path segment of the URL (of the text when it is no URL).
QString attachmentFileName(const QString &url);

// The text that asks the concierge to take care of an entry.
QString handoffText(const halvo_base::Json &entry, const QStringList &attachments);
// The submission's context: route, kind, chat session and the attachments.
halvo_base::Json handoffContext(const QStringList &attachments);

} // namespace operator_activity

} // namespace halvo_ai_kavra_app
