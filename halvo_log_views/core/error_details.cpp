#include "halvo_log_views/core/error_details.h"

#include "halvo_base/ids/ids.h"
#include "halvo_base/time/timestamps.h"

#include <QStringList>

namespace halvo_log_views {
namespace {

struct Labels
{
    const char16_t *code;
    const char16_t *tag;
    const char16_t *time;
    const char16_t *type;
    const char16_t *error;
};

QString format(const ErrorDetails &d, const Labels &labels)
{
    QStringList lines = {
        QString::fromUtf16(labels.code) + d.code,
        QString::fromUtf16(labels.tag) + d.tag,
        QString::fromUtf16(labels.time) + halvo_base::formatLocalIso(d.time),
        QString(),
        u"Meldung: "_qs + d.message,
        QString(),
        QString::fromUtf16(labels.type) + d.error.type,
        QString::fromUtf16(labels.error) + d.error.text,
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

QString formatDialogDetails(const ErrorDetails &details)
{
    return format(details, {u"Code:    ", u"Tag:     ", u"Zeit:    ", u"Type:    ", u"Error:   "});
}

QString formatInlineDetails(const ErrorDetails &details)
{
    return format(details, {u"Code:  ", u"Tag:   ", u"Zeit:  ", u"Type:  ", u"Error: "});
}

} // namespace halvo_log_views
