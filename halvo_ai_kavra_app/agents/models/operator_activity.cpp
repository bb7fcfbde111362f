#include "halvo_ai_kavra_app/agents/models/operator_activity.h"

#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_base/time/timestamps.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace halvo_ai_kavra_app::operator_activity {

using halvo_base::Json;
using halvo_base::readString;
using halvo_pluggable_ui::MaterialIcon;

namespace {

// The primary shades of the Material palette.
constexpr quint32 kBlue = 0xFF2196F3;
constexpr quint32 kPurple = 0xFF9C27B0;
constexpr quint32 kTeal = 0xFF009688;
constexpr quint32 kDeepOrange = 0xFFFF5722;
constexpr quint32 kIndigo = 0xFF3F51B5;
constexpr quint32 kBrown = 0xFF795548;
constexpr quint32 kCyan = 0xFF00BCD4;
constexpr quint32 kGreen = 0xFF4CAF50;
constexpr quint32 kBlueGrey = 0xFF607D8B;
constexpr quint32 kGrey = 0xFF9E9E9E;

bool endsWithImageExtension(const QString &text)
{
    static const char *const extensions[] = {".jpg", ".jpeg", ".png", ".heic", ".heif", ".webp", ".gif"};
    const QString lower = text.toLower();
    return std::any_of(std::begin(extensions), std::end(extensions),
                       [&](const char *extension) { return lower.endsWith(QLatin1String(extension)); });
}

QString beforeQuery(const QString &url)
{
    const qsizetype question = url.indexOf(u'?');
    return question < 0 ? url : url.left(question);
}

} // namespace

QString sourceOf(const Json &entry)
{
    return readString(entry, "source", QStringLiteral("other"));
}

qint64 statusOf(const Json &entry)
{
    return halvo_base::readInt(entry, "status", 0);
}

QList<Json> dedup(const QList<Json> &answer)
{
    QSet<QString> seen;
    QList<Json> kept;
    for (const Json &entry : answer) {
        const QString summary = readString(entry, "summary").trimmed();
        if (!summary.isEmpty()) {
            const QString key = readString(entry, "chat_session") + u'|' + summary;
            if (seen.contains(key))
                continue;
            seen.insert(key);
        }
        kept.append(entry);
    }
    return kept;
}

QString sourceLabel(const QString &source)
{
    static const QHash<QString, QString> labels{
        {u"chat"_qs, u"Chat"_qs},
        {u"voice-audio"_qs, u"Voice"_qs},
        {u"tmux-send"_qs, u"Terminal"_qs},
        {u"overlay"_qs, u"Overlay"_qs},
        {u"job-answer"_qs, u"Antwort"_qs},
        {u"form"_qs, u"Form"_qs},
        {u"upload"_qs, u"Upload"_qs},
        {u"artifact"_qs, u"Artifact"_qs},
        {u"external-feedback"_qs, u"Feedback"_qs},
        {u"chat-answer"_qs, u"Chat-Antwort"_qs},
        {u"chat-session"_qs, u"Chat-Session"_qs},
        {u"chat-history-write"_qs, u"History"_qs},
        {u"user-pref"_qs, u"Pref"_qs},
        {u"other"_qs, u"Sonstiges"_qs},
    };
    return labels.value(source, source);
}

SourceBadge sourceBadge(const QString &source)
{
    if (source == u"chat")
        return {u"Chat"_qs, MaterialIcon("chat"), kBlue};
    if (source == u"voice-audio")
        return {u"Voice"_qs, MaterialIcon("mic"), kPurple};
    if (source == u"tmux-send")
        return {u"Terminal"_qs, MaterialIcon("terminal"), kTeal};
    if (source == u"overlay")
        return {u"Overlay-Tap"_qs, MaterialIcon("touch_app"), kDeepOrange};
    if (source == u"job-answer")
        return {u"Antwort"_qs, MaterialIcon("question_answer"), kIndigo};
    if (source == u"form")
        return {u"Form"_qs, MaterialIcon("list_alt"), kBrown};
    if (source == u"upload")
        return {u"Upload"_qs, MaterialIcon("attach_file"), kCyan};
    if (source == u"artifact")
        return {u"Artifact"_qs, MaterialIcon("inventory_2"), kGreen};
    if (source == u"chat-session")
        return {u"Chat-Session"_qs, MaterialIcon("description"), kBlueGrey};
    if (source == u"user-pref")
        return {u"Pref"_qs, MaterialIcon("settings"), kGrey};
    return {u"Sonstiges"_qs, MaterialIcon("bolt"), kGrey};
}

const QStringList &backgroundSources()
{
    static const QStringList sources{u"user-pref"_qs, u"chat-session"_qs, u"chat-history-write"_qs, u"other"_qs};
    return sources;
}

QList<SourceCount> countSources(const QList<Json> &entries)
{
    QList<SourceCount> counts;
    QHash<QString, qsizetype> index;
    for (const Json &entry : entries) {
        const QString source = sourceOf(entry);
        const auto found = index.constFind(source);
        if (found == index.constEnd()) {
            index.insert(source, counts.size());
            counts.append({source, 1});
        } else {
            ++counts[*found].count;
        }
    }
    std::stable_sort(counts.begin(), counts.end(),
                     [](const SourceCount &a, const SourceCount &b) { return a.count > b.count; });
    return counts;
}

