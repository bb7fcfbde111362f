#include "halvo_base/net/service_address.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace halvo_base {

namespace {

// "scheme://" at the start; group 1 is the scheme.
const QRegularExpression &schemePrefix()
{
    static const QRegularExpression pattern(uR"(^([A-Za-z][A-Za-z0-9+.\-]*)://)"_qs);
    return pattern;
}

} // namespace

std::optional<QString> normalizeTypedServiceAddress(const QString &text)
{
    QString url = text.trimmed();
    if (url.isEmpty() || url.contains(u'?') || url.contains(u'#'))
        return std::nullopt;
    const QRegularExpressionMatch scheme = schemePrefix().match(url);
    if (scheme.hasMatch()) {
        const QString name = scheme.captured(1).toLower();
        if (name != u"http" && name != u"https")
            return std::nullopt;
        url.replace(0, scheme.capturedLength(1), name);
    } else {
        url.prepend(u"https://"_qs);
    }
    while (url.endsWith(u'/'))
        url.chop(1);
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return std::nullopt;
    return url;
}

bool isPlainHttpAddress(const QString &address)
{
    const QRegularExpressionMatch scheme = schemePrefix().match(address.trimmed());
    return scheme.hasMatch() && scheme.captured(1).compare(u"http"_qs, Qt::CaseInsensitive) == 0;
}

bool isSafeServiceAddress(const QString &address)
{
    const QUrl url(address.trimmed());
    if (url.scheme().compare(u"http"_qs, Qt::CaseInsensitive) != 0)
        return true;
    const QString host = url.host();
    return host.compare(u"localhost"_qs, Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

} // namespace halvo_base
