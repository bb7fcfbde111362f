#include "halvo_base/net/url_builder.h"

namespace halvo_base {

QString encodePathSegment(const QString &segment)
{
    if (segment == u"." || segment == u"..")
        return segment == u"." ? QStringLiteral("%2E") : QStringLiteral("%2E%2E");
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

QString encodePathSegments(const QString &path)
{
    const QStringList parts = path.split(u'/');
    QStringList encoded;
    encoded.reserve(parts.size());
    for (const auto &part : parts)
        encoded.append(encodePathSegment(part));
    return encoded.join(u'/');
}

namespace {

QString encodeQueryComponent(const QString &text, QueryEncoding encoding)
{
    if (encoding == QueryEncoding::Percent)
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    // Spaces are kept out of the encoding so that they can become "+".
    QByteArray encoded = QUrl::toPercentEncoding(text, " ");
    encoded.replace(' ', '+');
    return QString::fromLatin1(encoded);
}

} // namespace

QString encodeQuery(const QueryItems &items, QueryEncoding encoding)
{
    QString out;
    for (const auto &[key, value] : items) {
        if (!out.isEmpty())
            out.append(u'&');
        out.append(encodeQueryComponent(key, encoding));
        out.append(u'=');
        out.append(encodeQueryComponent(value, encoding));
    }
    return out;
}

QString trimTrailingSlashes(const QString &baseUrl)
{
    QString base = baseUrl.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

QUrl buildUrl(const QString &baseUrl, const QString &encodedPath, const QueryItems &query,
              QueryEncoding encoding)
{
    QString text = trimTrailingSlashes(baseUrl);
    if (!encodedPath.isEmpty() && !encodedPath.startsWith(u'/'))
        text.append(u'/');
    text.append(encodedPath);
    if (!query.isEmpty()) {
        text.append(u'?');
        text.append(encodeQuery(query, encoding));
    }
    QUrl url(text, QUrl::StrictMode);
    const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
    for (const auto &segment : segments) {
        if (segment == u"." || segment == u"..")
            return {};
    }
    return url;
}

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

} // namespace halvo_base