QStringList occurringBackgroundSources(const QList<SourceCount> &counts)
{
    QStringList out;
    for (const SourceCount &count : counts) {
        if (backgroundSources().contains(count.source))
            out.append(count.source);
    }
    return out;
}

bool importantOnlySelected(const QList<SourceCount> &counts, const QSet<QString> &hidden)
{
    const QStringList occurring = occurringBackgroundSources(counts);
    return !occurring.isEmpty()
           && std::all_of(occurring.begin(), occurring.end(), [&](const QString &s) { return hidden.contains(s); });
}

QSet<QString> withImportantOnly(QSet<QString> hidden, const QList<SourceCount> &counts, bool selected)
{
    if (selected) {
        for (const QString &source : occurringBackgroundSources(counts))
            hidden.insert(source);
    } else {
        for (const QString &source : backgroundSources())
            hidden.remove(source);
    }
    return hidden;
}

QList<Json> visibleEntries(const QList<Json> &entries, const QSet<QString> &hidden)
{
    QList<Json> out;
    for (const Json &entry : entries) {
        if (!hidden.contains(sourceOf(entry)))
            out.append(entry);
    }
    return out;
}

QString shortTime(const QString &text, const QTimeZone &zone)
{
    if (text.isEmpty())
        return {};
    const auto parsed = halvo_base::parseTimestamp(text, halvo_base::ZonelessAs::Utc);
    if (!parsed)
        return text;
    static const QRegularExpression designator(QStringLiteral("T.*(Z|[+-]\\d\\d(:?\\d\\d)?)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    QDateTime local;
    if (designator.match(text.trimmed()).hasMatch())
        local = parsed->toTimeZone(zone);
    else
        local = QDateTime(parsed->date(), parsed->time(), zone); // a wall time of the zone itself
    return local.toString(QStringLiteral("dd.MM. HH:mm"));
}

QString feedbackPreview(const QString &text)
{
    QString body = ChatHistoryService::repairFeedbackText(text);
    const QString operatorMark = QStringLiteral("## Operator");
    if (const qsizetype at = body.indexOf(operatorMark); at >= 0) {
        body = body.mid(at + operatorMark.size());
        if (const qsizetype cut = body.indexOf(QStringLiteral("## Screenshot")); cut >= 0)
            body = body.left(cut);
    }
    static const QRegularExpression fenced(QStringLiteral("```.*?```"),
                                           QRegularExpression::DotMatchesEverythingOption);
    body.replace(fenced, QStringLiteral(" "));
    body.remove(u'`');
    static const QRegularExpression headingMarks(QStringLiteral("^#+\\s*"), QRegularExpression::MultilineOption);
    body.replace(headingMarks, QString());
    QStringList lines;
    for (const QString &line : body.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        lines.append(trimmed);
        if (lines.size() == 3)
            break;
    }
    return lines.join(u'\n');
}

QStringList parseAttachments(const Json &entry)
{
    const QString text = readString(entry, "attachments_json");
    if (text.isEmpty())
        return {};
    const auto decoded = halvo_base::parseJson(text.toUtf8());
    if (!decoded || !decoded->is_array())
        return {};
    QStringList urls;
    for (const Json &element : *decoded)
        urls.append(element.is_string() ? halvo_base::toQString(element.get<std::string>())
                                        : halvo_base::toQString(element.dump()));
    return urls;
}

bool isImageUrl(const QString &url)
{
    if (endsWithImageExtension(beforeQuery(url)))
        return true;
    const QUrl parsed(url);
    if (!parsed.isValid())
        return false;
    const QUrlQuery query(parsed);
    if (!query.hasQueryItem(QStringLiteral("subpath")))
        return false;
    return endsWithImageExtension(query.queryItemValue(QStringLiteral("subpath"), QUrl::FullyDecoded));
}

bool isImageAttachment(const QString &url)
{
    return endsWithImageExtension(beforeQuery(url));
}

QString attachmentFileName(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString path = parsed.isValid() ? parsed.path() : url;
    return path.section(u'/', -1);
}

QString handoffText(const Json &entry, const QStringList &attachments)
{
    const QString session = readString(entry, "chat_session");
    const QString summary = readString(entry, "summary");
    QString text = QStringLiteral("Bitte kümmere dich um diesen Last-Interactions-Eintrag:\n");
    text += QStringLiteral("- Quelle: ") + readString(entry, "source") + u'\n';
    text += session.isEmpty() ? QStringLiteral("\n") : QStringLiteral("- Chat-Session: ") + session + u'\n';
    text += QStringLiteral("- Zeit: ") + readString(entry, "created_at") + u'\n';
    text += QStringLiteral("- Inhalt: ") + (summary.isEmpty() ? QStringLiteral("(kein Text)") : summary) + u'\n';
    if (!attachments.isEmpty()) {
        text += QStringLiteral("- Dateien:\n");
        for (const QString &url : attachments)
            text += QStringLiteral("  - ") + url + u'\n';
    }
    return text;
}

Json handoffContext(const QStringList &attachments)
{
    Json extra{{"kind", "last_interaction_handoff"}, {"chat_session_key", kConciergeSession}};
    if (!attachments.isEmpty())
        extra["attachments"] = halvo_base::toJsonArray(attachments);
    return Json{{"route", "/last-interactions"}, {"extra", extra}};
}

} // namespace halvo_ai_kavra_app::operator_activity
