#include "halvo_base/text/slug.h"

#include <QRegularExpression>

namespace halvo_base {

QString slugOf(const QString &text)
{
    QString slug = text.toLower();
    slug.replace(QChar(u'ä'), QStringLiteral("ae"))
        .replace(QChar(u'ö'), QStringLiteral("oe"))
        .replace(QChar(u'ü'), QStringLiteral("ue"))
        .replace(QChar(u'ß'), QStringLiteral("ss"));
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    static const QRegularExpression edges(QStringLiteral("^-+|-+$"));
    slug.replace(others, QStringLiteral("-"));
    slug.remove(edges);
    return slug;
}

} // namespace halvo_base
