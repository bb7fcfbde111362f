/*
 * Turns the records and raw values of the chat tests into the labels, subtitles, icon names and
 * colours that the screens show, and builds the request body for a new definition. The functions
 * keep no state beyond two constant tables, built on first use. Subtitles are assembled from the
 * smaller label functions, so a changed mode label also changes the run subtitles.
 * ChatModeSelection is the one stateful part, and its list of modes has the type that the request
 * body takes.
 */
#include "chat_test_admin/models/chat_test_texts.h"

namespace chat_test_admin {

using halvo_base::Json;

// The limit counts QString's UTF-16 units and leaves out the dots, so a cut text is up to limit +
// 3 long: "abcdef" with a limit of 4 gives "abcd...".
QString cutWithDots(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    return text.left(limit) + u"..."_qs;
}

const QList<QPair<QString, QString>> &chatModeChips()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const QList<QPair<QString, QString>> chips{
        {u"legacy_text"_qs, u"Legacy"_qs},
        {u"realtime_text"_qs, u"RT Text"_qs},
        {u"realtime_voice"_qs, u"Voice"_qs},
    };
    return chips;
}

QString chatModeChipLabel(const QString &mode)
{
    for (const auto &[value, label] : chatModeChips()) {
        if (value == mode)
            return label;
    }
    return mode;
}

QString chatModeDisplay(const QString &mode)
{
    if (mode == u"legacy_text")
        return u"Legacy Text"_qs;
    if (mode == u"realtime_text")
        return u"Realtime Text"_qs;
    if (mode == u"realtime_voice")
        return u"Realtime Voice"_qs;
    return mode;
}

const QList<QPair<QString, QString>> &localeSegments()
{
    static const QList<QPair<QString, QString>> segments{
        {u"all"_qs, u"All"_qs}, {u"de-CH"_qs, u"DE"_qs}, {u"fr-CH"_qs, u"FR"_qs},
        {u"it-CH"_qs, u"IT"_qs}, {u"en"_qs, u"EN"_qs},
    };
    return segments;
}

// Only the exact text "all" means no filter; an empty text is passed on as a value.
std::optional<QString> filterValue(const QString &filter)
{
    if (filter == u"all")
        return std::nullopt;
    return filter;
}

// For example, language "en", content id "intro" and tags "a" and "b" give "en · content: intro ·
// a, b". Missing parts add no separator.
QString definitionSubtitle(const TestDefinition &definition)
{
    QStringList parts{definition.language};
    if (definition.contentId)
        parts.append(u"content: "_qs + *definition.contentId);
    if (!definition.tags.isEmpty())
        parts.append(definition.tags.join(u", "_qs));
    return parts.join(u" · "_qs);
}

// Voice is tested first, so a definition with several modes gets the same icon whatever the order
// of its list.
QString definitionIconName(const TestDefinition &definition)
{
    if (definition.targetChatModes.contains(u"realtime_voice"_qs))
        return u"mic"_qs;
    if (definition.targetChatModes.contains(u"realtime_text"_qs))
        return u"bolt"_qs;
    return u"chat_bubble_outline"_qs;
}

// A title that is present but empty is kept; the id stands in only for an absent one.
QString runTitle(const TestRun &run)
{
    return run.testTitle.value_or(run.id);
}

// Sixteen characters reach from the year to the minutes of an ISO 8601 time, dropping seconds and
// zone. The text is not parsed, so the time is not converted to local time.
QString runCreatedDisplay(const TestRun &run)
{
    QString created = run.createdAt.left(16);
    created.replace(u'T', u' ');
    return created;
}

QString runSubtitle(const TestRun &run)
{
    QStringList parts{chatModeDisplay(run.chatMode), run.language, run.statusLabel()};
    if (run.totalDurationMs)
        parts.append(run.durationDisplay());
    parts.append(runCreatedDisplay(run));
    return parts.join(u" · "_qs);
}

QString directionLabel(const QString &direction)
{
    if (direction == u"user")
        return u"User"_qs;
    if (direction == u"assistant")
        return u"Assistant"_qs;
    if (direction == u"system")
        return u"System"_qs;
    if (direction == u"tool")
        return u"Tool"_qs;
    return direction;
}

// Keeps two rules: no mode is listed twice, and the list never becomes empty. The answer is the
// state afterwards, not whether something changed.
bool ChatModeSelection::toggle(const QString &mode)
{
    if (!m_modes.contains(mode)) {
        m_modes.append(mode);
        return true;
    }
    // The mode is in the list, so with one entry it is the last one. It stays, and true tells the
    // caller that it is still selected.
    if (m_modes.size() == 1)
        return true;
    m_modes.removeAll(mode);
    return false;
}

std::optional<Json> createDefinitionBody(const QString &title, const QString &contentId, const QString &language,
                                         const QStringList &modes, const QString &coverageIntent)
{
    // A title of blanks is none.
    if (title.trimmed().isEmpty())
        return std::nullopt;
    Json body = Json::object();
    body["title"] = title.toStdString();
    if (!contentId.isEmpty())
        body["content_id"] = contentId.toStdString();
    // Written even when empty, unlike the content id and the coverage intent.
    body["language"] = language.toStdString();
    body["target_chat_modes"] = halvo_base::toJsonArray(modes);
    if (!coverageIntent.isEmpty())
        body["coverage_intent"] = coverageIntent.toStdString();
    return body;
}

} // namespace chat_test_admin

namespace chat_test_admin {

QString eventBubbleColorName(const QString &direction)
{
    if (direction == u"user")
        return u"#BBDEFB"_qs;
    if (direction == u"assistant")
        return u"#C8E6C9"_qs;
    if (direction == u"system")
        return u"#FFE0B2"_qs;
    return u"#F5F5F5"_qs;
}

// Coarser than the bubbles: system and tool events share the orange dot, though their bubbles
// differ.
QString eventDotColorName(const QString &direction)
{
    if (direction == u"user")
        return u"#2196F3"_qs;
    if (direction == u"assistant")
        return u"#4CAF50"_qs;
    return u"#FF9800"_qs;
}

// Compares the unrounded score, so colour and text can seem to disagree at a bound: 0.796 is shown
// as "8.0" but is still orange.
QString scoreColorName(double score)
{
    if (score >= 0.8)
        return u"#4CAF50"_qs;
    if (score >= 0.5)
        return u"#FF9800"_qs;
    return u"#F44336"_qs;
}

QString scoreValueText(double score)
{
    return QString::number(score * 10.0, 'f', 1);
}

} // namespace chat_test_admin
