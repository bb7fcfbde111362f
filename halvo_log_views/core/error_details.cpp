#include "halvo_log_views/core/error_details.h"

#include "halvo_base/ids/ids.h"
#include "halvo_base/time/timestamps.h"

#include <QStringList>

#include <algorithm>

namespace halvo_log_views {
namespace {

// "Code:", "Zeit:", ...: the labels of the details in one language.
struct Labels
{
    QString code;
    QString tag;
    QString time;
    QString message;
    QString type;
    QString error;
};

Labels labelsIn(platform::Language language)
{
    if (language == platform::Language::english)
        return {u"Code:"_qs, u"Tag:"_qs, u"Time:"_qs, u"Message:"_qs, u"Type:"_qs, u"Error:"_qs};
    return {u"Code:"_qs, u"Tag:"_qs, u"Zeit:"_qs, u"Meldung:"_qs, u"Typ:"_qs, u"Fehler:"_qs};
}

// The details, their values in a column `width` characters in (a label
// longer than that takes one space).
QString format(const ErrorDetails &d, platform::Language language, qsizetype width)
{
    const Labels labels = labelsIn(language);
    const auto label = [width](const QString &text) { return text.leftJustified(std::max(width, text.size() + 1)); };
    QStringList lines = {
        label(labels.code) + d.code,
        label(labels.tag) + d.tag,
        label(labels.time) + halvo_base::formatLocalIso(d.time),
        QString(),
        labels.message + u' ' + d.message,
        QString(),
        label(labels.type) + d.error.type,
        label(labels.error) + d.error.text,
    };
    if (d.stack) {
        lines.append(QString());
        lines.append(u"Stack:"_qs);
        lines.append(*d.stack);
    }
    QString text = lines.join(u'\n');
    // Trailing white space of the whole text goes.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

} // namespace

QString generateErrorId()
{
    return u"err_"_qs + halvo_base::randomBase36(7);
}

QString formatDialogDetails(const ErrorDetails &details, platform::Language language)
{
    return format(details, language, 9);
}

QString formatInlineDetails(const ErrorDetails &details, platform::Language language)
{
    return format(details, language, 7);
}

} // namespace halvo_log_views
